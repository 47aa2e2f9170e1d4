// The chain preset controller without a window: a real rack, the user store under a temporary
// HOME, and presenters that record every question so the test answers it later (or never),
// as a person would. Covers the menu's contents and ticks, stepping, loading, saving with
// refusals and replacements, deleting, and answers that arrive after they went stale.

#include "rack/presets/ui/ChainPresetController.h"
#include "rack/engine/RackV3Processor.h"
#include "rack/presets/ChainPresetStore.h"
#include "rack/presets/FactoryChainPresets.h"
#include "tests/rack/presets/ui/ChainPresetTestSupport.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using qb::rack::RackV3Processor;
using qb::rack::presets::ChainPresetStore;
using qb::rack::schema::Identity;
using qb::rack::schema::ModuleType;
using qb::rack::ui::ChainPresetController;
using qb::rack::ui::ChainTarget;
using qb::rack::ui::ChainTargetFunction;
using Mark = RackV3Processor::ChainPresetMark;

// Built once per process: the static takes the table of the first call, and later calls get the
// same list whatever table they pass. The returned reference stays valid for the whole run, so
// tests can index into it for the ids of the factory chains.
const std::vector<ChainPresetStore::FactoryPreset>& factory (const qb::rack::schema::DescriptorTable& table)
{
    static const auto presets = qb::rack::presets::factoryChainPresets (table);
    return presets;
}

/** Every question the controller asked, with the callback that answers it. */
struct Recorder
{
    struct Menu
    {
        juce::PopupMenu menu;
        // The callback stays stored after it is called, so a test can answer one menu twice or
        // hold the answer back until something else has happened.
        std::function<void (int)> answer;
    };
    struct Name
    {
        ChainPresetController::NameDialog dialog;
        std::function<void (std::optional<juce::String>)> answer;
    };
    struct Question
    {
        ChainPresetController::Confirmation confirmation;
        std::function<void (bool)> answer;
    };

    // The callbacks capture this recorder's address, so it must outlive the controller and must
    // not move. Emptying it with `ui = {}` is fine: the assignment happens in place and the
    // presenters go on filling the same object.
    ChainPresetController::Presenters presenters()
    {
        // Nothing is shown and nothing answers by itself: each presenter stores its arguments and
        // returns at once. The controller's flow therefore pauses until the test calls the stored
        // answer.
        return {[this] (juce::PopupMenu m, std::function<void (int)> a) {
                    menus.push_back ({std::move (m), std::move (a)});
                },
                [this] (ChainPresetController::NameDialog d,
                        std::function<void (std::optional<juce::String>)> a) {
                    names.push_back ({std::move (d), std::move (a)});
                },
                [this] (ChainPresetController::Confirmation c, std::function<void (bool)> a) {
                    questions.push_back ({std::move (c), std::move (a)});
                },
                [this] (juce::String message, bool ok) {
                    notifications.push_back ({message, ok});
                }};
    }

    std::vector<Menu> menus;
    std::vector<Name> names;
    std::vector<Question> questions;
    // Message and success flag; the tests expect false here for errors.
    std::vector<std::pair<juce::String, bool>> notifications;
};

/** A menu as lines: "# header", "---", or "<id> <text>" with " (off)" when disabled and
    " (tick)" when ticked. */
std::vector<std::string> linesOf (const juce::PopupMenu& menu)
{
    std::vector<std::string> lines;
    // The iterator does not enter submenus, so the lines describe the top level only, in display
    // order.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Headers and separators are handled first because they carry no id worth comparing; only
        // the remaining items are written with their id and state.
        if (item.isSectionHeader)
            lines.push_back ("# " + item.text.toStdString());
        else if (item.isSeparator)
            lines.push_back ("---");
        else
            lines.push_back (std::to_string (item.itemID) + " " + item.text.toStdString() +
                             (item.isEnabled ? "" : " (off)") + (item.isTicked ? " (tick)" : ""));
    }
    return lines;
}

