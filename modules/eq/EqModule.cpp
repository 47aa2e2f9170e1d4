// The EQ's rack adapter and factory. The rack owns the adapter; the adapter owns the EQ processor by
// value and answers the rack's questions about it.

#include "foundation/module/Identity.h"
#include "foundation/module/ModuleFactories.h"
#include "foundation/module/ProcessorModule.h"
#include "foundation/parameters/ExternalParameterSource.h"
#include "modules/eq/ParameterIds.h"
#include "modules/eq/ParameterLayout.h"
#include "modules/eq/QuillbrookEqAudioProcessor.h"
#include "modules/eq/ui/QuillbrookEqEditor.h"

#include <utility>

namespace qb::rack
{
namespace
{
class EqModule final : public EditorModule<qb::plugin::QuillbrookEqAudioProcessor, qb::ui::QuillbrookEqEditor>
{
public:
    explicit EqModule (qb::parameters::ExternalParameterSource* source)
        : EditorModule (false, source)
        , bypassRead (source, qb::plugin::kGlobalBypassId)
    {
    }

    schema::ModuleType key() const override { return schema::ModuleType::Eq; }
    juce::String displayName() const override { return "EQ"; }
    bool hasSidechainBus() const override { return false; }

    /** Global delta and band solo replace the EQ's output; the one-band audition of the curve view
        does not count, so later modules keep processing during it. Audio thread too. */
    bool skipsLaterModules() const override { return proc.globalDelta() || proc.bandSoloSlot() >= 0; }

    float maxLatencyMs() const override { return 1.0f; }

    /** Its own bypass wins (the processor blends to the dry input last); a band solo is held
        only while a mouse button is; a one-band audition plays that band's difference. */
    OwnPlayState ownPlayState() const override
    {
        if (bypassRead.isOn())
            return OwnPlayState::bypassed;
        if (proc.bandSoloSlot() >= 0)
            return OwnPlayState::solo;
        if (proc.globalDelta() || proc.auditionBand() >= 0)
            return OwnPlayState::delta;
        return OwnPlayState::normal;
    }

    juce::AudioProcessorEditor* createEmbeddedEditor (const qb::ui::EmbedContext& context) override
    {
        // The editor starts from the user-interface state the rack stored for this EQ.
        proc.refreshExternalUi();
        return new qb::ui::QuillbrookEqEditor (proc, context);
    }

    SizeLadder contentSizeLadder() const override { return {{{800, 480}, {1100, 600}, {1300, 720}}}; }

    // The editor-taking operations get only the editor createEmbeddedEditor made; anything else
    // is ignored (ownEditor), never thrown through the rack window's timer or menu callbacks.

    int openGrowth (juce::AudioProcessorEditor& editor) const override
    {
        const auto* own = ownEditor<qb::ui::QuillbrookEqEditor> (std::as_const (editor));
        return own != nullptr && own->isDockShown() ? qb::ui::EqEditorLayout::kDockHeight : 0;
    }

    /** The band selected in the EQ editor's curve view while that band is on; any other editor
        has none (no assertion: the rack may ask with whatever editor its card holds). The check
        here covers a hidden editor, whose views do not tick and so keep a band switched off since
        (the rack's A/B, a chain preset, the host): the card must not edit it. */
    int selectedBandForDock (juce::AudioProcessorEditor& editor) const override
    {
        const auto* own = dynamic_cast<const qb::ui::QuillbrookEqEditor*> (&editor);
        const int band = own != nullptr ? own->selectedBand() : -1;
        if (band < 0)
            return -1;
        const auto* on =
            proc.parameterForControl (qb::plugin::bandParamId (band, qb::plugin::kBandActivePart));
        return on != nullptr && on->getValue() >= 0.5f ? band : -1;
    }

    juce::RangedAudioParameter* parameter (const juce::String& id) override
    {
        return proc.parameterForControl (id);
    }

private:
    SwitchRead bypassRead;
};
} // namespace

std::unique_ptr<Module> makeEqModule (qb::parameters::ExternalParameterSource* source)
{
    return std::make_unique<EqModule> (source);
}

} // namespace qb::rack
