/*
 * Tests the lockup's measurements, painting, title and about menu without opening a menu on
 * screen. RecordingLockup overrides showAboutMenu to keep the menu's header, its options and the
 * result callback. The fixture's make() gives the lockup a clock that reads `now`, so a test moves
 * time by adding to it. Clicks go straight to mouseUp(), and closeMenu() plays the menu's later
 * report that it has closed.
 */
#include "foundation/ui/BrandLockup.h"
#include "foundation/ui/BrandTypefaces.h"
#include "foundation/ui/TextMetrics.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/PaintProbe.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qb::ui;

namespace
{
/** A lockup whose about menu is recorded instead of opened on screen. */
struct RecordingLockup : BrandLockup
{
    using BrandLockup::BrandLockup;

    int menusShown = 0;
    juce::String header;
    int minimumWidth = 0, itemHeight = 0;
    juce::Component* target = nullptr;
    // Holds the lockup's result callback until closeMenu() runs it or a test moves it out.
    std::function<void (int)> pending;

    void showAboutMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                        std::function<void (int)> onResult) override
    {
        ++menusShown;
        juce::PopupMenu::MenuItemIterator it (menu);
        // Walks the whole menu, so with several section headers the last one would be kept.
        while (it.next())
            if (it.getItem().isSectionHeader)
                header = it.getItem().text;
        minimumWidth = options.getMinimumWidth();
        itemHeight = options.getStandardItemHeight();
        target = options.getTargetComponent();
        pending = std::move (onResult);
    }

    /** What the real menu does when it closes. */
    void closeMenu()
    {
        // The exchange empties `pending` before the call, so a second closeMenu() does nothing and
        // a menu opened from within the callback would keep its own entry. Zero is JUCE's result
        // for a menu dismissed without a choice.
        if (auto callback = std::exchange (pending, nullptr))
            callback (0);
    }
};

struct LockupFixture : ::testing::Test
{
    Theme theme = Theme::forId (ThemeId::aqua);
    juce::uint32 now = 10000;

    std::unique_ptr<RecordingLockup> make (juce::String word = "RACK")
    {
        auto lockup = std::make_unique<RecordingLockup> (theme, word);
        // The lambda reads the fixture's `now` at each call, so later additions take effect at
        // once; it holds the fixture's pointer, so the lockup must not outlive the fixture.
        lockup->clock = [this] { return now; };
        lockup->setBounds (0, 0, lockup->idealWidth (24), 24);
        return lockup;
    }
};
} // namespace

// The expected sizes are fixed shares of the height: the fonts take 0.66 of it (24 gives 15.84, 12
// gives 7.92) and the gap 8/22 of it (24 gives 8.727).
TEST_F (LockupFixture, MetricsFollowTheHeightAndIdealWidthAddsTheirParts)
{
    const auto lockup = make();
    const auto m = lockup->computeMetrics (24);
    EXPECT_FLOAT_EQ (m.markSize, 24.0f);
    EXPECT_NEAR (m.gap, 8.727273f, 1e-5f);
    EXPECT_FLOAT_EQ (m.brandFont.getHeight(), 15.84f);
    EXPECT_FLOAT_EQ (m.productFont.getHeight(), 15.84f);
    EXPECT_FLOAT_EQ (m.brandFont.getExtraKerningFactor(), -0.01f);
    // Compares pointers, so the font must use the very typeface object that the brand function
    // returns, not merely one that looks alike.
    EXPECT_EQ (m.brandFont.getTypefacePtr().get(), brandTypefaceExtraBold().get());
    EXPECT_EQ (m.productFont.getTypefacePtr().get(), brandTypefaceSemiBold().get());
    EXPECT_FLOAT_EQ (m.brandWidth, type::stringWidth (m.brandFont, "QUILLBROOK"));
    // The product word is measured with its leading space, which is what separates it from the
    // brand word.
    EXPECT_FLOAT_EQ (m.productWidth, type::stringWidth (m.productFont, " RACK"));
    EXPECT_EQ (lockup->idealWidth (24),
               static_cast<int> (std::ceil (24.0f + 8.727273f + m.brandWidth + m.productWidth)));

    // The lockup's own fonts have no 9.5 floor.
    EXPECT_NEAR (lockup->computeMetrics (12).brandFont.getHeight(), 7.92f, 1e-5f);

    // An empty product word still measures the space after the brand word.
    const auto bare = make ("");
    EXPECT_GT (bare->computeMetrics (24).productWidth, 1.0f);

    const BrandLockup::Metrics none;
    EXPECT_EQ (none.markSize, 0.0f);
    EXPECT_EQ (none.brandWidth, 0.0f);
    EXPECT_FLOAT_EQ (none.brandFont.getHeight(), 12.0f);
}

