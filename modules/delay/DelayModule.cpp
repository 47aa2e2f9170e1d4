// The Delay kind's rack adapter and factory. The rack owns the adapter; the adapter owns the
// processor by value (allocated with the processor's alignment).

#include "foundation/module/Identity.h"
#include "foundation/module/ModuleFactories.h"
#include "foundation/module/ProcessorModule.h"
#include "modules/delay/DelayProcessor.h"
#include "modules/delay/ParameterIds.h"
#include "modules/delay/ui/DelayEditor.h"

namespace qb::rack
{
namespace
{
// Passes the rack's calls for conversions, external recall, UI sync, parameter lookup and duck
// gain reduction straight to the processor, which the base class supplies as proc. Latency,
// sidechain use and skipping later modules are constant answers that depend on no setting. Bypass
// is the exception: it is read here, through a SwitchRead, rather than asked of the processor.
class DelayModule final : public EditorModule<qbdelay_m3::DelayProcessor, qbdelay_m3::DelayEditor>
{
public:
    explicit DelayModule (qb::parameters::ExternalParameterSource* source)
        : EditorModule (source)
        , bypassRead (source, ::qbdelay_m3::kBypassId)
    {
    }

    schema::ModuleType key() const override { return schema::ModuleType::Delay; }
    juce::String displayName() const override { return "Delay"; }

    void applyPendingConversions (juce::ValueTree& nativeTree) const override
    {
        proc.applyPendingConversions (nativeTree);
    }

    void beginExternalRecall() override { proc.beginRecall(); }
    void endExternalRecall() override { proc.endRecall(); }
    void syncUiFromSource() override { proc.syncUiFromSource(); }

    int latencyForAudio (double, int) const override { return 0; }
    bool hasSidechainBus() const override { return false; }
    bool skipsLaterModules() const override { return false; }
    // Evaluated on each call, so nothing here caches the switch. Bypass changes only this answer;
    // the reported latency stays 0 in both states.
    OwnPlayState ownPlayState() const override
    {
        return bypassRead.isOn() ? OwnPlayState::bypassed : OwnPlayState::normal;
    }
    float maxLatencyMs() const override { return 0.0f; }

    SizeLadder contentSizeLadder() const override { return {{{800, 450}, {1045, 570}, {1265, 690}}}; }

    juce::RangedAudioParameter* parameter (const juce::String& id) override
    {
        return proc.parameterForControl (id);
    }
    float gainReductionDb() const override { return proc.duckGainReductionDb(); }

private:
    // Built from the same source pointer as the base class, so the bypass state and the
    // processor's parameters come from one place.
    SwitchRead bypassRead;
};
} // namespace

std::unique_ptr<Module> makeDelayModule (qb::parameters::ExternalParameterSource* source)
{
    return std::make_unique<DelayModule> (source);
}

} // namespace qb::rack
