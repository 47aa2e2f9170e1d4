// The Delay kind's rack adapter and factory. The rack owns the adapter; the adapter owns the
// processor by value (allocated with the processor's alignment).

#include "modules/delay/DelayProcessor.h"
#include "rack/engine/ModuleFactories.h"
#include "rack/engine/schema/Identity.h"

namespace qb::rack
{
namespace
{
class DelayModule final : public Module
{
public:
    explicit DelayModule (qb::parameters::ExternalParameterSource* source)
        : delay (source)
    {
    }

    schema::ModuleType key() const override { return schema::ModuleType::Delay; }
    juce::String displayName() const override { return "Delay"; }
    juce::AudioProcessor* processor() override { return &delay; }

    void applyPendingConversions (juce::ValueTree& nativeTree) const override
    {
        delay.applyPendingConversions (nativeTree);
    }

    void beginExternalRecall() override { delay.beginRecall(); }
    void endExternalRecall() override { delay.endRecall(); }
    void syncUiFromSource() override { delay.syncUiFromSource(); }

    int latencyForAudio (double, int) const override { return 0; }
    bool hasSidechainBus() const override { return false; }
    bool isAuditioning() const override { return false; }
    float maxLatencyMs() const override { return 0.0f; }

    // The Delay editor is not part of this build yet: the rack shows no embedded editor, so no
    // editor of this module ever reaches the two push operations below.
    juce::AudioProcessorEditor* createEmbeddedEditor (const qb::ui::EmbedContext&) override
    {
        return nullptr;
    }
    SizeLadder contentSizeLadder() const override { return {{{800, 450}, {1045, 570}, {1265, 690}}}; }
    int openGrowth (juce::AudioProcessorEditor&) const override { return 0; }
    void pushEmbeddedTheme (juce::AudioProcessorEditor&, qb::ui::ThemeId, bool) override {}
    void pushEmbeddedTooltipsEnabled (juce::AudioProcessorEditor&, bool) override {}

    juce::RangedAudioParameter* parameter (const juce::String& id) override
    {
        return delay.parameterForControl (id);
    }
    float gainReductionDb() const override { return delay.duckGainReductionDb(); }
    int selectedBandForDock (juce::AudioProcessorEditor&) const override { return -1; }
    juce::RangedAudioParameter* linkedPartnerFor (const juce::String&) override { return nullptr; }

private:
    qbdelay_m3::DelayProcessor delay;
};
} // namespace

std::unique_ptr<Module> makeDelayModule (qb::parameters::ExternalParameterSource* source)
{
    return std::make_unique<DelayModule> (source);
}

} // namespace qb::rack
