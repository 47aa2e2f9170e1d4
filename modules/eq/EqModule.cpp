// The EQ's rack adapter and factory. The rack owns the adapter; the adapter owns the EQ processor by
// value and answers the rack's questions about it.

#include "foundation/parameters/ExternalParameterSource.h"
#include "modules/eq/QuillbrookEqAudioProcessor.h"
#include "rack/engine/ModuleFactories.h"
#include "rack/engine/schema/Identity.h"

namespace qb::rack
{
namespace
{
class EqModule final : public Module
{
public:
    explicit EqModule (qb::parameters::ExternalParameterSource* source)
        : eq (false, source)
    {
    }

    schema::ModuleType key() const override { return schema::ModuleType::Eq; }
    juce::String displayName() const override { return "EQ"; }
    juce::AudioProcessor* processor() override { return &eq; }
    bool hasSidechainBus() const override { return false; }

    /** Global delta and band solo replace the EQ's output; the one-band audition of the curve view
        does not count, so later modules keep processing during it. Audio thread too. */
    bool isAuditioning() const override { return eq.globalDelta() || eq.bandSoloSlot() >= 0; }

    float maxLatencyMs() const override { return 1.0f; }

    juce::AudioProcessorEditor* createEmbeddedEditor (const qb::ui::EmbedContext&) override
    {
        // The editor starts from the user-interface state the rack stored for this EQ. The EQ editor
        // is not part of this build yet, so the rack shows no embedded editor.
        eq.refreshExternalUi();
        return nullptr;
    }

    SizeLadder contentSizeLadder() const override { return {{{800, 480}, {1100, 600}, {1300, 720}}}; }

    // These receive only editors made by createEmbeddedEditor; while the EQ has no editor there is
    // nothing to grow, re-tint or switch.
    int openGrowth (juce::AudioProcessorEditor&) const override { return 0; }
    void pushEmbeddedTheme (juce::AudioProcessorEditor&, qb::ui::ThemeId, bool) override {}
    void pushEmbeddedTooltipsEnabled (juce::AudioProcessorEditor&, bool) override {}

    juce::RangedAudioParameter* parameter (const juce::String& id) override
    {
        return eq.parameterForControl (id);
    }
    float gainReductionDb() const override { return 0.0f; }
    int selectedBandForDock (juce::AudioProcessorEditor&) const override { return -1; }
    juce::RangedAudioParameter* linkedPartnerFor (const juce::String&) override { return nullptr; }

private:
    qb::plugin::QuillbrookEqAudioProcessor eq;
};
} // namespace

std::unique_ptr<Module> makeEqModule (qb::parameters::ExternalParameterSource* source)
{
    return std::make_unique<EqModule> (source);
}

} // namespace qb::rack
