// A menu a rack window opened goes, choosing nothing, as soon as the window stops being seen:
// hidden, its parent hidden, taken from its parent, taken from the desktop, deleted. The menu of
// another instance's window, open at the same time, stays. Two real windows on the desktop (a
// virtual display), each with its chain-preset menu open.

#include "tests/rack/editor/RackWindowFixture.h"
#include "tests/rack/editor/WindowManagerAtoms.h"

namespace
{
using RackV3Processor = qb::rack::RackV3Processor;
using RackV3Editor = qb::rack::ui::RackV3Editor;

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
        qb::test::pumpMessages (20); // a frame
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
