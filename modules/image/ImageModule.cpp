// The Image kind's adapter for the rack: the only Image file that knows the rack's module
// interface. The adapter owns the processor by value and keeps no state of its own.

#include "foundation/module/Identity.h"
#include "foundation/module/ModuleFactories.h"
#include "foundation/module/ProcessorModule.h"
#include "modules/image/ParameterIds.h"
#include "modules/image/QuillbrookImageAudioProcessor.h"
#include "modules/image/ui/ImageEditor.h"

namespace qb::rack
{
namespace
{
class ImageModule final
    : public EditorModule<qb::image::QuillbrookImageAudioProcessor, qb::image::ui::ImageEditor>
{
public:
    explicit ImageModule (qb::parameters::ExternalParameterSource* source)
        : EditorModule (false, source)
        , bypassRead (source, qb::image::kBypassId)
    {
    }

    schema::ModuleType key() const override { return schema::ModuleType::Image; }
    juce::String displayName() const override { return "Image"; }

    bool hasSidechainBus() const override { return false; }
    bool skipsLaterModules() const override { return false; }
    OwnPlayState ownPlayState() const override
    {
        return bypassRead.isOn() ? OwnPlayState::bypassed : OwnPlayState::normal;
    }
    float maxLatencyMs() const override { return 1.0f; }

    SizeLadder contentSizeLadder() const override { return {{{646, 401}, {760, 472}, {912, 566}}}; }

    juce::RangedAudioParameter* parameter (const juce::String& id) override
    {
        return proc.parameterForControl (id);
    }

private:
    SwitchRead bypassRead;
};
} // namespace

std::unique_ptr<Module> makeImageModule (qb::parameters::ExternalParameterSource* source)
{
    return std::make_unique<ImageModule> (source);
}

} // namespace qb::rack
