// The De-Ess kind's adapter for the rack: the only De-Ess file that knows the rack's module
// interface, and the one that makes its editor.

#include "foundation/module/Identity.h"
#include "foundation/module/ModuleFactories.h"
#include "foundation/module/ProcessorModule.h"
#include "modules/deess/DeEssProcessor.h"
#include "modules/deess/ui/DeEssEditor.h"

namespace qb::rack
{
namespace
{
class DeEssModule final : public EditorModule<deess::DeEssProcessor, deess::ui::DeEssEditor>
{
public:
    explicit DeEssModule (qb::parameters::ExternalParameterSource* source)
        : EditorModule (source)
    {
    }

    schema::ModuleType key() const override { return schema::ModuleType::DeEss; }
    juce::String displayName() const override { return "De-Ess"; }
    void refreshExternalLatency() override { proc.refreshExternalLatency(); }

    /** Aligns from the lookahead parameter itself, not from the latency last reported to the
        host (the 30 Hz refresh catches that up later). Audio thread too. */
    int latencyForAudio (double sampleRate, int) const override
    {
        return proc.lookaheadSamplesAt (sampleRate);
    }

    bool hasSidechainBus() const override { return false; }
    bool skipsLaterModules() const override { return proc.auditionBand() != -1; }
    float maxLatencyMs() const override { return 20.0f; }

    /** The detection band (latched Listen) or what the de-esser removes (held). */
    OwnPlayState ownPlayState() const override
    {
        switch (proc.auditionBand())
        {
            case 1:
                return OwnPlayState::listen;
            case 0:
                return OwnPlayState::delta;
            default:
                return OwnPlayState::normal;
        }
    }

    SizeLadder contentSizeLadder() const override { return {{{760, 480}, {900, 588}, {1100, 680}}}; }

    /** The drawer's height while it is open. */
    int openGrowth (juce::AudioProcessorEditor& editor) const override
    {
        const auto* own = ownEditor<deess::ui::DeEssEditor> (editor);
        return own != nullptr && own->isDrawerOpen() ? deess::ui::AdvancedDrawer::kHeight : 0;
    }

    juce::RangedAudioParameter* parameter (const juce::String& id) override
    {
        return proc.parameterForControl (id);
    }

    float gainReductionDb() const override { return proc.grDb.load (std::memory_order_relaxed); }
};
} // namespace

std::unique_ptr<Module> makeDeEssModule (qb::parameters::ExternalParameterSource* source)
{
    return std::make_unique<DeEssModule> (source);
}

} // namespace qb::rack
