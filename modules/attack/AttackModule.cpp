// The Attack kind's adapter for the rack: the only Attack file that knows the rack's module
// interface. The adapter owns the processor by value and keeps no state of its own.

#include "foundation/module/Identity.h"
#include "foundation/module/ModuleFactories.h"
#include "foundation/module/ProcessorModule.h"
#include "modules/attack/ParameterIds.h"
#include "modules/attack/QuillbrookAttackAudioProcessor.h"
#include "modules/attack/ui/AttackEditor.h"

namespace qb::rack
{
namespace
{
class AttackModule final
    : public EditorModule<qb::attack::QuillbrookAttackAudioProcessor, qb::attack::ui::AttackEditor>
{
public:
    explicit AttackModule (qb::parameters::ExternalParameterSource* source)
        : EditorModule (false, source)
        , bypassRead (source, qb::attack::kBypassId)
    {
    }

    schema::ModuleType key() const override { return schema::ModuleType::Attack; }
    juce::String displayName() const override { return "Attack"; }

    bool hasSidechainBus() const override { return false; }
    // A band solo is a look inside the module, not an audition of the chain.
    bool skipsLaterModules() const override { return false; }
    float maxLatencyMs() const override { return 1.0f; }

    /** Its own bypass, else a band solo (which lasts while the Attack editor shows). */
    OwnPlayState ownPlayState() const override
    {
        if (bypassRead.isOn())
            return OwnPlayState::bypassed;
        for (int band = 0; band < 4; ++band)
            if (proc.isSoloed (band))
                return OwnPlayState::solo;
        return OwnPlayState::normal;
    }

    SizeLadder contentSizeLadder() const override { return {{{764, 446}, {980, 572}, {1176, 686}}}; }

    juce::RangedAudioParameter* parameter (const juce::String& id) override
    {
        return proc.parameterForControl (id);
    }
    // The band link lives inside the Attack editor, not in the rack's card controls, so no
    // linked partner (ProcessorModule's answer).

private:
    SwitchRead bypassRead;
};
} // namespace

std::unique_ptr<Module> makeAttackModule (qb::parameters::ExternalParameterSource* source)
{
    return std::make_unique<AttackModule> (source);
}

} // namespace qb::rack