// Tests call open or step on the controller, then play the person by calling the answers kept in
// `ui`. Effects are read back from the rack's mark and revision and from the files on disk, not
// from the controller itself.
class ChainPresetControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (home.ok());
        controller = ChainPresetController::create (makeStore(), ui.presenters());
        std::vector<ChainPresetStore::Entry> entries;
        // No user preset exists yet, so this scan yields the factory chains alone, in the order
        // the menu lists them.
        ASSERT_TRUE (makeStore()->scan (entries).ok());
        for (const auto& e : entries)
            factoryNames.push_back (e.name);
        // The expected menu ids rest on this count: factory chains take 100 to 106, so the first
        // user preset is 107. Another number of factory chains would shift the user ids throughout
        // these tests.
        ASSERT_EQ (factoryNames.size(), 7u);
    }

    // Each call makes a new store over the same user folder. One goes to the controller; the
    // others let a test look at the disk, or ask for a refusal reason, independently of it.
    std::unique_ptr<ChainPresetStore> makeStore()
    {
        return qb::rack::presets::makeDefaultUserStore (rack.descriptorTable(),
                                                        factory (rack.descriptorTable()));
    }

    /** What the rack window hands over on a click: this rack at today's revision, as long as
        the window still shows it and the revision has not moved. */
    ChainTargetFunction target()
    {
        // The revision is copied now, but the comparison runs whenever the controller calls the
        // function. If the revision was 5 at the click and an edit has made it 6, the call returns
        // an empty target. `shows` is a shared pointer, so clearing the flag later also reaches
        // targets that were handed out earlier.
        return [p = &rack, revision = rack.revision(), shows = shows]() -> ChainTarget
        {
            if (!*shows || p->revision() != revision)
                return {};
            return {p, revision};
        };
    }

    juce::File presetFolder() const
    {
        return home.config().getChildFile ("QuillbrookRack").getChildFile ("Chain Presets");
    }
    juce::File presetFile (const juce::String& name) const
    {
        // The extension is appended rather than substituted, so a name with a full stop keeps it:
        // "Drums.v2" becomes "Drums.v2.qbrackpreset".
        return presetFolder().getChildFile (name + ".qbrackpreset");
    }

    void saveUser (const juce::String& name) { qb::test::saveUserPreset (rack, name); }
    static void writeBroken (const juce::String& name) { qb::test::writeUnreadablePreset (name); }

    // Gives "none" when nothing is marked, so one string comparison covers both cases. A mark that
    // has no id gives an empty string instead.
    juce::String markId() const
    {
        const auto mark = rack.chainPresetMark();
        return mark.has_value() ? mark->id : juce::String ("none");
    }

    /** Opens the menu and answers it with `item`. */
    void choose (int item)
    {
        // Opens a fresh menu each time, so the target carries the current revision. A failed
        // assertion here leaves only this helper, not the calling test.
        controller->open (target());
        ASSERT_FALSE (ui.menus.empty());
        // The newest menu is the one just opened. When `item` is the delete entry, the controller
        // answers with a second menu, and `ui.menus.back()` is then the list of presets to delete.
        ui.menus.back().answer (item);
    }

    // The header and the seven factory lines, with ids 100 + i. The default of -1 equals no index,
    // so nothing is ticked.
    std::vector<std::string> factoryLines (int ticked = -1) const
    {
        std::vector<std::string> lines{"# Factory"};
        for (int i = 0; i < 7; ++i)
            lines.push_back (std::to_string (100 + i) + " " + factoryNames[(size_t) i].toStdString() +
                             (i == ticked ? " (tick)" : ""));
        return lines;
    }

    // `a` is taken by value, so appending changes a copy and the caller's list can be used again.
    static std::vector<std::string> joined (std::vector<std::string> a, const std::vector<std::string>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    // Declared first, so it is constructed before the rack and destroyed after the rack and the
    // controller.
    qb::test::TemporaryHome home;
    RackV3Processor rack;
    std::shared_ptr<bool> shows = std::make_shared<bool> (true);
    Recorder ui;
    // Declared after `rack` and `ui`, so it is destroyed before them; the presenters point into
    // `ui` and the targets point at `rack`.
    std::shared_ptr<ChainPresetController> controller;
    std::vector<juce::String> factoryNames;
};

