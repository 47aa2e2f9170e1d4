// The product's chain preset presenters on a display, owned by a real rack window's chain name
// button: the menu drops from it with its look; the name dialog, confirmation and notification
// are asynchronous alert windows with the texts and keys users see. Windows are found as the
// current modal component, answered with keys, clicks or exitModalState, and the messages
// pumped. A dialog that outlives the window still answers, in the default look.

#include "foundation/ui/AlertDialogs.h"
#include "rack/presets/ChainPresetStore.h"
#include "rack/presets/ui/ChainPresetController.h"
#include "tests/foundation/ui/AlertDrawing.h"
#include "tests/rack/presets/ui/ChainPresetTestSupport.h"
#include "tests/rack/presets/ui/ChainPresetWindowFixture.h"

namespace
{
using qb::rack::ui::ChainPresetController;

class ChainPresetPresentersTest : public qb::test::ChainPresetWindowTest
{
protected:
    void SetUp() override
    {
        ChainPresetWindowTest::SetUp();
        if (IsSkipped())
            return;
        openOnDesktop();
        presenters = ChainPresetController::defaultPresenters (body().chainName);
    }

    static juce::AlertWindow* alert()
    {
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }

    /** The window's buttons, left to right. */
    static std::vector<juce::TextButton*> buttonsOf (juce::AlertWindow& window)
    {
        std::vector<juce::TextButton*> buttons;
        for (auto* child : window.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child))
                buttons.push_back (b);
        std::sort (buttons.begin(), buttons.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });
        return buttons;
    }

    static std::vector<juce::String> labelsOf (juce::AlertWindow& window)
    {
        std::vector<juce::String> labels;
        for (auto* b : buttonsOf (window))
            labels.push_back (b->getButtonText());
        return labels;
    }

    /** Opens the name dialog for `dialog`, its answers going to `names`: the dialog's window, or
        nullptr when none opened. */
    juce::AlertWindow* openNameDialog (const ChainPresetController::NameDialog& dialog)
    {
        presenters.nameDialog (dialog,
                               [this] (std::optional<juce::String> typed) { names.push_back (typed); });
        return alert();
    }

    static void press (juce::AlertWindow& window, int keyCode)
    {
        static_cast<juce::Component&> (window).keyPressed (juce::KeyPress (keyCode));
        qb::test::pumpMessages (40);
    }

    ChainPresetController::Presenters presenters;
    /** What the name dialogs openNameDialog opened answered, in order. */
    std::vector<std::optional<juce::String>> names;
};

TEST_F (ChainPresetPresentersTest, TheMenuDropsFromTheOwnerInItsLookAndIsNotShownOnceTheOwnerIsGone)
{
    std::vector<int> answers;
    juce::PopupMenu menu;
    menu.addItem (1, "Save as...");
    presenters.menu (menu, [&] (int id) { answers.push_back (id); });
    auto* window = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (window, nullptr);
    EXPECT_GE (window->getWidth(), 220);
    EXPECT_GE (window->getScreenY(), body().chainName.getScreenBounds().getBottom()) << "below the name";
    EXPECT_EQ (&window->getLookAndFeel(), &body().lookAndFeel);
    juce::PopupMenu::dismissAllActiveMenus();
    qb::test::pumpUntil ([&] { return !answers.empty(); });
    EXPECT_EQ (answers, std::vector<int>{0}) << "dismissed";

    // The chain row's name button opens the real controller's menu the same way.
    body().chainName.onClick();
    ASSERT_NE (juce::Component::getCurrentlyModalComponent(), nullptr);
    juce::PopupMenu::dismissAllActiveMenus();
    qb::test::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });

    auto owner = std::make_unique<juce::Component>();
    auto orphaned = ChainPresetController::defaultPresenters (*owner);
    owner.reset();
    const int before = juce::Desktop::getInstance().getNumComponents();
    orphaned.menu (menu, [&] (int id) { answers.push_back (id); });
    qb::test::pumpUntil ([&] { return answers.size() == 1; });
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), before);
    EXPECT_EQ (answers.size(), 1u) << "never answered";
}

TEST_F (ChainPresetPresentersTest, TheNameDialogSavesTheUntrimmedTextOnReturnAndCancelsOnEscape)
{
    struct Row
    {
        const char* what;
        ChainPresetController::NameDialog dialog;
        int key;
        std::optional<juce::String> expected;
        juce::String description;
    };
    const Row rows[]{
        {"return",
         {"  Vocal bus ", ""},
         juce::KeyPress::returnKey,
         juce::String ("  Vocal bus "),
         "Save chain. Choose a name for this chain."},
        {"escape",
         {"Drums", "Enter a preset name."},
         juce::KeyPress::escapeKey,
         std::nullopt,
         "Save chain. Enter a preset name."},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        names.clear();
        auto* window = openNameDialog (row.dialog);
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getName(), "Save chain");
        EXPECT_EQ (window->getDescription(), row.description);
        ASSERT_NE (window->getTextEditor ("name"), nullptr);
        EXPECT_EQ (window->getTextEditorContents ("name"), row.dialog.initialName);
        EXPECT_EQ (labelsOf (*window), (std::vector<juce::String>{"Save", "Cancel"}));
        EXPECT_EQ (&window->getLookAndFeel(), &body().lookAndFeel);
        EXPECT_EQ (qb::test::buttonsDrawnAsDefault (*window), std::vector<juce::String>{"Save"})
            << "Return saves: Save is drawn as the default";
        press (*window, row.key);
        ASSERT_EQ (names.size(), 1u);
        EXPECT_EQ (names[0], row.expected);
        EXPECT_EQ (alert(), nullptr) << "closed";
    }
}

