// The Gate kind's adapter for the rack: the only Gate file that knows the rack's module
// interface. The editor-taking operations come from EditorModule.

#include "foundation/module/Identity.h"
#include "foundation/module/ModuleFactories.h"
#include "foundation/module/ProcessorModule.h"
#include "modules/gate/GateProcessor.h"
#include "modules/gate/ui/GateEditor.h"

namespace qb::rack
{
namespace
{
class GateModule final : public EditorModule<::gate::GateProcessor, ::gate::ui::GateEditor>
{
public:
    explicit GateModule (qb::parameters::ExternalParameterSource* source)
        : EditorModule (source)
    {
    }

    schema::ModuleType key() const override { return schema::ModuleType::Gate; }
    juce::String displayName() const override { return "Gate"; }
    void refreshExternalLatency() override { proc.refreshExternalLatency(); }

    /** Aligns from the lookahead parameter itself, not from the latency last reported to the
        host (the 30 Hz refresh catches that up later). Audio thread too. */
    int latencyForAudio (double sampleRate, int) const override
    {
        return proc.lookaheadSamplesAt (sampleRate);
    }

    bool hasSidechainBus() const override { return true; }
    bool skipsLaterModules() const override { return false; }
    float maxLatencyMs() const override { return 15.0f; }

    SizeLadder contentSizeLadder() const override { return {{{760, 480}, {900, 588}, {1100, 680}}}; }

    /** The Gate editor has no drawer. */
    int openGrowth (juce::AudioProcessorEditor&) const override { return 0; }

    juce::RangedAudioParameter* parameter (const juce::String& id) override
    {
        return proc.parameterForControl (id);
    }

    float gainReductionDb() const override { return proc.grDb.load (std::memory_order_relaxed); }
};
} // namespace

std::unique_ptr<Module> makeGateModule (qb::parameters::ExternalParameterSource* source)
{
    return std::make_unique<GateModule> (source);
}

} // namespace qb::rack