TEST_F (ChainPresetControllerTest, TheMenuListsFactoryThenUserChainsAndTicksOnlyTheMarkedLoadablePreset)
{
    controller->open (target());
    ASSERT_EQ (ui.menus.size(), 1u);
    EXPECT_EQ (linesOf (ui.menus[0].menu),
               joined (factoryLines(),
                       {"# User", "3 No saved chains (off)", "---", "1 Save as...", "2 Delete... (off)"}));
    EXPECT_TRUE (ui.notifications.empty()) << "a missing folder is not an error";

    // A status line's id is never acted on, should an answer ever carry it.
    ui.menus[0].answer (ChainPresetController::kStatusLineItem);
    EXPECT_FALSE (rack.chainPresetMark().has_value());
    EXPECT_TRUE (ui.names.empty() && ui.questions.empty() && ui.menus.size() == 1u);

    // The same recorded callback again: the ignored status id did not use it up. Item 102 is 100 +
    // 2, the third factory chain.
    ui.menus[0].answer (102);
    EXPECT_EQ (rack.chainPresetMark()->name, factoryNames[2]);
    EXPECT_TRUE (rack.chainPresetMark()->isFactory);
    controller->open (target());
    EXPECT_EQ (linesOf (ui.menus.back().menu),
               joined (factoryLines (2),
                       {"# User", "3 No saved chains (off)", "---", "1 Save as...", "2 Delete... (off)"}));

    saveUser ("Alpha");
    writeBroken ("Broken");
    // An unreadable preset still takes an id: Alpha is 100 + 7 = 107 and Broken 108, disabled,
    // with the reason on a status line below it. Delete is enabled now that a readable user preset
    // exists.
    const std::vector<std::string> user{
        "# User", "107 Alpha",    "108 Broken (off)", "3 Unsupported chain preset envelope. (off)",
        "---",    "1 Save as...", "2 Delete..."};
    struct Row
    {
        const char* what;
        Mark mark;
        bool ticked;
    };
    // A mark's id decides when it has one, so "Renamed" still ticks Alpha. With an empty id the
    // name is compared, but only within the same kind, so a factory mark called "Alpha" leaves the
    // user preset unticked. A disabled entry gets no tick even when its id matches.
    const Row rows[]{
        {"by id", {"Renamed", false, "user:Alpha.qbrackpreset"}, true},
        {"by name without an id", {"Alpha", false, ""}, true},
        {"a factory mark of the same name", {"Alpha", true, ""}, false},
        {"an unreadable preset", {"Broken", false, "user:Broken.qbrackpreset"}, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        rack.markChainPreset (row.mark);
        controller->open (target());
        auto expected = joined (factoryLines(), user);
        // Index 0 is the factory header, 1 to 7 the factory chains, 8 the user header, so Alpha's
        // line is 9.
        if (row.ticked)
            expected[9] += " (tick)"; // Alpha
        EXPECT_EQ (linesOf (ui.menus.back().menu), expected);
    }
}

TEST_F (ChainPresetControllerTest, AListingErrorIsToldAndTheMenuStillOpensWithTheFactoryChains)
{
    // A plain file stands where the store expects its base folder, so the listing fails with a
    // real error, unlike a folder that does not exist yet, which counts as empty.
    const auto notAFolder = home.folder().getChildFile ("not a folder");
    ASSERT_TRUE (notAFolder.replaceWithText ("text"));
    controller = ChainPresetController::create (
        ChainPresetStore::makeTrustedBaseStore (notAFolder, rack.descriptorTable(),
                                                factory (rack.descriptorTable())),
        ui.presenters());
    controller->open (target());
    // Told once, and before any answer is given: the error accompanies the menu instead of
    // replacing it.
    ASSERT_EQ (ui.notifications.size(), 1u);
    EXPECT_TRUE (ui.notifications[0].first.isNotEmpty());
    EXPECT_FALSE (ui.notifications[0].second);
    ASSERT_EQ (ui.menus.size(), 1u);
    EXPECT_EQ (linesOf (ui.menus[0].menu),
               joined (factoryLines(),
                       {"# User", "3 No saved chains (off)", "---", "1 Save as...", "2 Delete... (off)"}));
}

TEST_F (ChainPresetControllerTest, OnANewAccountTheStepsLoadWithoutAnAlertAndTheFirstSaveIsKept)
{
    // The rack window makes its store before the program first writes to ~/.config.
    ASSERT_TRUE (home.config().deleteRecursively());
    // Created after the folder is gone, because the controller made in SetUp got its store while
    // the folder was still there.
    controller = ChainPresetController::create (makeStore(), ui.presenters());
    // Mark ids carry a prefix for their origin: "factory:" with the chain's own id, or "user:"
    // with the file name.
    const auto factoryId = [&] (int i)
    { return "factory:" + factory (rack.descriptorTable())[(size_t) i].id; };

    // With no mark, a step forward starts at the first chain. The three steps then visit 0, 1 and
    // 0 again, each one starting from the mark left by the step before.
    controller->step (target(), +1);
    EXPECT_EQ (markId(), factoryId (0));
    controller->step (target(), +1);
    EXPECT_EQ (markId(), factoryId (1));
    controller->step (target(), -1);
    EXPECT_EQ (markId(), factoryId (0));
    // The streamed text is evaluated only if the check fails, so calling front() does no harm when
    // the list is empty.
    EXPECT_TRUE (ui.notifications.empty()) << ui.notifications.front().first;

    choose (ChainPresetController::kSaveItem);
    ASSERT_EQ (ui.names.size(), 1u);
    ui.names[0].answer (juce::String ("First"));
    EXPECT_TRUE (ui.notifications.empty()) << ui.notifications.front().first;
    // The save had to create every folder above the file, including ".config".
    EXPECT_TRUE (presetFile ("First").existsAsFile());
    EXPECT_EQ (markId(), "user:First.qbrackpreset");
}

// The cycle has nine places here: factory chains 0 to 6, Alpha at 7 and Beta at 8. Broken is on
// disk but takes no place.
TEST_F (ChainPresetControllerTest, StepsCycleThroughTheLoadableFactoryThenUserPresetsBothWays)
{
    saveUser ("Alpha");
    saveUser ("Beta");
    writeBroken ("Broken");
    const auto factoryId = [&] (int i)
    { return "factory:" + factory (rack.descriptorTable())[(size_t) i].id; };
    const juce::String alpha = "user:Alpha.qbrackpreset", beta = "user:Beta.qbrackpreset";

    struct Row
    {
        const char* what;
        std::optional<Mark> mark;
        int delta;
        juce::String expected;
    };
    // From Beta at 8, one step forward wraps to 0; from factory 0, one step back wraps to 8; from
    // factory 6 the next is Alpha at 7. Factory rows leave the name empty, so the id alone must
    // find the place. A mark outside the cycle is treated as no mark.
    const Row rows[]{
        {"no mark, next", std::nullopt, 1, factoryId (0)},
        {"no mark, previous", std::nullopt, -1, beta},
        {"last user, next", Mark{"Beta", false, beta}, 1, factoryId (0)},
        {"first factory, previous", Mark{"", true, factoryId (0)}, -1, beta},
        {"last factory, next", Mark{"", true, factoryId (6)}, 1, alpha},
        {"two ahead", Mark{"", true, factoryId (2)}, 2, factoryId (4)},
        {"by name", Mark{"Alpha", false, ""}, 1, beta},
        {"an unreadable mark is not in the cycle", Mark{"Broken", false, "user:Broken.qbrackpreset"}, 1,
         factoryId (0)},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // The step of the previous row left its own mark, so a row without one has to clear it
        // explicitly.
        if (row.mark.has_value())
            rack.markChainPreset (*row.mark);
        else
            rack.clearChainPresetMark();
        // The rows set only the mark and load nothing first: the starting place comes from the
        // mark, not from the modules in the rack.
        controller->step (target(), row.delta);
        EXPECT_EQ (markId(), row.expected);
    }

    const auto revision = rack.revision();
    // A moved revision would show a load even if the same preset had been loaded again, which the
    // mark id alone could not tell.
    controller->step (target(), 0);
    EXPECT_EQ (rack.revision(), revision) << "a step of 0 loads nothing";
    EXPECT_TRUE (ui.notifications.empty());
    EXPECT_TRUE (ui.menus.empty());
}

TEST_F (ChainPresetControllerTest, AnAnswerThatWentStaleDoesNothing)
{
    struct Row
    {
        const char* what;
        std::function<void()> between;
    };
    // Each action runs between opening the menu and answering it. The rows share one rack, so
    // edits made by earlier rows remain. Hiding the rack changes only the flag and not the
    // revision, which tests that half of the target's check by itself.
    const Row rows[]{
        {"a later open", [this] { controller->open (target()); }},
        {"a later step", [this] { controller->step (target(), -1); }},
        {"a rack edit", [this] { ASSERT_TRUE (rack.addModule (ModuleType::Gate)); }},
        {"a focus change",
         [this] {
             ASSERT_TRUE (rack.focusModule (Identity{ModuleType::Comp, 1}));
         }},
        {"rack A/B", [this] { ASSERT_TRUE (rack.toggleRackAB()); }},
        {"another rack in the window", [this] { *shows = false; }},
        {"the controller destroyed", [this] { controller.reset(); }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        *shows = true;
        rack.clearChainPresetMark();
        // A new controller for each row keeps one row's requests from affecting the next, and the
        // last row leaves none behind.
        controller = ChainPresetController::create (makeStore(), ui.presenters());
        ui = {};
        controller->open (target());
        ASSERT_EQ (ui.menus.size(), 1u);
        // A copy, because a later open adds to `ui.menus` and may move its elements; the copy also
        // remains callable once the controller is gone.
        auto answer = ui.menus[0].answer;
        row.between();
        // Read after the action, since a later step sets a mark of its own. Only what the stale
        // answer changes must count.
        const auto before = markId();
        const auto revision = rack.revision();
        // An ordinary factory item that would load if the answer were still current.
        answer (103);
        EXPECT_EQ (markId(), before);
        EXPECT_EQ (rack.revision(), revision);
        EXPECT_TRUE (ui.notifications.empty());
    }
    *shows = true;

    // An arrow click retires an open name dialog: its answer saves nothing.
    controller = ChainPresetController::create (makeStore(), ui.presenters());
    ui = {};
    choose (ChainPresetController::kSaveItem);
    ASSERT_EQ (ui.names.size(), 1u);
    controller->step (target(), +1);
    ui.names[0].answer (juce::String ("Late"));
    EXPECT_FALSE (presetFile ("Late").exists());
    EXPECT_TRUE (ui.questions.empty());
    // No second dialog either: a stale answer is dropped, not treated as a refused name.
    EXPECT_EQ (ui.names.size(), 1u);
}

TEST_F (ChainPresetControllerTest, SavingAsksANameRetriesRefusalsAndConfirmsReplacements)
{
    controller->step (target(), +1); // a factory chain is marked
    choose (ChainPresetController::kSaveItem);
    ASSERT_EQ (ui.names.size(), 1u);
    EXPECT_EQ (ui.names[0].dialog.initialName, "") << "a factory name is not offered";
    EXPECT_EQ (ui.names[0].dialog.message, "");

    // A refused name comes back with the text as typed and the store's reason.
    const juce::String refused = " bad/name";
    // The reason comes from a separate store, so this test checks that the controller passes it on
    // unchanged without fixing its wording.
    const auto reason = makeStore()->prepareSave (refused.toStdString()).status;
    ASSERT_FALSE (reason.ok());
    ui.names[0].answer (refused);
    ASSERT_EQ (ui.names.size(), 2u);
    EXPECT_EQ (ui.names[1].dialog.initialName, refused);
    EXPECT_EQ (ui.names[1].dialog.message, reason.message);

    // The retry dialog has its own callback, and answering that one continues the save.
    ui.names[1].answer (juce::String ("Mine"));
    EXPECT_TRUE (presetFile ("Mine").existsAsFile());
    ASSERT_TRUE (rack.chainPresetMark().has_value());
    EXPECT_EQ (rack.chainPresetMark()->name, "Mine");
    EXPECT_FALSE (rack.chainPresetMark()->isFactory);
    EXPECT_EQ (markId(), "user:Mine.qbrackpreset");
    EXPECT_FALSE (rack.currentChainPresetEdited());
    EXPECT_TRUE (ui.notifications.empty());

    // The marked user preset's name is offered; a name equal but for case asks first.
    ASSERT_TRUE (rack.addModule (ModuleType::Gate));
    const auto savedBytes = presetFile ("Mine").loadFileAsString();
    // Cancelling has to come first: it must leave the file, the edited state and the offered name
    // "Mine" as they were for the second round. Confirming changes all three.
    for (const bool confirm : {false, true})
    {
        SCOPED_TRACE (confirm ? "confirmed" : "cancelled");
        choose (ChainPresetController::kSaveItem);
        EXPECT_EQ (ui.names.back().dialog.initialName, "Mine");
        const auto asked = ui.questions.size();
        ui.names.back().answer (juce::String ("MINE"));
        ASSERT_EQ (ui.questions.size(), asked + 1);
        // A reference into the vector, so it is read before the answer is given; another question
        // could move the elements.
        const auto& q = ui.questions.back().confirmation;
        EXPECT_EQ (q.title, "Replace user preset");
        EXPECT_EQ (q.message, "Replace \"Mine\"? Its name will be saved as \"MINE\".")
            << "the preset as it is stored, and the letters it will have";
        EXPECT_EQ (q.confirmLabel, "Replace");
        EXPECT_TRUE (q.destructive);
        ui.questions.back().answer (confirm);
        // True for equal bytes, so it must hold after cancelling and fail after confirming, when
        // the added module is in the file.
        EXPECT_EQ (presetFile ("Mine").loadFileAsString() == savedBytes, !confirm);
        EXPECT_EQ (rack.currentChainPresetEdited(), !confirm) << "the mark follows the replaced preset";
        // The id is built from the file name, which stays "Mine" even when the stored name becomes
        // "MINE".
        EXPECT_EQ (markId(), "user:Mine.qbrackpreset");
    }
    EXPECT_EQ (rack.chainPresetMark()->name, "MINE");
    // The replacement reused the existing file; no second one appeared beside it for the new
    // letters.
    EXPECT_EQ (presetFolder().getNumberOfChildFiles (juce::File::findFiles, "*.qbrackpreset"), 1);
    EXPECT_TRUE (ui.notifications.empty());
}

TEST_F (ChainPresetControllerTest, ARefusedNameComesBackAsTypedWithWhatToChange)
{
    struct Row
    {
        const char* typed;
        const char* message;
    };
    // Each row breaks one rule, except "Drums: Bus?", whose two characters are reported in a
    // single message. Blanks alone count as no name.
    const Row rows[]{
        {"Drums.v2.", "Preset names cannot end with a full stop: remove the final \".\" or add to the name."},
        {"Drums/Bus", "Preset names cannot contain a slash (/)."},
        {"Drums: Bus?", "Preset names cannot contain a colon (:) or a question mark (?)."},
        {"Aux", "\"Aux\" is reserved for a device on Windows: add to the name or choose another."},
        {"\xCE\xA6\xCF\x89\xCE\xBD\xCE\xAE/\xCE\x9C\xCF\x80\xCE\xAC\xCF\x83\xCE\xBF", // Greek
         "Preset names cannot contain a slash (/)."},
        {"  ", "Enter a preset name."},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.typed);
        // Emptied for each row, so index 0 is this row's first dialog and index 1 the one that
        // returns after the refusal.
        ui = {};
        choose (ChainPresetController::kSaveItem);
        ASSERT_EQ (ui.names.size(), 1u);
        // The names hold UTF-8 bytes, which must be converted explicitly; juce::String's plain
        // char constructor is meant for ASCII.
        const auto typed = juce::String::fromUTF8 (row.typed);
        ui.names[0].answer (typed);
        ASSERT_EQ (ui.names.size(), 2u);
        EXPECT_EQ (ui.names[1].dialog.initialName, typed) << "the text stays as typed";
        EXPECT_EQ (ui.names[1].dialog.message, juce::String::fromUTF8 (row.message));
        EXPECT_TRUE (ui.questions.empty());
    }
    // Neither opening the menu nor refusing a name creates the folder, so a row that slipped
    // through would show here.
    EXPECT_FALSE (presetFolder().exists()) << "nothing was saved";

    // The same names with what the messages ask changed are saved.
    for (const auto* typed : {"Drums.v2", "Drums \xEF\xBC\x8F Bus", "Vocal, bright", "Aux send"})
    {
        SCOPED_TRACE (typed);
        ui = {};
        choose (ChainPresetController::kSaveItem);
        ui.names[0].answer (juce::String::fromUTF8 (typed));
        // Still one dialog: the name was accepted at the first attempt. "Drums.v2" shows that only
        // a final full stop is refused, and "Aux send" that a reserved word may begin a longer
        // name.
        EXPECT_EQ (ui.names.size(), 1u);
        EXPECT_TRUE (presetFile (juce::String::fromUTF8 (typed)).existsAsFile());
    }
}

TEST_F (ChainPresetControllerTest, TheReplaceQuestionNamesTheStoredPresetAndSaysWhetherItsLettersChange)
{
    struct Row
    {
        const char* stored;
        const char* typed;
        const char* question;
    };
    // The second sentence appears only when the trimmed text differs from the stored name. "  My
    // Chain  " trims to the same letters and gets the short question, while "my chain" gets both
    // parts. The accented and Greek rows need case matching beyond ASCII.
    const Row rows[]{
        {"My Chain", "my chain", "Replace \"My Chain\"? Its name will be saved as \"my chain\"."},
        {"My Chain", "  My Chain  ", "Replace \"My Chain\"?"},
        {"Caf\xC3\xA9", "CAF\xC3\x89", "Replace \"Caf\xC3\xA9\"? Its name will be saved as \"CAF\xC3\x89\"."},
        {"\xCE\xA6\xCF\x89\xCE\xBD\xCE\xAE", "\xCE\xA6\xCE\xA9\xCE\x9D\xCE\x89", // Greek, then in capitals
         "Replace \"\xCE\xA6\xCF\x89\xCE\xBD\xCE\xAE\"? Its name will be saved as "
         "\"\xCE\xA6\xCE\xA9\xCE\x9D\xCE\x89\"."},
        {"\xE3\x83\x9C\xE3\x83\xBC\xE3\x82\xAB\xE3\x83\xAB",
         "\xE3\x83\x9C\xE3\x83\xBC\xE3\x82\xAB\xE3\x83\xAB",
         "Replace \"\xE3\x83\x9C\xE3\x83\xBC\xE3\x82\xAB\xE3\x83\xAB\"?"}, // Japanese, the same
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.typed);
        const auto stored = juce::String::fromUTF8 (row.stored);
        const auto typed = juce::String::fromUTF8 (row.typed);
        // Leaves exactly one user preset per row; one left from an earlier row would break the
        // count of entries and could cause a different question.
        presetFolder().deleteRecursively();
        saveUser (stored);
        ui = {};
        choose (ChainPresetController::kSaveItem);
        ui.names[0].answer (typed);
        ASSERT_EQ (ui.questions.size(), 1u);
        EXPECT_EQ (ui.questions[0].confirmation.message, juce::String::fromUTF8 (row.question));

        // Confirmed: the same file, now holding the name as the question said.
        ui.questions[0].answer (true);
        std::vector<ChainPresetStore::Entry> entries;
        ASSERT_TRUE (makeStore()->scan (entries).ok());
        // Seven factory chains and the one user preset. User entries come after the factory ones,
        // so the last entry is the replaced preset.
        ASSERT_EQ (entries.size(), 8u);
        EXPECT_EQ (entries.back().name, typed.trim());
        // For the first row the entry is named "my chain" while its id is still "user:My
        // Chain.qbrackpreset".
        EXPECT_EQ (entries.back().id, "user:" + stored + ".qbrackpreset") << "the file keeps its name";
    }
}

