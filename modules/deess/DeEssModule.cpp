// The De-Ess kind's adapter for the rack: the only De-Ess file that knows the rack's module
// interface. The editor is not part of this build yet, so no embedded editor is offered and the
// editor-taking operations have nothing of their own to act on.

#include "modules/deess/DeEssProcessor.h"
#include "rack/engine/ModuleFactories.h"
#include "rack/engine/schema/Identity.h"

namespace qb::rack
{
namespace
{
class DeEssModule final : public Module
{
public:
    explicit DeEssModule (qb::parameters::ExternalParameterSource* source)
        : deEss (source)
        , lookaheadRead (deEss.rawParameterForControl ("lookahead_ms"))
    {
    }

    schema::ModuleType key() const override { return schema::ModuleType::DeEss; }
    juce::String displayName() const override { return "De-Ess"; }
    juce::AudioProcessor* processor() override { return &deEss; }
    void refreshExternalLatency() override { deEss.refreshExternalLatency(); }

    /** Aligns from the lookahead parameter itself, not from the latency last reported to the
        host (the 30 Hz refresh catches that up later). Audio thread too. */
    int latencyForAudio (double sampleRate, int) const override
    {
        const auto ms = lookaheadRead.isComplete() ? (double) lookaheadRead() : 0.0;
        return deess::dsp::DeEssEngine::lookaheadMsToSamples (ms, sampleRate);
    }

    bool hasSidechainBus() const override { return false; }
    bool isAuditioning() const override { return deEss.auditionBand() != -1; }
    float maxLatencyMs() const override { return 20.0f; }

    juce::AudioProcessorEditor* createEmbeddedEditor (const qb::ui::EmbedContext&) override
    {
        return nullptr;
    }
    SizeLadder contentSizeLadder() const override { return {{{760, 480}, {900, 588}, {1100, 680}}}; }
    int openGrowth (juce::AudioProcessorEditor&) const override { return 0; }
    void pushEmbeddedTheme (juce::AudioProcessorEditor&, qb::ui::ThemeId, bool) override {}
    void pushEmbeddedTooltipsEnabled (juce::AudioProcessorEditor&, bool) override {}

    juce::RangedAudioParameter* parameter (const juce::String& id) override
    {
        return deEss.parameterForControl (id);
    }
    float gainReductionDb() const override { return deEss.grDb.load (std::memory_order_relaxed); }
    int selectedBandForDock (juce::AudioProcessorEditor&) const override { return -1; }
    juce::RangedAudioParameter* linkedPartnerFor (const juce::String&) override { return nullptr; }

private:
    deess::DeEssProcessor deEss;
    qb::parameters::RawParameterRead lookaheadRead;
};
} // namespace

std::unique_ptr<Module> makeDeEssModule (qb::parameters::ExternalParameterSource* source)
{
    return std::make_unique<DeEssModule> (source);
}
} // namespace qb::rack
