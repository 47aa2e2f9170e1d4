// The Limit kind's adapter for the rack: the only Limit file that knows the rack's module
// interface.

#include "foundation/module/Identity.h"
#include "foundation/module/ModuleFactories.h"
#include "foundation/module/ProcessorModule.h"
#include "modules/limit/ParameterIds.h"
#include "modules/limit/QuillbrookLimitAudioProcessor.h"
#include "modules/limit/ui/LimitEditor.h"

#include <algorithm>

namespace qb::rack
{
namespace
{
class LimitModule final
    : public EditorModule<qb::limit::QuillbrookLimitAudioProcessor, qb::limit::ui::LimitEditor>
{
public:
    explicit LimitModule (qb::parameters::ExternalParameterSource* source)
        : EditorModule (false, source)
    {
    }

    schema::ModuleType key() const override { return schema::ModuleType::Limit; }
    juce::String displayName() const override { return "Limit"; }

    /** Reports the latency the blocks now play with. Message thread, the rack's 30 Hz refresh. */
    void refreshExternalLatency() override { proc.refreshExternalLatency(); }

    /** The latency the processor's blocks play with, published by its last block, rather than
        the one last reported (the refresh catches that up). Audio thread too: one atomic load. */
    int latencyForAudio (double, int) const override { return proc.latencyOfBlocks(); }

    bool hasSidechainBus() const override { return false; }
    /** Audio thread too: one atomic load. */
    bool skipsLaterModules() const override { return proc.deltaSolo.load (std::memory_order_relaxed); }
    /** The held delta solo. */
    OwnPlayState ownPlayState() const override
    {
        return skipsLaterModules() ? OwnPlayState::delta : OwnPlayState::normal;
    }
    /** The longest style lookahead (2.5 ms) plus the 4x oversampler. */
    float maxLatencyMs() const override { return 10.0f; }

    SizeLadder contentSizeLadder() const override { return {{{480, 400}, {560, 466}, {672, 559}}}; }

    /** The Limit editor has no drawer. */
    int openGrowth (juce::AudioProcessorEditor&) const override { return 0; }

    juce::RangedAudioParameter* parameter (const juce::String& id) override
    {
        return proc.parameterForControl (id);
    }

    float gainReductionDb() const override
    {
        return std::max (proc.grDbL.load (std::memory_order_relaxed),
                         proc.grDbR.load (std::memory_order_relaxed));
    }

    /** Threshold and ceiling move together while "link" is on. Message thread. */
    juce::RangedAudioParameter* linkedPartnerFor (const juce::String& id) override
    {
        const auto link = proc.rawParameterForControl (qb::limit::kLinkId);
        if (!link.isComplete() || link.read (link.context) < 0.5f)
            return nullptr;
        if (id == qb::limit::kThresholdId)
            return proc.parameterForControl (qb::limit::kOutCeilingId);
        if (id == qb::limit::kOutCeilingId)
            return proc.parameterForControl (qb::limit::kThresholdId);
        return nullptr;
    }
};
} // namespace

std::unique_ptr<Module> makeLimitModule (qb::parameters::ExternalParameterSource* source)
{
    return std::make_unique<LimitModule> (source);
}
} // namespace qb::rack