TEST_F (ChainPresetControllerTest, AUserPresetNamedLikeAFactoryOneIsListedAndTickedApart)
{
    // The test depends on this name being a factory one; if the first chain were called something
    // else, there would be no clash to check.
    ASSERT_EQ (factoryNames[0], "Vocal Clean");
    saveUser ("Vocal Clean");
    // The user part of the menu, ticked or not. The factory part is compared separately, so a tick
    // on the wrong one of the two equal names shows up.
    const auto userLines = [] (bool ticked)
    {
        return std::vector<std::string>{"# User", std::string ("107 Vocal Clean") + (ticked ? " (tick)" : ""),
                                        "---", "1 Save as...", "2 Delete..."};
    };

    choose (107); // the user preset
    EXPECT_EQ (markId(), "user:Vocal Clean.qbrackpreset");
    controller->open (target());
    EXPECT_EQ (linesOf (ui.menus.back().menu), joined (factoryLines(), userLines (true)));

    // The menu was opened after the last load, so its target is still current and the answer is
    // acted on.
    ui.menus.back().answer (100); // the factory one
    EXPECT_TRUE (rack.chainPresetMark()->isFactory);
    controller->open (target());
    EXPECT_EQ (linesOf (ui.menus.back().menu), joined (factoryLines (0), userLines (false)));
}

