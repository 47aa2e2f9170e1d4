// The Limit kind's adapter for the rack: the only Limit file that knows the rack's module
// interface. The Limit editor is not part of this build yet, so no embedded editor is offered and
// the editor-taking operations have nothing of their own to act on.

#include "modules/limit/QuillbrookLimitAudioProcessor.h"
#include "rack/engine/ModuleFactories.h"
#include "rack/engine/schema/Identity.h"

#include <algorithm>

namespace qb::rack
{
namespace
{
class LimitModule final : public Module
{
public:
    explicit LimitModule (qb::parameters::ExternalParameterSource* source)
        : limit (false, source)
    {
    }

    schema::ModuleType key() const override { return schema::ModuleType::Limit; }
    juce::String displayName() const override { return "Limit"; }
    juce::AudioProcessor* processor() override { return &limit; }

    bool hasSidechainBus() const override { return false; }
    /** Audio thread too: one atomic load. */
    bool isAuditioning() const override { return limit.deltaSolo.load (std::memory_order_relaxed); }
    /** The longest style lookahead (2.5 ms) plus the 4x oversampler. */
    float maxLatencyMs() const override { return 10.0f; }

    juce::AudioProcessorEditor* createEmbeddedEditor (const qb::ui::EmbedContext&) override
    {
        return nullptr;
    }
    SizeLadder contentSizeLadder() const override { return {{{480, 400}, {560, 466}, {672, 559}}}; }
    int openGrowth (juce::AudioProcessorEditor&) const override { return 0; }
    void pushEmbeddedTheme (juce::AudioProcessorEditor&, qb::ui::ThemeId, bool) override {}
    void pushEmbeddedTooltipsEnabled (juce::AudioProcessorEditor&, bool) override {}

    juce::RangedAudioParameter* parameter (const juce::String& id) override
    {
        return limit.parameterForControl (id);
    }

    float gainReductionDb() const override
    {
        return std::max (limit.grDbL.load (std::memory_order_relaxed),
                         limit.grDbR.load (std::memory_order_relaxed));
    }

    int selectedBandForDock (juce::AudioProcessorEditor&) const override { return -1; }

    /** Threshold and ceiling move together while "link" is on. Message thread. */
    juce::RangedAudioParameter* linkedPartnerFor (const juce::String& id) override
    {
        const auto link = limit.rawParameterForControl ("link");
        if (!link.isComplete() || link.read (link.context) < 0.5f)
            return nullptr;
        if (id == "threshold")
            return limit.parameterForControl ("out_ceiling");
        if (id == "out_ceiling")
            return limit.parameterForControl ("threshold");
        return nullptr;
    }

private:
    qb::limit::QuillbrookLimitAudioProcessor limit;
};
} // namespace

std::unique_ptr<Module> makeLimitModule (qb::parameters::ExternalParameterSource* source)
{
    return std::make_unique<LimitModule> (source);
}
} // namespace qb::rack
