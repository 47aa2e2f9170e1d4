// The preset boxes of the module editors that have one (Color, Attack) as the rack shows them, on
// a real rack window put on the desktop (a virtual display): a box names the preset whose values
// the module holds, also after the session was stored and recalled (a restart) or a value was
// moved back, and no name once the values differ from every preset; choosing any item from its
// popup, the one shown included, loads it. The rack's size box likewise ticks the size chosen while
// the screen holds less of it, and takes it again when chosen again. The popup is driven with its
// keys (Down, Return) as a user can; the values are read from the rack's host parameters.

#include "modules/attack/ui/AttackEditor.h"
#include "modules/color/ui/ColorEditor.h"
#include "rack/editor/FooterStatus.h"
#include "tests/foundation/ui/PeerMouse.h"
#include "tests/host/RealPointer.h"
#include "tests/rack/editor/RackWindowFixture.h"
#include "tests/rack/editor/WindowManagerAtoms.h"
#include "tests/support/TestSettings.h"

#include <functional>

namespace
{
using qb::test::kLeft;

class PresetBoxInRackTest : public qb::test::RackWindowTest
{
protected:
    void SetUp() override
    {
        RackWindowTest::SetUp();
        if (!qb::test::hasDisplay())
            GTEST_SKIP() << "needs a display";
        open();
        editor->addToDesktop (0);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        RackWindowTest::TearDown();
    }

    /** Stores the rack's session, closes the window and the rack, and recalls the session into
        a new rack shown in a new window, as a host does across a restart. */
    void restart()
    {
        juce::MemoryBlock session;
        processor->getStateInformation (session);
        editor.reset();
        processor = std::make_unique<RackV3Processor>();
        processor->setStateInformation (session.getData(), (int) session.getSize());
        editor = std::make_unique<RackV3Editor> (*processor);
        editor->clock = [this] { return nowMs; };
        editor->setSize (820, 748);
        editor->setVisible (true);
        tick();
        editor->addToDesktop (0);
    }

    template<typename Editor>
    Editor& shown (Identity identity)
    {
        focus (identity);
        auto* own = dynamic_cast<Editor*> (body().editorFor (identity));
        EXPECT_NE (own, nullptr);
        return *own;
    }

    /** Opens the box's popup with a click and picks the item `id` with the keys: Down from the
        item the popup highlights (the one the box shows), then Return. */
    void choose (juce::ComboBox& box, int id)
    {
        // The box takes a click only once its last popup has told it that it closed (a message
        // that may come late on a loaded machine): that is waited for. The window comes to the
        // front first, as the click would bring it there on a desktop, and the program hears
        // that it has a window in front: the popup of a program without one closes by itself at
        // its first timer tick, 50 ms after it opens. Then one click opens the popup, however
        // long a loaded machine takes; a click is never made again.
        qb::test::PeerMouse mouse (*editor);
        const auto popupOpen = [] { return juce::Component::getCurrentlyModalComponent() != nullptr; };
        ASSERT_TRUE (qb::test::pumpUntil ([&box] { return !box.isPopupActive(); }))
            << "the last popup is gone";
        bringToFront();
        ASSERT_TRUE (qb::test::pumpUntil ([] { return juce::Process::isForegroundProcess(); }))
            << "the window came to the front";
        mouse.click (box, kLeft);
        ASSERT_TRUE (qb::test::pumpUntil (popupOpen)) << "the first click on the box did not open its popup";
        auto* menu = juce::Component::getCurrentlyModalComponent();
        const int from = box.getSelectedId(); // 0: nothing highlighted yet
        for (int i = from; i < id; ++i)
            menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (qb::test::pumpUntil (
            [&box]
            { return juce::Component::getCurrentlyModalComponent() == nullptr && !box.isPopupActive(); }))
            << "the popup closes";
        qb::test::pumpMessages (20);
        tick();
    }

    float plain (Identity identity, const char* parameterId)
    {
        auto& p = hostParameter (identity, parameterId);
        return p.convertFrom0to1 (p.getValue());
    }

    /** Sets a value as the host does, lets the module editor's clock (`clock`) refresh it, and
        waits (bounded) until `shows` holds. */
    void setPlain (Identity identity, const char* parameterId, float value, qb::ui::RefreshClock& clock,
                   const std::function<bool()>& shows)
    {
        auto& p = hostParameter (identity, parameterId);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
        qb::test::pumpMessages (20);
        tick();
        for (int frame = 0; frame < 4; ++frame)
            clock.tick();
        EXPECT_TRUE (qb::test::pumpUntil (shows, 5000))
            << "the editor shows " << parameterId << " = " << value;
    }
};
} // namespace

