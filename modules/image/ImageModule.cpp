// The Image kind's adapter for the rack: the only Image file that knows the rack's module
// interface. The adapter owns the processor by value and keeps no state of its own.

#include "modules/image/QuillbrookImageAudioProcessor.h"
#include "rack/engine/ModuleFactories.h"
#include "rack/engine/schema/Identity.h"

namespace qb::rack
{
namespace
{
class ImageModule final : public Module
{
public:
    explicit ImageModule (qb::parameters::ExternalParameterSource* source)
        : image (false, source)
    {
    }

    schema::ModuleType key() const override { return schema::ModuleType::Image; }
    juce::String displayName() const override { return "Image"; }
    juce::AudioProcessor* processor() override { return &image; }

    bool hasSidechainBus() const override { return false; }
    bool isAuditioning() const override { return false; }
    float maxLatencyMs() const override { return 1.0f; }

    // The Image editor is not part of this build yet: the rack shows no embedded editor.
    juce::AudioProcessorEditor* createEmbeddedEditor (const qb::ui::EmbedContext&) override
    {
        return nullptr;
    }

    SizeLadder contentSizeLadder() const override { return {{{646, 401}, {760, 472}, {912, 566}}}; }
    int openGrowth (juce::AudioProcessorEditor&) const override { return 0; }

    // Only an Image editor would be re-tinted or have its tooltips switched; any other editor is
    // left alone rather than failing a cast inside the rack.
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
        return image.parameterForControl (id);
    }
    float gainReductionDb() const override { return 0.0f; }
    int selectedBandForDock (juce::AudioProcessorEditor&) const override { return -1; }
    juce::RangedAudioParameter* linkedPartnerFor (const juce::String&) override { return nullptr; }

private:
    qb::image::QuillbrookImageAudioProcessor image;
};
} // namespace

std::unique_ptr<Module> makeImageModule (qb::parameters::ExternalParameterSource* source)
{
    return std::make_unique<ImageModule> (source);
}

} // namespace qb::rack
