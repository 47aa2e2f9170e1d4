// The Comp kind's adapter for the rack: the only Comp file that knows the rack's module interface.
// The Comp editor is not part of this build yet, so no embedded editor is offered and the
// editor-taking operations have nothing of their own to act on.

#include "modules/comp/QuillbrookCompAudioProcessor.h"
#include "rack/engine/ModuleFactories.h"
#include "rack/engine/schema/Identity.h"

namespace qb::rack
{
namespace
{
class CompModule final : public Module
{
public:
    explicit CompModule (qb::parameters::ExternalParameterSource* source)
        : comp (false, source)
        , listenRead (comp.rawParameterForControl ("sc_listen"))
    {
    }

    schema::ModuleType key() const override { return schema::ModuleType::Comp; }
    juce::String displayName() const override { return "Comp"; }
    juce::AudioProcessor* processor() override { return &comp; }

    bool hasSidechainBus() const override { return true; }

    /** Audio thread too: one atomic load and one lock-free read. */
    bool isAuditioning() const override
    {
        if (comp.auditioning.load (std::memory_order_relaxed))
            return true;
        return listenRead.isComplete() && listenRead.read (listenRead.context) >= 0.5f;
    }

    /** Lookahead up to 15 ms plus the 4x oversampler. */
    float maxLatencyMs() const override { return 25.0f; }

    juce::AudioProcessorEditor* createEmbeddedEditor (const qb::ui::EmbedContext&) override
    {
        return nullptr;
    }
    SizeLadder contentSizeLadder() const override { return {{{800, 480}, {1100, 600}, {1300, 720}}}; }
    int openGrowth (juce::AudioProcessorEditor&) const override { return 0; }
    void pushEmbeddedTheme (juce::AudioProcessorEditor&, qb::ui::ThemeId, bool) override {}
    void pushEmbeddedTooltipsEnabled (juce::AudioProcessorEditor&, bool) override {}

    juce::RangedAudioParameter* parameter (const juce::String& id) override
    {
        return comp.parameterForControl (id);
    }
    float gainReductionDb() const override { return comp.grDb.load (std::memory_order_relaxed); }
    int selectedBandForDock (juce::AudioProcessorEditor&) const override { return -1; }
    juce::RangedAudioParameter* linkedPartnerFor (const juce::String&) override { return nullptr; }

private:
    qb::comp::QuillbrookCompAudioProcessor comp;
    qb::parameters::RawParameterRead listenRead;
};
} // namespace

std::unique_ptr<Module> makeCompModule (qb::parameters::ExternalParameterSource* source)
{
    return std::make_unique<CompModule> (source);
}
} // namespace qb::rack
