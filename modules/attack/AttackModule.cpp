// The Attack kind's adapter for the rack: the only Attack file that knows the rack's module
// interface. The adapter owns the processor by value and keeps no state of its own.

#include "modules/attack/QuillbrookAttackAudioProcessor.h"
#include "rack/engine/ModuleFactories.h"
#include "rack/engine/schema/Identity.h"

namespace qb::rack
{
namespace
{
class AttackModule final : public Module
{
public:
    explicit AttackModule (qb::parameters::ExternalParameterSource* source)
        : attack (false, source)
    {
    }

    schema::ModuleType key() const override { return schema::ModuleType::Attack; }
    juce::String displayName() const override { return "Attack"; }
    juce::AudioProcessor* processor() override { return &attack; }

    bool hasSidechainBus() const override { return false; }
    // A band solo is a look inside the module, not an audition of the chain.
    bool isAuditioning() const override { return false; }
    float maxLatencyMs() const override { return 1.0f; }

    // The Attack editor is not part of this build yet: the rack shows no embedded editor.
    juce::AudioProcessorEditor* createEmbeddedEditor (const qb::ui::EmbedContext&) override
    {
        return nullptr;
    }

    SizeLadder contentSizeLadder() const override { return {{{764, 446}, {980, 572}, {1176, 686}}}; }
    int openGrowth (juce::AudioProcessorEditor&) const override { return 0; }

    // Only an Attack editor would be re-tinted or have its tooltips switched; any other editor
    // is left alone rather than failing a cast inside the rack.
    void pushEmbeddedTheme (juce::AudioProcessorEditor& editor, qb::ui::ThemeId, bool) override
    {
        juce::ignoreUnused (editor);
    }

    void pushEmbeddedTooltipsEnabled (juce::AudioProcessorEditor& editor, bool) override
    {
        juce::ignoreUnused (editor);
    }

    juce::RangedAudioParameter* parameter (const juce::String& id) override
    {
        return attack.parameterForControl (id);
    }
    float gainReductionDb() const override { return 0.0f; }
    int selectedBandForDock (juce::AudioProcessorEditor&) const override { return -1; }
    // The band link lives inside the Attack editor, not in the rack's card controls.
    juce::RangedAudioParameter* linkedPartnerFor (const juce::String&) override { return nullptr; }

private:
    qb::attack::QuillbrookAttackAudioProcessor attack;
};
} // namespace

std::unique_ptr<Module> makeAttackModule (qb::parameters::ExternalParameterSource* source)
{
    return std::make_unique<AttackModule> (source);
}

} // namespace qb::rack