TEST_F (ChainPresetPresentersTest, TheNameDialogTakesTheTypingInItsFieldAndReturnSavesWhatWasTyped)
{
    auto* window = openNameDialog ({"Drums", ""});
    ASSERT_NE (window, nullptr);
    auto* field = window->getTextEditor ("name");
    ASSERT_NE (field, nullptr);
    // A person types once the window is up and its queued messages are delivered (among them the
    // field's own notice of its pre-filled text: typing before it would be undone by it), however
    // long a loaded machine takes to map the window; nothing is clicked.
    qb::test::pumpMessages (40);
    EXPECT_TRUE (qb::test::pumpUntil ([field] { return field->hasKeyboardFocus (false); }))
        << "the field has the focus once the dialog is up";
    EXPECT_EQ (window->createKeyboardFocusTraverser()->getDefaultComponent (window), field)
        << "focus a window manager hands the dialog later lands in the field too";

    // Typed over the pre-filled (selected) name, then Return, through the dialog's own window.
    ASSERT_TRUE (qb::test::typeIntoWindow (*window, "Bus 2"));
    EXPECT_EQ (field->getText(), "Bus 2");
    ASSERT_TRUE (qb::test::typeIntoWindow (*window, {}, {juce::KeyPress::returnKey}));
    qb::test::pumpUntil ([&] { return !names.empty(); });
    ASSERT_EQ (names.size(), 1u);
    EXPECT_EQ (names[0], juce::String ("Bus 2"));
    EXPECT_EQ (alert(), nullptr) << "closed";
}

TEST_F (ChainPresetPresentersTest, TabAndEscapeAtOnceAfterSaveAsCloseTheNameDialog)
{
    // Save as…, then at once Tab (to a button) and Escape, through the dialog's own window: the
    // dialog closes, nothing saved. The keys typed for the name before it had the focus are kept
    // only until then; Escape is the dialog's.
    auto* window = openNameDialog ({"Drums", ""});
    ASSERT_NE (window, nullptr);
    auto* field = window->getTextEditor ("name");
    ASSERT_TRUE (qb::test::pumpUntil ([field] { return field->hasKeyboardFocus (false); }));
    ASSERT_TRUE (qb::test::typeIntoWindow (*window, {}, {juce::KeyPress::tabKey, juce::KeyPress::escapeKey}));
    qb::test::pumpUntil ([&] { return !names.empty(); }, 2000);
    EXPECT_EQ (names, std::vector<std::optional<juce::String>>{std::nullopt});
    EXPECT_EQ (alert(), nullptr) << "closed";
}

TEST_F (ChainPresetPresentersTest, AConfirmationIsOnlyGivenByItsOwnButtonNeverByAKey)
{
    // Both questions that replace or delete a file: Cancel | action, Cancel drawn as the default.
    const ChainPresetController::Confirmation questions[] = {
        {"Delete user preset", "Delete \"Drums\"?", "Delete", true},
        {"Replace user preset", "Replace \"Drums\"?", "Replace", true},
    };
    for (const auto& question : questions)
    {
        SCOPED_TRACE (question.title);
        for (const int key : {juce::KeyPress::returnKey, juce::KeyPress::escapeKey})
        {
            std::vector<bool> answers;
            presenters.confirmation (question, [&] (bool yes) { answers.push_back (yes); });
            auto* window = alert();
            ASSERT_NE (window, nullptr);
            EXPECT_EQ (window->getDescription(), question.title + ". " + question.message);
            EXPECT_EQ (labelsOf (*window), (std::vector<juce::String>{"Cancel", question.confirmLabel}));
            EXPECT_EQ (qb::test::buttonsDrawnAsDefault (*window), std::vector<juce::String>{"Cancel"});
            press (*window, key);
            EXPECT_EQ (answers, std::vector<bool>{false});
        }

        std::vector<bool> answers;
        presenters.confirmation (question, [&] (bool yes) { answers.push_back (yes); });
        ASSERT_NE (alert(), nullptr);
        buttonsOf (*alert()).back()->triggerClick();
        qb::test::pumpUntil ([&] { return !answers.empty(); });
        EXPECT_EQ (answers, std::vector<bool>{true});
    }
}

