// A click that closes a popup menu does only that, wherever in the rack window it lands: on a
// plot, a knob, a button, a card or the window's own controls. A real rack window on the desktop
// (a virtual display) shows each kind's editor in turn; a menu is open, the window in front as the
// click that opened it leaves it, while a mouse whose events JUCE dispatches itself (PeerMouse)
// moves to the centre of each component it can reach and clicks there, one after the other, the
// message loop running between press and release as under a real mouse. After
// each click the menu is closed, no other has opened, and no host parameter (a module's preset
// is its parameters) nor the chain has changed. The components are found in the window's tree,
// never listed: one added later is clicked too.

#include "tests/foundation/ui/PeerMouse.h"
#include "tests/rack/editor/RackWindowFixture.h"
#include "tests/rack/editor/WindowManagerAtoms.h"
#include "tests/support/TestSettings.h"

#include <set>

namespace
{
using ModuleType = qb::rack::schema::ModuleType;

juce::String describe (const juce::Component& c)
{
    juce::String text = typeid (c).name();
    if (c.getName().isNotEmpty())
        text << " \"" << c.getName() << "\"";
    if (auto* parent = c.getParentComponent())
        text << " in " << typeid (*parent).name();
    return text;
}

class MenuDismissalInRack : public qb::test::DisplayedRackWindowTest
{
protected:
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        qb::test::pumpUntil ([] { return !aModalIsOpen(); }, 2000);
        DisplayedRackWindowTest::TearDown();
    }

    /** Every host parameter's value and the chain. */
    std::pair<std::vector<float>, std::vector<Identity>> state()
    {
        std::vector<float> values;
        for (auto* p : processor->getParameters())
            values.push_back (p->getValue());
        return {values, processor->liveOrder()};
    }

    /** Clicks the centre of every component below `root` that a click there reaches, each with a
        menu open first; adds a line to `faults` for each click that did more than close it. */
    void clickEverythingBelow (juce::Component& root, std::vector<juce::String>& faults)
    {
        std::vector<juce::Component::SafePointer<juce::Component>> found;
        std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
        {
            if (!c.isShowing() || c.getWidth() <= 0 || c.getHeight() <= 0)
                return;
            found.emplace_back (&c);
            for (auto* child : c.getChildren())
                collect (*child);
        };
        collect (root);

        qb::test::PeerMouse mouse (*editor);
        std::set<juce::Component*> clicked;
        for (auto& target : found)
        {
            if (target == nullptr || !target->isShowing())
                continue;
            const auto centre = editor->getLocalPoint (target, target->getLocalBounds().getCentre());
            auto* reached = editor->getComponentAt (centre);
            if (reached == nullptr || !clicked.insert (reached).second ||
                !(reached == target || target->isParentOf (reached)))
                continue;

            // The pointer goes to the spot, then presses there with the menu still open.
            const auto what = describe (*reached);
            std::pair<std::vector<float>, std::vector<Identity>> before;
            const auto beforeEach = [&]
            {
                // What the last click set going (a value applied once its message arrives, a
                // view's refresh) lands before this click's "before", not after it.
                qb::test::pumpMessages (30);
                tick();
                menuResults.clear();
                before = state();
            };
            if (!openMenuAndGoTo (mouse, *editor, centre.toFloat(), beforeEach,
                                  [this] (int result) { menuResults.push_back (result); }))
            {
                faults.push_back ("no menu stayed open until a click on " + what);
                closeEveryMenu();
                continue;
            }
            mouse.press (*editor, qb::test::kLeft, centre.toFloat());
            dispatchPending();
            mouse.release();
            dispatchPending();
            tick();

            if (menuResults != std::vector<int>{0})
                faults.push_back ("the menu was not closed by a click on " + what);
            if (aModalIsOpen())
                faults.push_back ("a click on " + what + " opened something while it closed the menu");
            if (state() != before)
                faults.push_back ("a click on " + what + " changed the rack while it closed the menu");

            closeEveryMenu();
        }
        EXPECT_GT (clicked.size(), 3u) << "the walk found the components";
    }

    std::vector<int> menuResults;
};
} // namespace

TEST_F (MenuDismissalInRack, AClickThatClosesAMenuDoesNothingElseAnywhereInTheWindow)
{
    static_assert (std::size (kEveryKind) == static_cast<size_t> (qb::rack::schema::kTypeCount),
                   "every kind of module is walked");

    std::vector<juce::String> faults;
    for (const auto kind : kEveryKind)
    {
        SCOPED_TRACE (static_cast<int> (kind));
        const auto id = openFocused (kind);
        auto* moduleEditor = body().editorFor (id);
        ASSERT_NE (moduleEditor, nullptr);
        ASSERT_TRUE (moduleEditor->isShowing());
        clickEverythingBelow (*moduleEditor, faults);
        // The window's own controls and the cards, once.
        if (kind == kEveryKind[0])
            clickEverythingBelow (*editor, faults);
    }

    juce::String text;
    for (size_t i = 0; i < faults.size() && i < 25; ++i)
        text << "\n  " << faults[i];
    EXPECT_TRUE (faults.empty()) << faults.size() << " faults, the first:" << text;
}
