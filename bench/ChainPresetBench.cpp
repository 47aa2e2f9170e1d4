// Chain preset benchmarks (part of bench_rack), on the message thread as the rack window runs
// them: the controller's open up to the moment the menu is handed to its presenter (listing
// the seven factory chains and 100 user presets of a typical chain, reading the mark, building
// the menu), and making the user store as the rack window does when it opens (which compiles
// the factory chains). HOME points at a temporary folder.

#include "rack/engine/RackV3Processor.h"
#include "rack/presets/ChainPresetStore.h"
#include "rack/presets/ui/ChainPresetController.h"
#include "tests/support/TemporaryHome.h"

#include <benchmark/benchmark.h>

namespace
{
using qb::rack::ui::ChainPresetController;

constexpr int kUserPresets = 100;

void BM_ChainPresetMenuOpen (benchmark::State& state)
{
    qb::test::TemporaryHome home;
    qb::rack::RackV3Processor rack;
    {
        auto store = qb::rack::presets::makeDefaultUserStore (rack.descriptorTable());
        qb::rack::schema::SessionState session;
        rack.captureChainPreset (session);
        for (int i = 0; i < kUserPresets; ++i)
        {
            const auto intent = store->prepareSave (("Mix " + juce::String (i + 1)).toStdString());
            if (!intent.status.ok() || !store->save ({{}, session}, intent, true).ok())
            {
                state.SkipWithError ("could not save the user presets");
                return;
            }
        }
    }

    int menuItems = 0;
    ChainPresetController::Presenters presenters;
    presenters.menu = [&menuItems] (juce::PopupMenu menu, std::function<void (int)>)
    { menuItems = menu.getNumItems(); };
    presenters.nameDialog = [] (ChainPresetController::NameDialog,
                                std::function<void (std::optional<juce::String>)>) {};
    presenters.confirmation = [] (ChainPresetController::Confirmation, std::function<void (bool)>) {};
    presenters.notification = [] (juce::String, bool) {};
    auto controller = ChainPresetController::create (
        qb::rack::presets::makeDefaultUserStore (rack.descriptorTable()), presenters);
    rack.markChainPreset ({"Mix 50", false, "user:Mix 50.qbrackpreset"});

    auto* processor = &rack;
    for (auto _ : state)
    {
        controller->open (
            [processor, revision = rack.revision()] {
                return qb::rack::ui::ChainTarget{processor, revision};
            });
        benchmark::DoNotOptimize (menuItems);
    }
    if (menuItems < 7 + kUserPresets)
        state.SkipWithError ("the menu did not list every preset");
}
BENCHMARK (BM_ChainPresetMenuOpen)->Unit (benchmark::kMillisecond);

void BM_ChainPresetStoreCreate (benchmark::State& state)
{
    qb::test::TemporaryHome home;
    qb::rack::RackV3Processor rack;
    for (auto _ : state)
        benchmark::DoNotOptimize (qb::rack::presets::makeDefaultUserStore (rack.descriptorTable()));
}
BENCHMARK (BM_ChainPresetStoreCreate)->Unit (benchmark::kMillisecond);
} // namespace