TEST_F (ChainPresetPresentersTest, ReturnInTheReplaceAndDeleteQuestionsKeepsTheSavedChain)
{
    // The rack's own controller, store and dialogs on a saved user preset; only the menu is
    // answered by the test, with the entry a person picks. Return goes through each dialog's own
    // window, to whatever holds the keyboard focus there.
    auto& rack = *processor;
    qb::test::saveUserPreset (rack, "Drums");
    const auto file = qb::test::userChainPresetFolder().getChildFile ("Drums.qbrackpreset");
    ASSERT_TRUE (file.existsAsFile());
    const auto saved = file.loadFileAsString();
    ASSERT_TRUE (rack.addModule (qb::rack::schema::ModuleType::Gate, rack.revision()));

    std::vector<std::pair<juce::PopupMenu, std::function<void (int)>>> menus;
    auto mixed = presenters;
    mixed.menu = [&menus] (juce::PopupMenu menu, std::function<void (int)> answer)
    { menus.emplace_back (std::move (menu), std::move (answer)); };
    auto controller = ChainPresetController::create (
        qb::rack::presets::makeDefaultUserStore (rack.descriptorTable()), mixed);
    const auto target = [&rack]() -> qb::rack::ui::ChainTarget { return {&rack, rack.revision()}; };
    const auto returnInTheQuestion = [&] (const juce::String& action)
    {
        auto* question = alert();
        ASSERT_NE (question, nullptr);
        qb::test::pumpMessages (40);
        EXPECT_EQ (labelsOf (*question), (std::vector<juce::String>{"Cancel", action}));
        EXPECT_EQ (qb::test::buttonsDrawnAsDefault (*question), std::vector<juce::String>{"Cancel"});
        ASSERT_TRUE (qb::test::typeIntoWindow (*question, {}, {juce::KeyPress::returnKey}));
        EXPECT_TRUE (qb::test::pumpUntil ([] { return alert() == nullptr; }));
        EXPECT_EQ (file.loadFileAsString(), saved);
    };

    // Save under the same name: the name dialog, then the Replace question.
    controller->open (target);
    ASSERT_EQ (menus.size(), 1u);
    menus.back().second (ChainPresetController::kSaveItem);
    auto* named = alert();
    ASSERT_NE (named, nullptr);
    auto* field = named->getTextEditor ("name");
    ASSERT_NE (field, nullptr);
    qb::test::pumpMessages (40);
    ASSERT_TRUE (qb::test::pumpUntil ([field] { return field->hasKeyboardFocus (false); }));
    field->setText ("Drums");
    ASSERT_TRUE (qb::test::typeIntoWindow (*named, {}, {juce::KeyPress::returnKey}));
    ASSERT_TRUE (qb::test::pumpUntil ([named] { return alert() != nullptr && alert() != named; }));
    {
        SCOPED_TRACE ("Replace user preset");
        EXPECT_EQ (alert()->getName(), "Replace user preset");
        returnInTheQuestion ("Replace");
    }

    // Delete it: the Delete question.
    controller->open (target);
    ASSERT_EQ (menus.size(), 2u);
    menus.back().second (ChainPresetController::kDeleteItem);
    ASSERT_EQ (menus.size(), 3u);
    int drums = 0;
    for (juce::PopupMenu::MenuItemIterator it (menus.back().first); it.next();)
        if (it.getItem().text == "Drums")
            drums = it.getItem().itemID;
    ASSERT_NE (drums, 0);
    menus.back().second (drums);
    {
        SCOPED_TRACE ("Delete user preset");
        ASSERT_NE (alert(), nullptr);
        EXPECT_EQ (alert()->getName(), "Delete user preset");
        returnInTheQuestion ("Delete");
        EXPECT_TRUE (file.existsAsFile());
    }
}

TEST_F (ChainPresetPresentersTest, ANotificationIsTitledByItsOkFlagAndClosesWithOk)
{
    for (const bool ok : {false, true})
    {
        presenters.notification ("Old copies could not be removed.", ok);
        auto* window = alert();
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getName(), ok ? "Preset updated with a warning" : "Chain presets");
        EXPECT_EQ (labelsOf (*window), std::vector<juce::String>{"OK"});
        EXPECT_EQ (qb::test::buttonsDrawnAsDefault (*window), std::vector<juce::String>{"OK"});
        press (*window, juce::KeyPress::returnKey);
        EXPECT_EQ (alert(), nullptr);
    }
}

TEST_F (ChainPresetPresentersTest, ADialogOpenWhenTheWindowClosesTakesTheDefaultLookAndStillAnswers)
{
    juce::Component::SafePointer<juce::AlertWindow> window (openNameDialog ({"Late", ""}));
    ASSERT_NE (window, nullptr);

    editor.reset(); // the name button and the look it lent go with the window
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (&window->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    window->repaint();
    qb::test::pumpMessages (20);

    window->exitModalState (1);
    qb::test::pumpUntil ([&] { return !names.empty() && window == nullptr; });
    EXPECT_EQ (names, (std::vector<std::optional<juce::String>>{juce::String ("Late")}));
    EXPECT_EQ (window, nullptr) << "deleted once dismissed";
}
} // namespace
