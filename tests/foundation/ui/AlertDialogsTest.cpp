// The dialogs every editor shows through AlertDialogs: a question or message is made and drawn
// with its owner's look-and-feel (the studio glass, whose box draws the icon whole beside the
// title), and keeps working when its owner, with the look-and-feel it owns, goes while it shows.

#include "foundation/ui/AlertDialogs.h"
#include "foundation/ui/StudioGlassLookAndFeel.h"
#include "tests/foundation/ui/AlertDrawing.h"
#include "tests/foundation/ui/MouseEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace
{
/** An editor's panel that owns its look-and-feel, as the module editors do. */
struct Owner final : juce::Component
{
    Owner()
    {
        setLookAndFeel (&glass);
        setBounds (0, 0, 600, 400);
    }
    ~Owner() override { setLookAndFeel (nullptr); }

    qb::ui::Theme theme = qb::ui::Theme::forId (qb::ui::kDefaultTheme);
    qb::ui::StudioGlassLookAndFeel glass{theme};
};

/** The button of `window` that reads `text`, or null. */
juce::Button* buttonOf (juce::Component& window, const juce::String& text)
{
    for (auto* child : window.getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == text)
            return b;
    return nullptr;
}

juce::AlertWindow* openAlert()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}
} // namespace

TEST (AlertDialogs, AQuestionDrawsInItsOwnersLookAndStillAnswersOnceTheOwnerHasGone)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    for (const bool ownerGoesFirst : {false, true})
    {
        SCOPED_TRACE (ownerGoesFirst ? "the owner deleted while the question shows" : "the owner stays");
        auto owner = std::make_unique<Owner>();
        std::optional<int> answer;
        qb::ui::AlertDialogs::showOkCancel (juce::MessageBoxIconType::QuestionIcon, "Replace preset?",
                                            "A preset of that name already exists.", "Replace", "Cancel",
                                            owner.get(), [&answer] (int a) { answer = a; });
        auto* alert = openAlert();
        ASSERT_NE (alert, nullptr);
        // The owner's look, in a look-and-feel of the window's own: the owner's may go first.
        EXPECT_NE (dynamic_cast<qb::ui::StudioGlassLookAndFeel*> (&alert->getLookAndFeel()), nullptr);
        EXPECT_NE (&alert->getLookAndFeel(), &owner->glass);
        EXPECT_EQ (qb::test::alertIconFault (*alert), "");

        if (ownerGoesFirst)
        {
            // JUCE asserts (in a debug build) should a look-and-feel go while a window draws
            // with it; the window is drawn once more, still whole.
            owner.reset();
            EXPECT_EQ (qb::test::alertIconFault (*alert), "");
        }
        auto* replace = buttonOf (*alert, "Replace");
        ASSERT_NE (replace, nullptr);
        replace->triggerClick();
        qb::test::pumpMessages (40);
        EXPECT_EQ (openAlert(), nullptr);
        EXPECT_EQ (answer, std::optional<int> (1));
    }
}

namespace
{
/** The texts of `window`'s buttons, left to right. */
std::vector<juce::String> labelsOf (juce::AlertWindow& window)
{
    std::vector<juce::Button*> buttons;
    for (auto* child : window.getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (child))
            buttons.push_back (b);
    std::sort (buttons.begin(), buttons.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });
    std::vector<juce::String> labels;
    for (auto* b : buttons)
        labels.push_back (b->getButtonText());
    return labels;
}

/** What the window's default is: the button Return presses, by its text (empty for none). */
juce::String returnButtonText (const juce::AlertWindow& window)
{
    const auto* b = qb::ui::AlertDialogs::returnButton (window);
    return b != nullptr ? b->getButtonText() : juce::String();
}
} // namespace

