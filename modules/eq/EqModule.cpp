// The EQ's rack adapter and factory. The rack owns the adapter; the adapter owns the EQ processor by
// value and answers the rack's questions about it.

#include "foundation/parameters/ExternalParameterSource.h"
#include "modules/eq/QuillbrookEqAudioProcessor.h"
#include "rack/engine/ModuleFactories.h"
#include "rack/engine/ProcessorModule.h"
#include "rack/engine/schema/Identity.h"

namespace qb::rack
{
namespace
{
class EqModule final : public ProcessorModule<qb::plugin::QuillbrookEqAudioProcessor>
{
public:
    explicit EqModule (qb::parameters::ExternalParameterSource* source)
        : ProcessorModule (false, source)
    {
    }

    schema::ModuleType key() const override { return schema::ModuleType::Eq; }
    juce::String displayName() const override { return "EQ"; }
    bool hasSidechainBus() const override { return false; }

    /** Global delta and band solo replace the EQ's output; the one-band audition of the curve view
        does not count, so later modules keep processing during it. Audio thread too. */
    bool isAuditioning() const override { return proc.globalDelta() || proc.bandSoloSlot() >= 0; }

    float maxLatencyMs() const override { return 1.0f; }

    juce::AudioProcessorEditor* createEmbeddedEditor (const qb::ui::EmbedContext&) override
    {
        // The editor starts from the user-interface state the rack stored for this EQ; no editor
        // is offered yet (see ProcessorModule).
        proc.refreshExternalUi();
        return nullptr;
    }

    SizeLadder contentSizeLadder() const override { return {{{800, 480}, {1100, 600}, {1300, 720}}}; }

    // The editor-taking operations (ProcessorModule) receive only editors made by
    // createEmbeddedEditor; while the EQ has no editor there is nothing to grow, re-tint or switch.

    juce::RangedAudioParameter* parameter (const juce::String& id) override
    {
        return proc.parameterForControl (id);
    }
};
} // namespace

std::unique_ptr<Module> makeEqModule (qb::parameters::ExternalParameterSource* source)
{
    return std::make_unique<EqModule> (source);
}

} // namespace qb::rack
