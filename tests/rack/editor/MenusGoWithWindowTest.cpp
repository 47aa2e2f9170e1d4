// A menu a rack window opened goes, choosing nothing, as soon as the window stops being seen:
// hidden, its parent hidden, taken from its parent, taken from the desktop, deleted. The menu of
// another instance's window, open at the same time, stays. Two real windows on the desktop (a
// virtual display), each with its chain-preset menu open.

#include "tests/host/RealPointer.h"
#include "tests/rack/editor/ExposeEvents.h"
#include "tests/rack/editor/RackWindowFixture.h"
#include "tests/rack/editor/WindowManagerAtoms.h"

#include "foundation/ui/DropDownBox.h"
#include "modules/eq/ui/AnalyzerView.h"
#include "modules/eq/ui/QuillbrookEqEditor.h"

namespace
{
using RackV3Processor = qb::rack::RackV3Processor;
using RackV3Editor = qb::rack::ui::RackV3Editor;

/** Runs the message loop through two ticks of a clock at the menu watch's rate: a frame of the
    watch, however long a loaded machine takes to give it one. */
void pumpAFrame()
{
    struct Ticks final : juce::Timer
    {
        int count = 0;
        void timerCallback() override { ++count; }
    } ticks;
    ticks.startTimerHz (60);
    qb::test::pumpUntil ([&ticks] { return ticks.count >= 2; }, 5000);
}

/** The menus on screen now (JUCE's menu windows are desktop windows named "menu"). */
std::vector<juce::Component*> menusOnScreen()
{
    std::vector<juce::Component*> menus;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isVisible())
            menus.push_back (c);
    return menus;
}

/** The menu on screen that opened below `window`'s chain name, if one did. */
juce::Component* menuOf (RackV3Editor& window)
{
    const auto name = window.body().chainName.getScreenBounds();
    for (auto* menu : menusOnScreen())
        if (std::abs (menu->getScreenX() - name.getX()) < 60)
            return menu;
    return nullptr;
}

struct Instance
{
    std::unique_ptr<RackV3Processor> processor = std::make_unique<RackV3Processor>();
    juce::Component holder; // the host's window around the editor
    std::unique_ptr<RackV3Editor> editor;

    explicit Instance (int x)
    {
        editor = std::make_unique<RackV3Editor> (*processor);
        editor->setSize (820, 748);
        holder.setBounds (x, 0, 820, 748);
        holder.addAndMakeVisible (*editor);
        holder.addToDesktop (0);
        holder.setVisible (true);
    }

    ~Instance()
    {
        editor.reset();
        holder.removeFromDesktop();
    }

    std::vector<float> values() const
    {
        std::vector<float> v;
        for (auto* p : processor->getParameters())
            v.push_back (p->getValue());
        return v;
    }

    void openChainMenu() { editor->body().chainName.onClick(); }
};

class MenusGoWithWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (home.ok());
        if (!qb::test::hasDisplay())
            GTEST_SKIP() << "needs a display";
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        qb::test::pumpUntil ([] { return menusOnScreen().empty(); }, 2000);
    }

    qb::test::TemporaryHome home;
};
} // namespace

