#pragma once

// The rule every module adapter keeps for the operations that take an editor (openGrowth, the
// theme and tooltip pushes, the docked band): an editor the adapter did not create is ignored
// (asserted in debug builds through rack::ownEditor), never thrown at through the rack window's
// timer or menu callbacks. An adapter test of a kind whose editor has landed calls
// expectForeignEditorIgnored on its module; the rack test runs it over every kind.

#include "foundation/module/Module.h"

#include <gtest/gtest.h>

namespace qb::test
{
/** An editor of no module kind, handed to a module as an editor some other adapter made. */
struct ForeignEditor final : juce::AudioProcessorEditor
{
    explicit ForeignEditor (juce::AudioProcessor& p)
        : juce::AudioProcessorEditor (p)
    {
    }
};

/** Hands a foreign editor (on the module's own processor) to every editor-taking operation. */
inline void expectForeignEditorIgnored (rack::Module& module)
{
    ASSERT_NE (module.processor(), nullptr);
    ForeignEditor foreign (*module.processor());
    EXPECT_NO_THROW (module.pushEmbeddedTheme (foreign, static_cast<qb::ui::ThemeId> (2), true));
    EXPECT_NO_THROW (module.pushEmbeddedTooltipsEnabled (foreign, false));
    EXPECT_EQ (module.openGrowth (foreign), 0);
    EXPECT_EQ (module.selectedBandForDock (foreign), -1);
}
} // namespace qb::test
