// The Color module's rack adapter and factory. The rack owns the adapter; the adapter owns the
// processor by value; the editor-taking operations come from EditorModule.

#include "foundation/module/Identity.h"
#include "foundation/module/ModuleFactories.h"
#include "foundation/module/ProcessorModule.h"
#include "modules/color/ParameterIds.h"
#include "modules/color/PluginProcessor.h"
#include "modules/color/ui/ColorEditor.h"

namespace qb::rack
{
namespace
{
// Adapts the Color processor and its editor to the rack by answering the rack's queries with
// constants, except for play state and parameter lookup, which are read live. One parameter source
// feeds both the base class and the bypass switch.
class ColorModule final : public EditorModule<qb::color::PluginProcessor, qb::color::ColorEditor>
{
public:
    explicit ColorModule (qb::parameters::ExternalParameterSource* source)
        : EditorModule (source)
        , bypassRead (source, qb::color::kBypassId)
    {
    }

    schema::ModuleType key() const override { return schema::ModuleType::Color; }
    juce::String displayName() const override { return "Color"; }

    bool hasSidechainBus() const override { return false; }
    bool skipsLaterModules() const override { return false; }
    OwnPlayState ownPlayState() const override
    {
        // Read afresh on each call, so no copy of the switch is kept here that could go stale.
        return bypassRead.isOn() ? OwnPlayState::bypassed : OwnPlayState::normal;
    }
    // Fixed in time, not samples: 48 samples at 48 kHz, 96 at 96 kHz.
    float maxLatencyMs() const override { return 1.0f; }

    // The steps differ in proportion (800/480 is about 1.67, 1100/600 about 1.83), so they are not
    // one layout scaled.
    SizeLadder contentSizeLadder() const override { return {{{800, 480}, {1100, 600}, {1300, 720}}}; }

    juce::RangedAudioParameter* parameter (const juce::String& id) override
    {
        // The lookup's result is passed on unchecked.
        return proc.parameterSource()->findParameter (id);
    }

private:
    SwitchRead bypassRead;
};
} // namespace

std::unique_ptr<Module> makeColorModule (qb::parameters::ExternalParameterSource* source)
{
    return std::make_unique<ColorModule> (source);
}

} // namespace qb::rack