TEST (AlertDialogs, EveryDialogDrawsTheButtonReturnPressesAsItsDefaultAndAFileQuestionKeepsTheFileOnReturn)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    // Each way a dialog is shown, on an owner on the desktop (so keys go through the dialog's own
    // window, to whatever holds the focus): the button drawn as the default is the one Return
    // presses, and a question that replaces or deletes a file stands Cancel | action with Cancel
    // the default.
    struct Row
    {
        const char* what;
        std::function<void (juce::Component*, std::function<void (int)>)> show;
        std::vector<juce::String> labels;
        juce::String returnPresses;
        int answer;
    };
    const Row rows[] = {
        {"a message",
         [] (juce::Component* owner, std::function<void (int)> done)
         {
             qb::ui::AlertDialogs::showMessage (juce::MessageBoxIconType::WarningIcon, "Delay presets",
                                                "Could not read this preset.", "OK", owner, std::move (done));
         },
         {"OK"},
         "OK",
         0},
        {"a question that loses nothing",
         [] (juce::Component* owner, std::function<void (int)> done)
         {
             qb::ui::AlertDialogs::showOkCancel (juce::MessageBoxIconType::QuestionIcon, "Apply?",
                                                 "Apply the change?", "Apply", "Cancel", owner,
                                                 std::move (done));
         },
         {"Apply", "Cancel"},
         "Apply",
         1},
        {"a question that replaces a file",
         [] (juce::Component* owner, std::function<void (int)> done)
         {
             qb::ui::AlertDialogs::showFileQuestion (
                 juce::MessageBoxIconType::QuestionIcon, "Replace preset?",
                 "A preset of that name already exists.", "Replace", owner, std::move (done));
         },
         {"Cancel", "Replace"},
         "Cancel",
         qb::ui::AlertDialogs::kCancelled},
        {"a question that deletes a file",
         [] (juce::Component* owner, std::function<void (int)> done)
         {
             qb::ui::AlertDialogs::showFileQuestion (juce::MessageBoxIconType::QuestionIcon, "Delete preset",
                                                     "Delete it?", "Delete", owner, std::move (done));
         },
         {"Cancel", "Delete"},
         "Cancel",
         qb::ui::AlertDialogs::kCancelled},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Owner owner;
        owner.addToDesktop (0);
        owner.setVisible (true);
        std::optional<int> answer;
        row.show (&owner, [&answer] (int a) { answer = a; });
        auto* alert = openAlert();
        ASSERT_NE (alert, nullptr);
        qb::test::pumpMessages (40);
        EXPECT_EQ (labelsOf (*alert), row.labels);
        EXPECT_EQ (returnButtonText (*alert), row.returnPresses);
        EXPECT_EQ (qb::test::buttonsDrawnAsDefault (*alert), std::vector<juce::String>{row.returnPresses});
        ASSERT_TRUE (qb::test::typeIntoWindow (*alert, {}, {juce::KeyPress::returnKey}));
        EXPECT_TRUE (qb::test::pumpUntil ([&] { return answer.has_value(); }));
        EXPECT_EQ (answer, std::optional<int> (row.answer));
        EXPECT_TRUE (qb::test::pumpUntil ([] { return openAlert() == nullptr; }));
    }
}

TEST (AlertDialogs, TheDefaultDrawnFollowsTheKeyboardFocusAsReturnDoes)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    // The focus moved onto the action (Tab, or a click that leaves it there): Return then presses
    // the action, and the default is drawn there, not on Cancel.
    Owner owner;
    owner.addToDesktop (0);
    owner.setVisible (true);
    std::optional<int> answer;
    qb::ui::AlertDialogs::showFileQuestion (juce::MessageBoxIconType::QuestionIcon, "Replace preset?",
                                            "A preset of that name already exists.", "Replace", &owner,
                                            [&answer] (int a) { answer = a; });
    auto* alert = openAlert();
    ASSERT_NE (alert, nullptr);
    qb::test::pumpMessages (40);
    auto* replace = buttonOf (*alert, "Replace");
    ASSERT_NE (replace, nullptr);
    replace->grabKeyboardFocus();
    ASSERT_TRUE (qb::test::pumpUntil ([replace] { return replace->hasKeyboardFocus (false); }));
    EXPECT_EQ (returnButtonText (*alert), "Replace");
    EXPECT_EQ (qb::test::buttonsDrawnAsDefault (*alert), std::vector<juce::String>{"Replace"});
    ASSERT_TRUE (qb::test::typeIntoWindow (*alert, {}, {juce::KeyPress::returnKey}));
    EXPECT_TRUE (qb::test::pumpUntil ([&] { return answer.has_value(); }));
    EXPECT_EQ (answer, std::optional<int> (qb::ui::AlertDialogs::kConfirmed));
    EXPECT_TRUE (qb::test::pumpUntil ([] { return openAlert() == nullptr; }));
}
