// The Image kind's adapter for the rack: the only Image file that knows the rack's module
// interface. The adapter owns the processor by value and keeps no state of its own.

#include "modules/image/QuillbrookImageAudioProcessor.h"
#include "modules/image/ui/ImageEditor.h"
#include "rack/engine/ModuleFactories.h"
#include "rack/engine/ProcessorModule.h"
#include "rack/engine/schema/Identity.h"

namespace qb::rack
{
namespace
{
class ImageModule final : public ProcessorModule<qb::image::QuillbrookImageAudioProcessor>
{
public:
    explicit ImageModule (qb::parameters::ExternalParameterSource* source)
        : ProcessorModule (false, source)
    {
    }

    schema::ModuleType key() const override { return schema::ModuleType::Image; }
    juce::String displayName() const override { return "Image"; }

    bool hasSidechainBus() const override { return false; }
    bool isAuditioning() const override { return false; }
    float maxLatencyMs() const override { return 1.0f; }

    SizeLadder contentSizeLadder() const override { return {{{646, 401}, {760, 472}, {912, 566}}}; }

    /** The caller owns the editor. Message thread. */
    juce::AudioProcessorEditor* createEmbeddedEditor (const qb::ui::EmbedContext& context) override
    {
        return new qb::image::ui::ImageEditor (proc, context);
    }

    void pushEmbeddedTheme (juce::AudioProcessorEditor& editor, qb::ui::ThemeId theme, bool muted) override
    {
        if (auto* own = ownEditor<qb::image::ui::ImageEditor> (editor))
            own->applyEmbeddedTheme ({theme, muted});
    }

    void pushEmbeddedTooltipsEnabled (juce::AudioProcessorEditor& editor, bool enabled) override
    {
        if (auto* own = ownEditor<qb::image::ui::ImageEditor> (editor))
            own->setEmbeddedTooltipsEnabled (enabled);
    }

    juce::RangedAudioParameter* parameter (const juce::String& id) override
    {
        return proc.parameterForControl (id);
    }
};
} // namespace

std::unique_ptr<Module> makeImageModule (qb::parameters::ExternalParameterSource* source)
{
    return std::make_unique<ImageModule> (source);
}

} // namespace qb::rack