TEST_F (LockupFixture, PaintsTheMarkAndBothWordsAndNothingAtHeightZero)
{
    const auto lockup = make ("COMP");
    const auto image = qb::test::paintComponent (*lockup);
    const auto m = lockup->computeMetrics (24);

    // Mark: raised background in the corner area, the accent dot at the hill's top (36, 21) / 72.
    EXPECT_LT (qb::test::colourDistance (image.getPixelAt (12, 3), theme.backgroundRaised), 12);
    // At 24 px each of the 72 units is a third of a pixel, so (36, 21) lands on (12, 7).
    EXPECT_LT (qb::test::colourDistance (image.getPixelAt (12, 7), theme.accentBright), 30);

    const auto brandX = static_cast<int> (24 + m.gap);
    // This area begins with the space before the product word, so the ink counted in it has to
    // come from the word itself.
    const auto productX = static_cast<int> (24 + m.gap + m.brandWidth);
    EXPECT_GT (qb::test::countInked (image, {brandX, 0, productX - brandX, 24}, 128), 40);
    EXPECT_GT (qb::test::countInked (image, {productX, 0, lockup->getWidth() - productX, 24}, 128), 20);

    lockup->setSize (200, 0);
    // The image is 10 px high although the lockup has no height, so that stray drawing would have
    // somewhere to show.
    const auto empty = qb::test::paintInto (200, 10, [&] (juce::Graphics& g) { lockup->paint (g); });
    EXPECT_TRUE (qb::test::isBlank (empty));
}

TEST_F (LockupFixture, AboutTitleCarriesTheVersionOnlyWhenSet)
{
    const auto lockup = make ("GATE");
    EXPECT_EQ (lockup->aboutTitleText(), "QUILLBROOK GATE");
    lockup->version = "1.3.0";
    // Three spaces and a "v" join the version to the name; the lockup's own `version` carries no
    // "v".
    EXPECT_EQ (lockup->aboutTitleText(), "QUILLBROOK GATE   v1.3.0");
}

TEST_F (LockupFixture, AClickClosesAnOpenMenuAndAClickSoonAfterAClosingOnlyRestartsTheWait)
{
    const auto lockup = make();
    lockup->version = "1.3.0";
    lockup->mouseUp (qb::test::mouseEventOn (*lockup));
    EXPECT_TRUE (lockup->isMenuOpen());
    EXPECT_EQ (lockup->menusShown, 1);
    EXPECT_EQ (lockup->header, "QUILLBROOK RACK   v1.3.0");
    EXPECT_EQ (lockup->minimumWidth, 190);
    EXPECT_EQ (lockup->itemHeight, 24);
    EXPECT_EQ (lockup->target, lockup.get());

    now += 100; // a click on the lockup closes its menu
    // The lockup records the close at the click itself, at 10100, without waiting for the menu's
    // callback.
    lockup->mouseUp (qb::test::mouseEventOn (*lockup));
    EXPECT_FALSE (lockup->isMenuOpen());
    EXPECT_EQ (lockup->getLastMenuCloseMs(), now);
    // The callback arrives after the lockup already counts the menu as closed, and must neither
    // reopen it nor count another.
    lockup->closeMenu(); // the dismissed menu reports back
    EXPECT_FALSE (lockup->isMenuOpen());
    EXPECT_EQ (lockup->menusShown, 1);

    now += 200; // within 250 ms of the close: the window restarts, nothing opens
    lockup->mouseUp (qb::test::mouseEventOn (*lockup));
    EXPECT_EQ (lockup->getLastMenuCloseMs(), now);
    // The click at 10300 restarted the wait, so this one at 10549 is 249 ms later, one short of
    // enough, and restarts it again.
    now += 249;
    lockup->mouseUp (qb::test::mouseEventOn (*lockup));
    EXPECT_EQ (lockup->menusShown, 1);

    // Now 10799, exactly 250 ms after the last click: the limit itself is enough to open.
    now += 250;
    // The drag must not restart the wait either, or the plain click that follows at the same time
    // would open nothing.
    lockup->mouseUp (qb::test::mouseEventOn (*lockup, {}, 1, true)); // a drag is not a click
    EXPECT_EQ (lockup->menusShown, 1);
    lockup->mouseUp (qb::test::mouseEventOn (*lockup));
    EXPECT_EQ (lockup->menusShown, 2);
    EXPECT_TRUE (lockup->isMenuOpen());

    // Dismissed from elsewhere (a click outside): the result callback records the close, and a
    // click on the lockup right after it does not reopen the menu.
    now += 1000;
    lockup->closeMenu();
    EXPECT_FALSE (lockup->isMenuOpen());
    EXPECT_EQ (lockup->getLastMenuCloseMs(), now);
    now += 20;
    lockup->mouseUp (qb::test::mouseEventOn (*lockup));
    EXPECT_EQ (lockup->menusShown, 2);
}

TEST_F (LockupFixture, AMenuResultArrivingAfterTheLockupIsGoneDoesNothing)
{
    auto lockup = make();
    lockup->mouseUp (qb::test::mouseEventOn (*lockup));
    ASSERT_TRUE (lockup->isMenuOpen());
    // The callback is a member of the lockup and would be destroyed with it, so it is moved out
    // first to outlive it.
    auto pending = std::move (lockup->pending);
    lockup.reset();
    // The test passes by getting past this call; a callback that still used the destroyed lockup
    // would show as a crash or a sanitizer report.
    pending (0);
    SUCCEED();
}
