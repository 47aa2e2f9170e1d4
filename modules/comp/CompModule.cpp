// The Comp kind's adapter for the rack: the only Comp file that knows the rack's module interface.

#include "foundation/module/Identity.h"
#include "foundation/module/ModuleFactories.h"
#include "foundation/module/ProcessorModule.h"
#include "modules/comp/ParameterIds.h"
#include "modules/comp/QuillbrookCompAudioProcessor.h"
#include "modules/comp/ui/CompEditor.h"

namespace qb::rack
{
namespace
{
class CompModule final : public EditorModule<qb::comp::QuillbrookCompAudioProcessor, qb::comp::ui::CompEditor>
{
public:
    explicit CompModule (qb::parameters::ExternalParameterSource* source)
        : EditorModule (false, source)
        , listenRead (proc.rawParameterForControl (qb::comp::kScListenId))
    {
    }

    schema::ModuleType key() const override { return schema::ModuleType::Comp; }
    juce::String displayName() const override { return "Comp"; }

    /** Reports the latency the blocks now play with. Message thread, the rack's 30 Hz refresh. */
    void refreshExternalLatency() override { proc.refreshExternalLatency(); }

    /** The latency the processor's blocks play with, published by its last block, rather than
        the one last reported (the refresh catches that up). Audio thread too: one atomic load. */
    int latencyForAudio (double, int) const override { return proc.latencyOfBlocks(); }

    bool hasSidechainBus() const override { return true; }

    /** Audio thread too: one atomic load and one lock-free read. */
    bool skipsLaterModules() const override
    {
        if (proc.auditioning.load (std::memory_order_relaxed))
            return true;
        return listenRead.isComplete() && listenRead.read (listenRead.context) >= 0.5f;
    }

    /** A held delta (the editor's right button) or the latched sidechain listen. */
    OwnPlayState ownPlayState() const override
    {
        if (proc.auditioning.load (std::memory_order_relaxed))
            return OwnPlayState::delta;
        if (listenRead.isComplete() && listenRead.read (listenRead.context) >= 0.5f)
            return OwnPlayState::listen;
        return OwnPlayState::normal;
    }

    /** Lookahead up to 15 ms plus the 4x oversampler. */
    float maxLatencyMs() const override { return 25.0f; }

    SizeLadder contentSizeLadder() const override { return {{{800, 480}, {1100, 600}, {1300, 720}}}; }

    /** The drawer's height while it is open. */
    int openGrowth (juce::AudioProcessorEditor& editor) const override
    {
        const auto* own = ownEditor<qb::comp::ui::CompEditor> (editor);
        return own != nullptr && own->isDrawerOpen() ? qb::comp::ui::Drawer::kHeight : 0;
    }

    juce::RangedAudioParameter* parameter (const juce::String& id) override
    {
        return proc.parameterForControl (id);
    }

    float gainReductionDb() const override { return proc.grDb.load (std::memory_order_relaxed); }

private:
    qb::parameters::RawParameterRead listenRead;
};
} // namespace

std::unique_ptr<Module> makeCompModule (qb::parameters::ExternalParameterSource* source)
{
    return std::make_unique<CompModule> (source);
}

} // namespace qb::rack
