// The Gate kind's adapter for the rack: the only Gate file that knows the rack's module
// interface. The editor is not part of this build yet, so no embedded editor is offered and the
// editor-taking operations have nothing of their own to act on.

#include "modules/gate/GateProcessor.h"
#include "rack/engine/ModuleFactories.h"
#include "rack/engine/schema/Identity.h"

namespace qb::rack
{
namespace
{
class GateModule final : public Module
{
public:
    explicit GateModule (qb::parameters::ExternalParameterSource* source)
        : gate (source)
        , lookaheadRead (gate.rawParameterForControl ("lookahead_ms"))
    {
    }

    schema::ModuleType key() const override { return schema::ModuleType::Gate; }
    juce::String displayName() const override { return "Gate"; }
    juce::AudioProcessor* processor() override { return &gate; }
    void refreshExternalLatency() override { gate.refreshExternalLatency(); }

    /** Aligns from the lookahead parameter itself, not from the latency last reported to the
        host (the 30 Hz refresh catches that up later). Audio thread too. */
    int latencyForAudio (double sampleRate, int) const override
    {
        const auto ms = lookaheadRead.isComplete() ? (double) lookaheadRead() : 0.0;
        return ::gate::dsp::GateEngine::lookaheadMsToSamples (ms, sampleRate);
    }

    bool hasSidechainBus() const override { return true; }
    bool isAuditioning() const override { return false; }
    float maxLatencyMs() const override { return 15.0f; }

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
        return gate.parameterForControl (id);
    }
    float gainReductionDb() const override { return gate.grDb.load (std::memory_order_relaxed); }
    int selectedBandForDock (juce::AudioProcessorEditor&) const override { return -1; }
    juce::RangedAudioParameter* linkedPartnerFor (const juce::String&) override { return nullptr; }

private:
    ::gate::GateProcessor gate;
    qb::parameters::RawParameterRead lookaheadRead;
};
} // namespace

std::unique_ptr<Module> makeGateModule (qb::parameters::ExternalParameterSource* source)
{
    return std::make_unique<GateModule> (source);
}
} // namespace qb::rack