TEST_F (MenusGoWithWindow, AMenuGoesAtOnceWithTheWindowThatOpenedItAndTheOtherWindowsMenuStays)
{
    struct Case
    {
        const char* what;
        std::function<void (Instance&)> go;
    };
    const Case cases[] = {
        {"the window hidden", [] (Instance& i) { i.editor->setVisible (false); }},
        {"the host's window around it hidden", [] (Instance& i) { i.holder.setVisible (false); }},
        {"the window taken from its parent",
         [] (Instance& i) { i.holder.removeChildComponent (i.editor.get()); }},
        {"the host's window taken from the desktop", [] (Instance& i) { i.holder.removeFromDesktop(); }},
        {"the window deleted", [] (Instance& i) { i.editor.reset(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Instance a (0), b (840);
        qb::test::pumpMessages (200);
        const auto aValues = a.values();
        const auto aChain = a.processor->liveOrder();

        // JUCE closes a menu while no window of the program has the keyboard focus.
        b.holder.setWantsKeyboardFocus (true);
        b.holder.grabKeyboardFocus();
        a.openChainMenu();
        b.openChainMenu();
        qb::test::pumpMessages (100);
        ASSERT_NE (menuOf (*a.editor), nullptr) << "the first window's chain-preset menu did not open";
        ASSERT_NE (menuOf (*b.editor), nullptr) << "the second window's chain-preset menu did not open";
        const juce::Component::SafePointer<juce::Component> aMenu (menuOf (*a.editor));
        const juce::Component::SafePointer<juce::Component> bMenu (menuOf (*b.editor));

        c.go (a);
        pumpAFrame();
        EXPECT_TRUE (aMenu == nullptr || !aMenu->isVisible()) << "the menu outlived its window's going";
        qb::test::pumpMessages (200);
        EXPECT_TRUE (aMenu == nullptr || !aMenu->isVisible()) << "the menu came back";
        EXPECT_TRUE (bMenu != nullptr && bMenu->isVisible()) << "the other window's menu went too";
        EXPECT_EQ (menusOnScreen().size(), 1u);
        EXPECT_EQ (a.values(), aValues) << "a value or a chain preset reached the window that went";
        EXPECT_EQ (a.processor->liveOrder(), aChain) << "a chain preset reached the window that went";

        juce::PopupMenu::dismissAllActiveMenus();
        qb::test::pumpUntil ([] { return menusOnScreen().empty(); }, 2000);
    }
}

TEST_F (MenusGoWithWindow, AMenuGoesInAnswerToTheDisplaysNoticeThatTheHostUnmappedItsWindow)
{
    // A host hides a closed plug-in window by unmapping its own window around the plug-in's and
    // keeps the editor: JUCE still takes the window as showing, and only the display's notice
    // says otherwise. The menu goes in answer to that notice: once JUCE has heard what the
    // display said and delivered what that queued, with no frame of any clock let pass.
    if (!qb::test::pointer::available())
        GTEST_SKIP() << "needs a display with XTEST";
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        Instance a (0), b (840);
        qb::test::pumpMessages (200);
        const auto aValues = a.values();
        b.holder.setWantsKeyboardFocus (true);
        b.holder.grabKeyboardFocus();
        a.openChainMenu();
        b.openChainMenu();
        qb::test::pumpMessages (100);
        const juce::Component::SafePointer<juce::Component> aMenu (menuOf (*a.editor));
        const juce::Component::SafePointer<juce::Component> bMenu (menuOf (*b.editor));
        ASSERT_NE (aMenu, nullptr) << "the first window's chain-preset menu did not open";
        ASSERT_NE (bMenu, nullptr) << "the second window's chain-preset menu did not open";

        // The other program's request, carried out by the display when this returns.
        qb::test::pointer::setMapped (
            (unsigned long) (juce::pointer_sized_uint) a.holder.getPeer()->getNativeHandle(), false);
        qb::test::hearJuceDisplay();
        for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
        EXPECT_FALSE (a.editor->isSeen()) << "the window heard the notice";
        EXPECT_TRUE (aMenu == nullptr || !aMenu->isVisible()) << "the menu outlived the notice";
        EXPECT_TRUE (bMenu != nullptr && bMenu->isVisible()) << "the other window's menu went too";
        qb::test::pumpMessages (100);
        EXPECT_EQ (a.values(), aValues) << "a value or a chain preset reached the hidden window";

        juce::PopupMenu::dismissAllActiveMenus();
        qb::test::pumpUntil ([] { return menusOnScreen().empty(); }, 2000);
    }
}

namespace
{
/** Every combo box below `root`, shown or not. */
void collectDropDowns (juce::Component& root, std::vector<juce::ComboBox*>& found)
{
    for (auto* child : root.getChildren())
    {
        if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            found.push_back (box);
        collectDropDowns (*child, found);
    }
}

/** The rack window, each kind's editor focused in it in turn, beside another instance's window
    whose chain-preset menu is open. */
class DropDownsGoWithWindow : public qb::test::DisplayedRackWindowTest
{
};
} // namespace

TEST_F (DropDownsGoWithWindow, EveryDropDownGoesWithItsHiddenWindowAndItsAnswerClosesNoOtherWindowsMenu)
{
    static_assert (std::size (kEveryKind) == static_cast<size_t> (qb::rack::schema::kTypeCount),
                   "every kind of module is walked");

    Instance other (900);
    // JUCE closes a menu while no window of the program has the keyboard focus.
    other.holder.setWantsKeyboardFocus (true);
    other.holder.grabKeyboardFocus();
    const auto otherMenuOpen = [&] (juce::Component* menu)
    { return menu != nullptr && menu->isVisible() && menu->isCurrentlyModal (false); };

    std::vector<juce::String> faults;
    int walked = 0;
    for (const auto kind : kEveryKind)
    {
        SCOPED_TRACE (static_cast<int> (kind));
        const auto id = openFocused (kind);
        // The drop-downs that show only with a band chosen and with the analyser's settings open.
        if (auto* eq = dynamic_cast<qb::ui::QuillbrookEqEditor*> (body().editorFor (id)))
        {
            eq->getCurveView().cycleSelectedBand (1);
            std::function<void (juce::Component&)> openSettings = [&] (juce::Component& c)
            {
                if (auto* analyzer = dynamic_cast<qb::ui::AnalyzerView*> (&c))
                    analyzer->setSettingsPopoverVisible (true);
                for (auto* child : c.getChildren())
                    openSettings (*child);
            };
            openSettings (*eq);
            qb::test::pumpMessages (20);
        }

        std::vector<juce::ComboBox*> boxes;
        collectDropDowns (*editor, boxes);
        for (auto* box : boxes)
        {
            const auto what = "kind " + juce::String (static_cast<int> (kind)) + ", the box reading \"" +
                              box->getText() + "\" (" + box->getTitle() + ")";
            // Every one, shown or not (a settings panel's, a drawer's), opens through the rack's
            // menu launcher.
            if (dynamic_cast<qb::ui::DropDownBox*> (box) == nullptr)
                faults.push_back (what + " opens its list past the rack's menu launcher");
            if (!box->isShowing() || !box->isEnabled())
                continue;
            ++walked;

            other.openChainMenu();
            qb::test::pumpMessages (40);
            const juce::Component::SafePointer<juce::Component> otherMenu (menuOf (*other.editor));
            if (!otherMenuOpen (otherMenu))
            {
                faults.push_back (what + ": the other window's chain-preset menu did not open beside it");
                closeEveryMenu();
                continue;
            }

            // Its list answers with nothing, as Escape or a click beside it does.
            box->showPopup();
            qb::test::pumpMessages (40);
            auto* list = juce::Component::getCurrentlyModalComponent();
            if (list == nullptr || list == otherMenu.getComponent())
            {
                faults.push_back (what + " opened no list");
                closeEveryMenu();
                continue;
            }
            list->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
            qb::test::pumpMessages (40);
            if (!otherMenuOpen (otherMenu))
                faults.push_back (what + ": its list answering closed another window's menu");

            // Open again, its window hidden: it goes at once, choosing nothing.
            const auto selected = box->getSelectedId();
            box->showPopup();
            qb::test::pumpMessages (40);
            const juce::Component::SafePointer<juce::Component> again (
                juce::Component::getCurrentlyModalComponent());
            editor->setVisible (false);
            pumpAFrame();
            if (again != nullptr && again.getComponent() != otherMenu.getComponent() && again->isVisible())
                faults.push_back (what + ": its list stayed open over the hidden window");
            if (!otherMenuOpen (otherMenu))
                faults.push_back (what + ": its window hidden closed another window's menu");
            if (box->getSelectedId() != selected)
                faults.push_back (what + ": its list chose for the hidden window");
            // Shown again, the window brings its editors back once the display says it is
            // mapped (WindowSeen), not as JUCE is asked to show it.
            editor->setVisible (true);
            if (!qb::test::pumpUntil ([&] { return editor->isSeen(); }, 2000))
                faults.push_back (what + ": its window shown again was never seen");
            tick();
            closeEveryMenu();
        }
    }
    // The EQ's band type and placement and its four analyser settings, Comp's and Limit's style
    // and quality, De-Ess's theme, the chain presets of Attack and Color, the size box.
    EXPECT_GE (walked, 16) << "the walk found " << walked << " drop-downs";

    juce::String text;
    for (size_t i = 0; i < faults.size() && i < 25; ++i)
        text << "\n  " << faults[i];
    EXPECT_TRUE (faults.empty()) << faults.size() << " faults, the first:" << text;
}
