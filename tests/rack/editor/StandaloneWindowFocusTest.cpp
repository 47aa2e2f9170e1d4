// In the Standalone a key acts only where a focus ring is drawn, in JUCE's own window around the
// rack too: its Options button and the muted-input bar's Settings… button draw no ring, so none
// of the window's own controls takes the keyboard focus. The real Standalone window of JUCE's
// (StandaloneFilterWindow, with its plug-in holder making the rack as the Standalone does) is
// shown on a virtual display; a mouse whose events JUCE dispatches itself (PeerMouse) clicks each
// kind's card, and Tab and Return are pressed there again and again: no menu and no window opens,
// and Tab brings the focus only to the rack or to a control of it that shows its focus. The walk
// finds the window's own controls in its component tree, never by a list.

#include "rack/editor/RackEditorBody.h"
#include "rack/editor/RackEditorCell.h"
#include "rack/editor/RackV3Editor.h"
#include "rack/engine/RackV3Processor.h"
#include "tests/foundation/ui/PeerMouse.h"
#include "tests/rack/editor/FocusChecks.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/TestSettings.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
// After the modules it needs.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <gtest/gtest.h>

namespace standalone_window_focus
{
namespace
{
using ModuleType = qb::rack::schema::ModuleType;

class StandaloneWindowFocus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (home.ok());
        if (!qb::test::hasDisplay())
            GTEST_SKIP() << "needs a display";
        window =
            std::make_unique<juce::StandaloneFilterWindow> ("QB Rozu", juce::Colours::black, nullptr, false);
        window->setVisible (true);
        window->toFront (true);
        qb::test::pumpMessages (100);
        ASSERT_NE (rack(), nullptr) << "the Standalone shows the rack";
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        qb::test::pumpMessages (50);
        window.reset();
        qb::test::pumpMessages (20);
    }

    qb::rack::RackV3Processor& processor()
    {
        return dynamic_cast<qb::rack::RackV3Processor&> (*window->getAudioProcessor());
    }

    qb::rack::ui::RackV3Editor* rack()
    {
        return dynamic_cast<qb::rack::ui::RackV3Editor*> (window->getAudioProcessor()->getActiveEditor());
    }

    /** The window's own components (outside the rack) that would take the keyboard focus. */
    std::vector<juce::String> focusableOutsideTheRack()
    {
        std::vector<juce::String> found;
        std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
        {
            if (&c == rack())
                return;
            if (&c != window.get() && c.getWantsKeyboardFocus())
                found.push_back (qb::test::describeComponent (&c));
            for (auto* child : c.getChildren())
                visit (*child);
        };
        visit (*window);
        return found;
    }

    /** Windows and menus open on the desktop. */
    static int openWindows()
    {
        return juce::Desktop::getInstance().getNumComponents() +
               juce::ModalComponentManager::getInstance()->getNumModalComponents();
    }

    /** Tab and Return, again and again, after a click on a card: they open no menu or window
        unless the focus was on a control of the rack that shows it, and Tab brings the focus only
        to the rack or into it. */
    void pressTabAndReturn (juce::Component& editor, juce::ComponentPeer& peer);

    qb::test::TemporaryHome home;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};

TEST_F (StandaloneWindowFocus, NoControlOfTheWindowAroundTheRackTakesTheKeyboardFocus)
{
    const auto found = focusableOutsideTheRack();
    juce::String text;
    for (const auto& f : found)
        text << "\n  " << f;
    EXPECT_TRUE (found.empty()) << "they draw no focus ring:" << text;
}

TEST_F (StandaloneWindowFocus, TabAndReturnAfterAClickOnEachCardOpenNothingAndActOnlyWhereTheFocusShows)
{
    auto* editor = rack();
    ASSERT_NE (editor, nullptr);
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    qb::test::PeerMouse mouse (*window);

    // Every kind: the factory chain with four more (eight cards, as many as the rack holds), then
    // with the ninth in place of one of them.
    const std::vector<std::vector<ModuleType>> rounds{
        {ModuleType::Gate, ModuleType::Delay, ModuleType::DeEss, ModuleType::Attack}, {ModuleType::Image}};
    for (const auto& kinds : rounds)
    {
        if (kinds.size() == 1)
        {
            ASSERT_TRUE (processor().removeModule ({ModuleType::Gate, 1}));
        }
        for (auto kind : kinds)
            ASSERT_TRUE (processor().addModule (kind));
        qb::test::pumpMessages (200);

        for (size_t i = 0; i < editor->body().cells.size(); ++i)
        {
            auto& card = *editor->body().cells[i];
            SCOPED_TRACE (card.titleText());
            editor->body().stripViewport.setViewPosition (card.getX(), 0);
            qb::test::pumpMessages (20);
            mouse.pause();
            // On the card's face below its title row, away from its controls.
            mouse.click (card, juce::ModifierKeys::leftButtonModifier,
                         juce::Point<float> (6.0f, (float) card.getHeight() - 6.0f));
            qb::test::pumpMessages (60);
            pressTabAndReturn (*editor, *peer);
        }
    }
}

void StandaloneWindowFocus::pressTabAndReturn (juce::Component& editor, juce::ComponentPeer& peer)
{
    const juce::KeyPress tab (juce::KeyPress::tabKey), enter (juce::KeyPress::returnKey);
    const int before = openWindows();
    for (const auto& key : {tab, enter, tab, tab, enter, tab, tab, tab, enter})
    {
        auto* focusedBefore = juce::Component::getCurrentlyFocusedComponent();
        // A control that shows its focus, or one of a panel that draws the ring around it (that
        // the ring is drawn as Tab brings the focus: FocusWalkTest).
        const bool mayAct = focusedBefore != nullptr && editor.isParentOf (focusedBefore) &&
                            (qb::test::showsItsFocus (*focusedBefore) ||
                             qb::test::ringPanelAround (*focusedBefore) != nullptr);
        peer.handleKeyPress (key);
        qb::test::pumpMessages (30);
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_TRUE (focused == nullptr || focused == window.get() || focused == &editor ||
                     editor.isParentOf (focused))
            << key.getTextDescription() << " brings the focus to " << qb::test::describeComponent (focused);
        if (!mayAct)
        {
            EXPECT_EQ (openWindows(), before)
                << key.getTextDescription() << " on " << qb::test::describeComponent (focusedBefore)
                << " opens a window or a menu";
        }
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        qb::test::pumpMessages (20);
    }
}

} // namespace
} // namespace standalone_window_focus
