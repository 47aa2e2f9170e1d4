// The dialogs every editor shows through AlertDialogs: a question or message is made and drawn
// with its owner's look-and-feel (the studio glass, whose box draws the icon whole beside the
// title), and keeps working when its owner, with the look-and-feel it owns, goes while it shows.

#include "foundation/ui/AlertDialogs.h"
#include "foundation/ui/StudioGlassLookAndFeel.h"
#include "tests/foundation/ui/AlertDrawing.h"
#include "tests/foundation/ui/MouseEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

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