TEST_F (PresetBoxInRackTest, TheColorBoxNamesThePresetItsValuesAreAndChoosingTheShownOneLoadsItAgain)
{
    const auto softTube = 5;
    auto* color = &shown<qb::color::ColorEditor> (kColor);
    EXPECT_FALSE (color->presetBox().getTooltip().contains ("pending")) << "a sentence for the user";

    choose (color->presetBox(), softTube);
    EXPECT_NEAR (plain (kColor, "drive"), 0.25f, 1e-4f);
    EXPECT_EQ (color->presetBox().getText(), "Soft Tube");

    restart();
    color = &shown<qb::color::ColorEditor> (kColor);
    EXPECT_EQ (color->presetBox().getText(), "Soft Tube") << "the values loaded name the box";
    EXPECT_EQ (color->presetBox().getSelectedId(), softTube);

    auto& clock = color->refreshClock();
    const auto box = [color] { return color->presetBox().getText(); };

    // Bypass is a comparison, not part of the sound: the box still names the preset, and
    // choosing it, the item shown, loads it again and leaves Bypass on.
    setPlain (kColor, "bypass", 1.0f, clock, [&] { return box() == "Soft Tube"; });
    setPlain (kColor, "drive", 0.25005f, clock, [&] { return box() == "Soft Tube"; });
    EXPECT_EQ (box(), "Soft Tube") << "within the preset's tolerance";
    choose (color->presetBox(), softTube);
    EXPECT_NEAR (plain (kColor, "drive"), 0.25f, 1e-5f) << "the shown preset was loaded again";
    EXPECT_EQ (plain (kColor, "bypass"), 1.0f) << "Bypass stays as the user set it";
    setPlain (kColor, "bypass", 0.0f, clock, [&] { return box() == "Soft Tube"; });

    setPlain (kColor, "drive", 0.6f, clock, [&] { return color->presetBox().getSelectedId() == 0; });
    EXPECT_EQ (color->presetBox().getSelectedId(), 0) << "no preset holds these values";
    EXPECT_EQ (box(), "");
    choose (color->presetBox(), softTube);
    EXPECT_NEAR (plain (kColor, "drive"), 0.25f, 1e-4f) << "reverted by choosing it";
    EXPECT_EQ (box(), "Soft Tube");

    setPlain (kColor, "drive", 0.6f, clock, [&] { return box().isEmpty(); });
    setPlain (kColor, "drive", 0.25f, clock, [&] { return box() == "Soft Tube"; });
    EXPECT_EQ (box(), "Soft Tube") << "moved back by hand";
}

TEST_F (PresetBoxInRackTest, TheAttackBoxNamesThePresetItsValuesAreAndChoosingTheShownOneLoadsItAgain)
{
    const auto snareCrack = 3;
    const auto attackId = add (ModuleType::Attack);
    auto* attack = &shown<qb::attack::ui::AttackEditor> (attackId);
    EXPECT_EQ (attack->presetBox().getText(), "Flat") << "a new Attack holds the flat preset's values";

    choose (attack->presetBox(), snareCrack);
    EXPECT_NEAR (plain (attackId, "b2Attack"), 0.5f, 1e-4f);
    EXPECT_EQ (attack->presetBox().getText(), "Snare Crack");

    restart();
    attack = &shown<qb::attack::ui::AttackEditor> (attackId);
    EXPECT_EQ (attack->presetBox().getText(), "Snare Crack") << "the values loaded name the box";

    auto& clock = attack->refreshClock();
    const auto box = [attack] { return attack->presetBox().getText(); };

    // Within the preset's tolerance the box still names it; choosing it loads it exactly, and
    // leaves Bypass as the user set it.
    setPlain (attackId, "bypass", 1.0f, clock, [&] { return box() == "Snare Crack"; });
    setPlain (attackId, "b2Attack", 0.5003f, clock, [&] { return box() == "Snare Crack"; });
    EXPECT_EQ (box(), "Snare Crack");
    choose (attack->presetBox(), snareCrack);
    EXPECT_NEAR (plain (attackId, "b2Attack"), 0.5f, 2e-5f) << "the shown preset was loaded again";
    EXPECT_EQ (plain (attackId, "bypass"), 1.0f) << "Bypass stays as the user set it";
    setPlain (attackId, "bypass", 0.0f, clock, [&] { return box() == "Snare Crack"; });

    setPlain (attackId, "b2Attack", -0.4f, clock, [&] { return attack->presetBox().getSelectedId() == 0; });
    EXPECT_EQ (attack->presetBox().getSelectedId(), 0) << "no preset holds these values";
    EXPECT_EQ (attack->presetBox().getText(), "");
    choose (attack->presetBox(), snareCrack);
    EXPECT_NEAR (plain (attackId, "b2Attack"), 0.5f, 2e-5f) << "reverted by choosing it";
    EXPECT_EQ (attack->presetBox().getText(), "Snare Crack");
}

TEST_F (PresetBoxInRackTest, TheSizeBoxTicksTheSizeTheScreenHeldLessOfAndChoosingItAgainTakesItAgain)
{
    using RackSize = juce::Point<int>;
    if (!qb::test::pointer::available())
        GTEST_SKIP() << "needs the display's own pointer";
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    if (screen.getWidth() < 1320 || screen.getHeight() < 988)
        GTEST_SKIP() << "the display (" << screen.toString() << ") cannot show the Large window";
    editor->setTopLeftPosition (0, 0);
    auto& box = body().sizeBox;
    {
        // A panel takes all but 900 rows of the display.
        const qb::test::pointer::ScopedWorkArea panel (0, 0, screen.getWidth(), 900);
        choose (box, 3);
        EXPECT_EQ (editor->rackSize(), RackSize (1320, 900));
        EXPECT_EQ (box.getText(), "Large" + qb::rack::ui::kStatusSeparator + "fitted");
        EXPECT_EQ (box.getSelectedId(), 3) << "ticked in the menu";
    }

    // The panel is gone: the size chosen again from the menu is taken whole.
    choose (box, 3);
    EXPECT_EQ (editor->rackSize(), RackSize (1320, 988));
    EXPECT_EQ (box.getText(), "Large");
    EXPECT_EQ (prefs().sizePreset(), 2);
}
