// The Color module's rack adapter and factory. The rack owns the adapter; the adapter owns the
// processor by value.

#include "modules/color/PluginProcessor.h"
#include "rack/engine/ModuleFactories.h"
#include "rack/engine/schema/Identity.h"

namespace qb::rack
{
namespace
{
class ColorModule final : public Module
{
public:
    explicit ColorModule (qb::parameters::ExternalParameterSource* source)
        : processor_ (source)
    {
    }

    schema::ModuleType key() const override { return schema::ModuleType::Color; }
    juce::String displayName() const override { return "Color"; }
    juce::AudioProcessor* processor() override { return &processor_; }
    bool hasSidechainBus() const override { return false; }
    bool isAuditioning() const override { return false; }
    float maxLatencyMs() const override { return 1.0f; }

    // The Color editor is not part of this build yet: the rack shows no embedded editor.
    juce::AudioProcessorEditor* createEmbeddedEditor (const qb::ui::EmbedContext&) override
    {
        return nullptr;
    }

    SizeLadder contentSizeLadder() const override { return {{{800, 480}, {1100, 600}, {1300, 720}}}; }
    int openGrowth (juce::AudioProcessorEditor&) const override { return 0; }

    // Only editors made by createEmbeddedEditor are re-tinted; any other editor (and, while no
    // Color editor exists, every editor) is left alone rather than failing a cast.
    void pushEmbeddedTheme (juce::AudioProcessorEditor& editor, qb::ui::ThemeId, bool) override
    {
        juce::ignoreUnused (editor);
    }

    void pushEmbeddedTooltipsEnabled (juce::AudioProcessorEditor& editor, bool) override
    {
        juce::ignoreUnused (editor);
    }

    juce::RangedAudioParameter* parameter (const juce::String& id) override
    {
        return processor_.parameterSource()->findParameter (id);
    }

    float gainReductionDb() const override { return 0.0f; }
    int selectedBandForDock (juce::AudioProcessorEditor&) const override { return -1; }
    juce::RangedAudioParameter* linkedPartnerFor (const juce::String&) override { return nullptr; }

private:
    qb::color::PluginProcessor processor_;
};
} // namespace

std::unique_ptr<Module> makeColorModule (qb::parameters::ExternalParameterSource* source)
{
    return std::make_unique<ColorModule> (source);
}

} // namespace qb::rack