TEST_F (ChainPresetControllerTest, APresetChangedOnDiskAfterTheListingIsToldAndTheRackStaysAsItWas)
{
    saveUser ("Alpha");
    controller->open (target());
    ASSERT_EQ (ui.menus.size(), 1u);
    // Well-formed XML but not a preset. Item 107 was enabled when the menu was built, so the
    // problem can only appear when the file is read again at loading.
    ASSERT_TRUE (presetFile ("Alpha").replaceWithText ("<r/>"));
    const auto revision = rack.revision();
    ui.menus[0].answer (107);
    ASSERT_EQ (ui.notifications.size(), 1u);
    EXPECT_TRUE (ui.notifications[0].first.isNotEmpty());
    EXPECT_FALSE (ui.notifications[0].second);
    // The failed load changed nothing: the revision has not moved and no mark was set.
    EXPECT_EQ (rack.revision(), revision);
    EXPECT_EQ (markId(), "none");
}

TEST_F (ChainPresetControllerTest, DeletingAsksFirstAndClearsTheMarkOnlyForTheMarkedPreset)
{
    saveUser ("Alpha");
    saveUser ("Beta");
    writeBroken ("Broken");
    // Only the mark is set, nothing is loaded; it gives the deletions below something to keep or
    // to clear.
    rack.markChainPreset ({"Alpha", false, "user:Alpha.qbrackpreset"});

    // Goes through the whole flow: main menu, delete list, question, answer. Questions pile up in
    // the recorder, so the number is taken first and must grow by exactly one.
    const auto deleteAsked = [this] (int item, bool confirm)
    {
        choose (ChainPresetController::kDeleteItem);
        ASSERT_EQ (linesOf (ui.menus.back().menu).front(), "# Delete a saved chain");
        const auto asked = ui.questions.size();
        ui.menus.back().answer (item);
        ASSERT_EQ (ui.questions.size(), asked + 1);
        ui.questions.back().answer (confirm);
    };

    choose (ChainPresetController::kDeleteItem);
    EXPECT_EQ (linesOf (ui.menus.back().menu),
               (std::vector<std::string>{"# Delete a saved chain", "107 Alpha", "108 Beta"}));
    // Broken is third among the user presets, so 107 + 2 = 109 would be its id.
    ui.menus.back().answer (109); // the unreadable one: not offered, not taken
    EXPECT_TRUE (ui.questions.empty());

    deleteAsked (108, false);
    const auto& q = ui.questions.back().confirmation;
    EXPECT_EQ (q.title, "Delete user preset");
    EXPECT_EQ (q.message, "Delete \"Beta\"?");
    EXPECT_EQ (q.confirmLabel, "Delete");
    EXPECT_TRUE (q.destructive);
    EXPECT_TRUE (presetFile ("Beta").existsAsFile());

    deleteAsked (108, true);
    EXPECT_FALSE (presetFile ("Beta").exists());
    EXPECT_EQ (markId(), "user:Alpha.qbrackpreset") << "another preset's deletion keeps the mark";

    // Every call opens the menu again and so lists the folder anew. Alpha sorts first and stays
    // 107 after Beta is gone.
    deleteAsked (107, true);
    EXPECT_FALSE (presetFile ("Alpha").exists());
    EXPECT_FALSE (rack.chainPresetMark().has_value());
    EXPECT_TRUE (presetFile ("Broken").existsAsFile());
    EXPECT_TRUE (ui.notifications.empty());
}
} // namespace
