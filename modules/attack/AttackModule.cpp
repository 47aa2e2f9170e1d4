// The Attack kind's adapter for the rack: the only Attack file that knows the rack's module
// interface. The adapter owns the processor by value and keeps no state of its own.

#include "modules/attack/QuillbrookAttackAudioProcessor.h"
#include "modules/attack/ui/AttackEditor.h"
#include "rack/engine/ModuleFactories.h"
#include "rack/engine/ProcessorModule.h"
#include "rack/engine/schema/Identity.h"

namespace qb::rack
{
namespace
{
class AttackModule final : public ProcessorModule<qb::attack::QuillbrookAttackAudioProcessor>
{
public:
    explicit AttackModule (qb::parameters::ExternalParameterSource* source)
        : ProcessorModule (false, source)
    {
    }

    schema::ModuleType key() const override { return schema::ModuleType::Attack; }
    juce::String displayName() const override { return "Attack"; }

    bool hasSidechainBus() const override { return false; }
    // A band solo is a look inside the module, not an audition of the chain.
    bool isAuditioning() const override { return false; }
    float maxLatencyMs() const override { return 1.0f; }

    SizeLadder contentSizeLadder() const override { return {{{764, 446}, {980, 572}, {1176, 686}}}; }

    /** The caller owns the editor. Message thread. */
    juce::AudioProcessorEditor* createEmbeddedEditor (const qb::ui::EmbedContext& context) override
    {
        return new qb::attack::ui::AttackEditor (proc, context);
    }

    void pushEmbeddedTheme (juce::AudioProcessorEditor& editor, qb::ui::ThemeId theme, bool muted) override
    {
        if (auto* own = ownEditor<qb::attack::ui::AttackEditor> (editor))
            own->applyEmbeddedTheme ({theme, muted});
    }

    void pushEmbeddedTooltipsEnabled (juce::AudioProcessorEditor& editor, bool enabled) override
    {
        if (auto* own = ownEditor<qb::attack::ui::AttackEditor> (editor))
            own->setEmbeddedTooltipsEnabled (enabled);
    }

    juce::RangedAudioParameter* parameter (const juce::String& id) override
    {
        return proc.parameterForControl (id);
    }
    // The band link lives inside the Attack editor, not in the rack's card controls, so no
    // linked partner (ProcessorModule's answer).
};
} // namespace

std::unique_ptr<Module> makeAttackModule (qb::parameters::ExternalParameterSource* source)
{
    return std::make_unique<AttackModule> (source);
}

} // namespace qb::rack
