// The finished Delay editor: the panel refresh on an injected clock (window, skipped previews,
// meters, clear flash, live pacing), the actions the panel adds, the preset menu, stepping and
// save/replace dialogs answered through the modal machinery, the shell's scaling and visibility,
// and the adapter's editor hand-over.

#include "modules/delay/ui/DelayEditor.h"
#include "foundation/module/ModuleFactories.h"
#include "foundation/ui/TextMetrics.h"
#include "modules/delay/DelayPresets.h"
#include "modules/delay/ParameterIds.h"
#include "rack/presets/ChainPresetStore.h"
#include "tests/foundation/ui/AlertDrawing.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/modules/delay/ui/DelayRig.h"
#include "tests/rack/editor/WindowManagerAtoms.h"
#include "tests/support/ForeignEditor.h"
#include "tests/support/RackModuleEditor.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/TestSettings.h"

#include <gtest/gtest.h>

namespace
{
using namespace qbdelay_m3;
using qb::test::GestureLog;

using qb::test::kLeft;

qb::ui::EmbedContext embedded()
{
    qb::ui::EmbedContext c;
    c.embedded = true;
    c.theme = qb::ui::ThemeId::aqua;
    return c;
}

/** A time source the test moves, starting at the real clock so the processor's published block
    times (real) compare sensibly. */
struct TestClock
{
    double now = juce::Time::getMillisecondCounterHiRes();
    void attach (qb::ui::RefreshClock& clock)
    {
        clock.setTimeSource ([this] { return now; });
    }
};

struct EditorFixture : ::testing::Test
{
    qb::test::TemporaryHome home;
    qb::test::DelayRig rig;
    TestClock time;
    std::unique_ptr<DelayPanel> panel;

    void SetUp() override
    {
        panel = std::make_unique<DelayPanel> (*rig.processor, embedded());
        time.attach (panel->refreshClock());
    }
    void tick()
    {
        time.now += 1000.0 / 30.0;
        panel->timerCallback();
    }
    static void click (juce::Component& c)
    {
        c.mouseDown (qb::test::mouseEventOn (c, kLeft));
        c.mouseUp (qb::test::mouseEventOn (c, kLeft));
    }
    juce::File folder() const { return userPresetDirectory(); }
    juce::File presetFile (const juce::String& name) const
    {
        return folder().getChildFile (name + ".qbdelaypreset");
    }
    void saveUserPreset (const juce::String& name)
    {
        ASSERT_TRUE (rig.processor->saveUserPresetTo (folder(), name, false).wasOk());
    }
    /** The modal window on screen (a dialog or box), or null. */
    static juce::AlertWindow* modalAlert()
    {
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }
    static void answer (juce::AlertWindow& w, int result)
    {
        w.exitModalState (result);
        qb::test::pumpMessages (60);
    }
};

/** An alert window's message (its accessible description is the title, ". " and the message). */
juce::String messageOf (const juce::AlertWindow& w)
{
    return w.getDescription().fromFirstOccurrenceOf (w.getName() + ". ", false, false);
}

/** A key as the window system delivers it to `target` when it has the focus: each component
    from it up to its window is offered the key until one takes it. */
void pressKey (juce::Component& target, const juce::KeyPress& key)
{
    for (auto* c = &target; c != nullptr; c = c->getParentComponent())
        if (c->keyPressed (key))
            return;
}

/** Types `text` into `field` a character at a time, as keys pressed in it, after selecting
    what it holds (so the typing replaces it). */
void typeInto (juce::TextEditor& field, const juce::String& text)
{
    field.selectAll();
    for (const auto c : text)
        pressKey (field, juce::KeyPress (static_cast<int> (c), {}, c));
}

TEST_F (EditorFixture, TheRefreshFollowsTheWindowRuleAndSkipsThePreviewWhenNothingChanged)
{
    rig.set (kSyncId, 1.0f);
    rig.set (kTimeNoteId, 8.0f); // 1/4 at 120 BPM
    rig.set (kStereoModeId, 2.0f);
    tick();
    EXPECT_DOUBLE_EQ (panel->displayWindowBeats(), 8.0);
    const auto computed = panel->previewComputationCount();
    tick();
    tick();
    EXPECT_EQ (panel->previewComputationCount(), computed) << "unchanged ticks skip the preview";

    for (const auto& [note, window] : {std::pair{11, 16.0}, {8, 16.0}, {5, 4.0}})
    {
        rig.set (kTimeNoteId, (float) note);
        tick();
        EXPECT_DOUBLE_EQ (panel->displayWindowBeats(), window) << note;
    }
    EXPECT_EQ (panel->previewComputationCount(), computed + 3);
}

TEST_F (EditorFixture, TheModifiedMarkerAndPresetNameFollowTheProcessor)
{
    rig.processor->loadFactoryPreset (1);
    tick();
    EXPECT_EQ (panel->presetName.text, "Dotted-eighth vocal");
    EXPECT_FALSE (panel->presetName.showDot);
    rig.set (kFeedbackPctId, 80.0f);
    tick();
    EXPECT_TRUE (panel->presetName.showDot);
    EXPECT_EQ (panel->presetName.getTooltip(), "Presets; the current settings are modified.");
}

TEST_F (EditorFixture, MetersFallAfterTheLastBlockAndTheClearFlashEndsOnTheClock)
{
    rig.playDrums (300);
    time.now = rig.processor->publishedTimeMs() + 10.0;
    panel->timerCallback();
    const auto level = panel->levelMeters().in.levelDb;
    EXPECT_GT (level, -40.0f);
    time.now += 250.0; // no block for 250 ms: processing counts as off
    panel->timerCallback();
    EXPECT_NEAR (panel->levelMeters().in.levelDb, level - 1.8f, 0.01f);

    click (panel->clearButton);
    EXPECT_TRUE (panel->display.repeatsCleared);
    time.now += 1000.0;
    click (panel->clearButton); // again within 1.4 s: the flash runs 1.4 s from here
    time.now += 1399.0;
    panel->timerCallback();
    EXPECT_TRUE (panel->display.repeatsCleared);
    time.now += 2.0;
    panel->timerCallback();
    EXPECT_FALSE (panel->display.repeatsCleared);
    EXPECT_FALSE (panel->isClearFlashPending());
}

TEST_F (EditorFixture, LiveUpdatesArePacedAndStopWithTheRefresh)
{
    rig.playClicks (500);
    time.now = rig.processor->publishedTimeMs();
    for (int i = 0; i < 60; ++i)
    {
        time.now += 1000.0 / 60.0;
        panel->onVBlank();
    }
    EXPECT_EQ (panel->liveUpdateCount(), 0) << "stopped refresh: no live frames";

    time.now = rig.processor->publishedTimeMs();
    panel->setViewsActive (true);
    EXPECT_GT (panel->display.liveFrame().inputHalo + (float) panel->display.liveFrame().levelEchoCount, 0.0f)
        << "a live frame from fresh telemetry";
    const auto started = panel->liveUpdateCount();
    EXPECT_EQ (started, 1) << "starting updates the live frame at once";
    for (int i = 0; i < 60; ++i)
    {
        time.now += 1000.0 / 60.0;
        panel->onVBlank();
    }
    EXPECT_EQ (panel->liveUpdateCount() - started, 30);
    panel->setViewsActive (false);
}

TEST_F (EditorFixture, TheTimeSyncPillTogglesAndCommitsAndTheDrawerResizesAPanelWithoutCallback)
{
    rig.set (kSyncId, 1.0f);
    GestureLog log{&rig.parameter (kSyncId)};
    click (panel->timeSync);
    EXPECT_FLOAT_EQ (rig.get (kSyncId), 0.0f);
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 1);

    ASSERT_FALSE (panel->onAdvancedChanged);
    click (panel->advancedButton);
    EXPECT_EQ (panel->getBounds().getHeight(), DelayPanel::kOpenHeight);
    EXPECT_TRUE (rig.processor->advancedOpen());
    click (panel->advancedButton);
    EXPECT_EQ (panel->getHeight(), DelayPanel::kClosedHeight);
}

//==============================================================================
TEST_F (EditorFixture, ThePresetMenuListsFactoryAndUserPresetsWithTheirIds)
{
    const auto idsOf = [] (const juce::PopupMenu& menu)
    {
        std::vector<std::tuple<int, juce::String, bool, bool>> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.itemID != 0)
                items.emplace_back (item.itemID, item.text, item.isEnabled, item.isTicked);
        }
        return items;
    };
    auto empty = idsOf (panel->buildPresetMenu ({}));
    ASSERT_EQ (empty.size(), 8u);
    EXPECT_EQ (empty[0], std::make_tuple (1, juce::String ("Quarter-note drift"), true, true));
    EXPECT_EQ (empty[6], std::make_tuple (900000, juce::String ("No saved user presets"), false, false));
    EXPECT_EQ (empty[7], std::make_tuple (900001, juce::String ("Save as..."), true, false));

    saveUserPreset ("a");
    saveUserPreset ("B");
    const auto files = userPresetFiles (folder());
    auto two = idsOf (panel->buildPresetMenu (files));
    ASSERT_EQ (two.size(), 9u);
    EXPECT_EQ (two[6], std::make_tuple (1000, juce::String ("a"), true, false));
    EXPECT_EQ (two[7], std::make_tuple (1001, juce::String ("B"), true, true)) << "B is current";
    EXPECT_FALSE (std::get<3> (two[0]));

    // The callback: a factory id loads it; 0, 900000 and ids past the listing do nothing.
    auto callback = panel->presetMenuCallback (files);
    for (const auto id : {0, 900000, 999, 1002, 899999})
        callback (id);
    EXPECT_EQ (rig.processor->currentPresetName(), "B");
    callback (3);
    EXPECT_EQ (rig.processor->presetIndex(), 2);
    callback (1000);
    EXPECT_EQ (rig.processor->currentPresetName(), "a");

    // Stepping with a and B, B current: next is factory 0, previous is a.
    callback (1001);
    panel->stepPreset (+1);
    EXPECT_EQ (rig.processor->presetIndex(), 0);
    callback (1001);
    panel->stepPreset (-1);
    EXPECT_EQ (rig.processor->currentPresetName(), "a");

    // A menu outliving its panel does nothing.
    panel.reset();
    callback (2);
}

TEST_F (EditorFixture, TheSaveDialogTakesTheTypingInItsNameField)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";
    panel->addToDesktop (0);
    panel->setVisible (true);

    panel->savePresetAs();
    // A person types once the window is up and its queued messages are delivered (among them the
    // field's own notice of its pre-filled text: typing before it would be undone by it), however
    // long a loaded machine takes to map the window; nothing is clicked.
    qb::test::pumpMessages (30);
    qb::test::pumpUntil ([] { return modalAlert() != nullptr; });
    auto* dialog = modalAlert();
    ASSERT_NE (dialog, nullptr);
    auto* field = dialog->getTextEditor ("name");
    EXPECT_TRUE (qb::test::pumpUntil ([field] { return field->hasKeyboardFocus (false); }));
    ASSERT_TRUE (qb::test::typeIntoWindow (*dialog, "Verse slap", {juce::KeyPress::returnKey}));
    qb::test::pumpUntil ([this] { return panel->openSaveDialog() == nullptr; });
    EXPECT_TRUE (presetFile ("Verse slap").existsAsFile());
}

TEST_F (EditorFixture, SaveReplaceAndErrorDialogsAnswerAsynchronously)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";
    panel->addToDesktop (0);

    // "  x  " saves x.
    panel->savePresetAs();
    auto* dialog = modalAlert();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog, panel->openSaveDialog());
    EXPECT_EQ (dialog->getName(), "Save preset");
    panel->savePresetAs();
    EXPECT_EQ (modalAlert(), dialog) << "one dialog at a time";
    dialog->getTextEditor ("name")->setText ("  x  ");
    answer (*dialog, 1);
    EXPECT_TRUE (presetFile ("x").existsAsFile());
    EXPECT_EQ (panel->openSaveDialog(), nullptr);
    panel->timerCallback();
    EXPECT_EQ (panel->presetName.text, "x");

    // Escape saves nothing.
    panel->savePresetAs();
    dialog = modalAlert();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "x") << "starts with the current user preset's name";
    dialog->getTextEditor ("name")->setText ("y");
    answer (*dialog, 0);
    EXPECT_FALSE (presetFile ("y").existsAsFile());

    // An existing name asks; Cancel leaves the file byte-identical, Replace overwrites it.
    rig.processor->loadFactoryPreset (4);
    rig.set (kFeedbackPctId, 77.0f);
    juce::MemoryBlock before;
    presetFile ("x").loadFileAsData (before);
    panel->saveNamedPreset ("x", false);
    auto* question = modalAlert();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getName(), "Replace preset?");
    EXPECT_EQ (
        question->getDescription().fromFirstOccurrenceOf (". ", false, false),
        juce::String (juce::CharPointer_UTF8 ("A preset named \xe2\x80\x9cx\xe2\x80\x9d already exists.")));
    answer (*question, 0);
    juce::MemoryBlock after;
    presetFile ("x").loadFileAsData (after);
    EXPECT_EQ (before, after);
    EXPECT_EQ (rig.processor->presetIndex(), 4);

    panel->saveNamedPreset ("x", false);
    question = modalAlert();
    ASSERT_NE (question, nullptr);
    answer (*question, 1);
    presetFile ("x").loadFileAsData (after);
    EXPECT_NE (before, after);
    EXPECT_EQ (rig.processor->presetIndex(), -1);
    EXPECT_EQ (rig.processor->currentPresetName(), "x");

    // A slash: the save dialog again, holding the name as typed and what to change; no question.
    panel->saveNamedPreset ("a/b", false);
    dialog = modalAlert();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog, panel->openSaveDialog());
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "a/b");
    EXPECT_EQ (messageOf (*dialog), "Preset names cannot contain a slash (/).");
    answer (*dialog, 0);

    // A file deleted after the menu opened: the error box, titled with the module's name.
    const auto files = userPresetFiles (folder());
    auto callback = panel->presetMenuCallback (files);
    presetFile ("x").deleteFile();
    callback (1000);
    auto* box = modalAlert();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Delay presets");
    EXPECT_EQ (messageOf (*box), "Preset is missing or too large.");
    answer (*box, 0);

    // The same name in other letters is the same preset: the question names the one there is,
    // and Replace leaves one file, under the name as typed.
    saveUserPreset ("Vox 1");
    panel->saveNamedPreset ("vox 1", false);
    question = modalAlert();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getDescription().fromFirstOccurrenceOf (". ", false, false),
               juce::String (
                   juce::CharPointer_UTF8 ("A preset named \xe2\x80\x9cVox 1\xe2\x80\x9d already exists.")));
    answer (*question, 1);
    EXPECT_FALSE (presetFile ("Vox 1").existsAsFile());
    EXPECT_TRUE (presetFile ("vox 1").existsAsFile());
    EXPECT_EQ (rig.processor->currentPresetName(), "vox 1");
    panel->removeFromDesktop();
}

TEST_F (EditorFixture, AFactoryPresetsNameIsRefusedForAUserPresetAndAnOldFileOfOneIsMarkedAsTheUsers)
{
    // A file saved under a factory name before such names were refused, as saves wrote them.
    ASSERT_TRUE (folder().createDirectory().wasOk());
    const auto old = presetFile ("Mono slapback");
    ASSERT_TRUE (encodeUserPreset ({"Mono slapback", factoryPresets()[0].values}).createXml()->writeTo (old));
    saveUserPreset ("Verse");

    const auto itemsOf = [] (const juce::PopupMenu& menu)
    {
        std::vector<std::pair<juce::String, bool>> items; // text, ticked
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID != 0)
                items.emplace_back (it.getItem().text, it.getItem().isTicked);
        return items;
    };
    const auto files = userPresetFiles (folder());
    ASSERT_EQ (files.size(), 2);
    auto callback = panel->presetMenuCallback (files);

    // Loaded, the user's preset reads as the user's in the menu and the pill; the factory one
    // stays as it is.
    callback (1000);
    EXPECT_EQ (rig.processor->presetIndex(), -1);
    EXPECT_EQ (rig.processor->currentPresetName(), "Mono slapback");
    auto items = itemsOf (panel->buildPresetMenu (files));
    ASSERT_EQ (items.size(), 9u);
    EXPECT_EQ (items[3], std::make_pair (juce::String ("Mono slapback"), false));
    EXPECT_EQ (items[6], std::make_pair (juce::String ("Mono slapback (user)"), true));
    EXPECT_EQ (items[7], std::make_pair (juce::String ("Verse"), false));
    panel->timerCallback();
    EXPECT_EQ (panel->presetName.text, "Mono slapback (user)");

    callback (4);
    EXPECT_EQ (rig.processor->presetIndex(), 3);
    items = itemsOf (panel->buildPresetMenu (files));
    EXPECT_EQ (items[3], std::make_pair (juce::String ("Mono slapback"), true));
    EXPECT_EQ (items[6], std::make_pair (juce::String ("Mono slapback (user)"), false));
    panel->timerCallback();
    EXPECT_EQ (panel->presetName.text, "Mono slapback");

    // Saving under a factory name, in any letter case, writes nothing and says why.
    juce::MemoryBlock before;
    old.loadFileAsData (before);
    for (const juce::String typed : {"Mono slapback", "DARK DUB THROW"})
    {
        SCOPED_TRACE (typed);
        const auto result = rig.processor->saveUserPresetTo (folder(), typed, true);
        EXPECT_EQ (result.getErrorMessage(),
                   "\"" + typed + "\" is the name of a factory preset: add to the name or choose another.");
    }
    juce::MemoryBlock after;
    old.loadFileAsData (after);
    EXPECT_EQ (before, after);
    EXPECT_EQ (userPresetFiles (folder()).size(), 2);
    EXPECT_EQ (rig.processor->presetIndex(), 3);
}

TEST_F (EditorFixture, ReturnInTheReplaceQuestionKeepsTheFileAndEveryPresetDialogDrawsWhatReturnPresses)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";
    // In the rack the panel draws its dialogs in the studio glass look its window lends it.
    const auto theme = qb::ui::Theme::forId (qb::ui::kDefaultTheme);
    qb::ui::StudioGlassLookAndFeel windowLook (theme);
    panel->setLookAndFeel (&windowLook);
    panel->addToDesktop (0);
    panel->setVisible (true);

    // The save dialog: Return saves, and Save is drawn as the default.
    panel->savePresetAs();
    auto* dialog = modalAlert();
    ASSERT_NE (dialog, nullptr);
    qb::test::pumpMessages (40);
    EXPECT_EQ (qb::test::buttonsDrawnAsDefault (*dialog), std::vector<juce::String>{"Save"});
    answer (*dialog, 0);

    // Replace preset?: as every question that replaces a file, Cancel | Replace with Cancel the
    // default; Return, through the question's own window, keeps the file and the preset.
    saveUserPreset ("x");
    rig.processor->loadFactoryPreset (4);
    rig.set (kFeedbackPctId, 77.0f);
    juce::MemoryBlock before;
    presetFile ("x").loadFileAsData (before);
    panel->saveNamedPreset ("x", false);
    auto* question = modalAlert();
    ASSERT_NE (question, nullptr);
    qb::test::pumpMessages (40);
    EXPECT_EQ (question->getName(), "Replace preset?");
    EXPECT_EQ (qb::test::buttonLabelsOf (*question), (std::vector<juce::String>{"Cancel", "Replace"}));
    EXPECT_EQ (qb::test::buttonsDrawnAsDefault (*question), std::vector<juce::String>{"Cancel"});
    ASSERT_TRUE (qb::test::typeIntoWindow (*question, {}, {juce::KeyPress::returnKey}));
    EXPECT_TRUE (qb::test::pumpUntil ([] { return modalAlert() == nullptr; }));
    qb::test::pumpMessages (40);
    juce::MemoryBlock after;
    presetFile ("x").loadFileAsData (after);
    EXPECT_EQ (before, after) << "Return replaced the file";
    EXPECT_EQ (rig.processor->presetIndex(), 4);

    // The error box: its one button, OK, is the default.
    const auto files = userPresetFiles (folder());
    auto callback = panel->presetMenuCallback (files);
    presetFile ("x").deleteFile();
    callback (1000);
    auto* box = modalAlert();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (qb::test::buttonsDrawnAsDefault (*box), std::vector<juce::String>{"OK"});
    answer (*box, 0);
    panel->removeFromDesktop();
    panel->setLookAndFeel (nullptr);
}

TEST (DelayPresetNames, TheSaveDialogInTheRackTakesWhatChainPresetsTakeAndKeepsARefusedNameToChange)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";
    qb::test::RackModuleEditor<DelayEditor> rack (qb::rack::schema::ModuleType::Delay);
    ASSERT_NE (rack.editor, nullptr);
    rack.editor->addToDesktop (0);
    auto& panel = rack.editor->delayPanel();
    const auto chainStore = qb::rack::presets::makeDefaultUserStore (rack.rack->descriptorTable());
    const juce::String asked = "Choose a name for these settings.";

    struct Row
    {
        const char* typed;
        const char* saved; ///< the preset's name once saved, or nullptr when refused
    };
    const Row rows[]{
        {"Vocal, bright", "Vocal, bright"},
        {"  Spaced out  ", "Spaced out"},
        {"#2 @home; ^up", "#2 @home; ^up"},
        {"\xE3\x83\x9C\xE3\x83\xBC\xE3\x82\xAB\xE3\x83\xAB\xE3\x80\x80\xE6\x98\x8E\xE3\x82\x8B\xE3\x81\x84",
         "\xE3\x83\x9C\xE3\x83\xBC\xE3\x82\xAB\xE3\x83\xAB\xE3\x80\x80\xE6\x98\x8E\xE3\x82\x8B\xE3\x81\x84"},
        {"\xF0\x9F\x8E\xB8 Drums \xF0\x9F\xA5\x81", "\xF0\x9F\x8E\xB8 Drums \xF0\x9F\xA5\x81"},
        {"Cafe\xCC\x81 noir", "Cafe\xCC\x81 noir"},
        {"a/b", nullptr},
        {"Drums.v2.", nullptr},
        {"CON", nullptr},
        {"\xCE\xA6\xCF\x89\xCE\xBD\xCE\xAE/\xCE\x9C\xCF\x80\xCE\xAC\xCF\x83\xCE\xBF", nullptr}, // Greek
        {"\xD8\xB5\xD9\x88\xD8\xAA: \xD9\x86\xD9\x82\xD9\x8A", nullptr},                        // Arabic
        {"\xF0\x9F\x8E\xB8?", nullptr},
        {"Long name that goes on and on past the eighty characters a preset name may have!!", nullptr},
        {"   ", nullptr},
    };
    for (const auto& row : rows)
    {
        const auto typed = juce::String::fromUTF8 (row.typed);
        SCOPED_TRACE (typed);
        // The same name given to the chain presets: valid for both or for neither, and refused
        // with the same message.
        const auto chain = chainStore->prepareSave (typed.toStdString()).status;
        EXPECT_EQ (chain.ok(), row.saved != nullptr);

        panel.savePresetAs();
        auto* dialog = panel.openSaveDialog();
        ASSERT_NE (dialog, nullptr);
        ASSERT_EQ (EditorFixture::modalAlert(), dialog);
        // A person types once the window is up and its queued messages are delivered (the
        // field's own notice of its pre-filled text among them, which would undo earlier typing).
        qb::test::pumpMessages (60);
        auto* field = dialog->getTextEditor ("name");
        typeInto (*field, typed);
        ASSERT_EQ (field->getText(), typed) << "every character reached the field";
        pressKey (*field, juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (qb::test::pumpUntil (
            [&]
            {
                const auto* open = panel.openSaveDialog();
                return open == nullptr || messageOf (*open) != asked;
            }));

        if (row.saved != nullptr)
        {
            const auto saved = juce::String::fromUTF8 (row.saved);
            EXPECT_EQ (panel.openSaveDialog(), nullptr);
            if (auto* box = EditorFixture::modalAlert())
            {
                ADD_FAILURE() << "a window is open: " << box->getName() << ": " << messageOf (*box);
                EditorFixture::answer (*box, 0);
            }
            EXPECT_TRUE (userPresetDirectory().getChildFile (saved + ".qbdelaypreset").existsAsFile());
            EXPECT_EQ (rack.editor->delayPanel().presetName.text, saved) << "the name pill shows it";
            continue;
        }
        dialog = panel.openSaveDialog();
        ASSERT_NE (dialog, nullptr) << "a refused name comes back to be changed";
        EXPECT_EQ (dialog->getTextEditorContents ("name"), typed) << "as typed";
        EXPECT_EQ (messageOf (*dialog), chain.message);
        EditorFixture::answer (*dialog, 0);
    }
    EXPECT_EQ (userPresetFiles (userPresetDirectory()).size(), 6);
    rack.editor->removeFromDesktop();
}

TEST_F (EditorFixture, APanelDestroyedWithADialogOrBoxOpenIgnoresTheLateAnswer)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";
    panel->addToDesktop (0);
    saveUserPreset ("x");
    panel->saveNamedPreset ("x", false); // the replace question
    auto* question = modalAlert();
    ASSERT_NE (question, nullptr);
    panel->savePresetAs();
    ASSERT_NE (panel->openSaveDialog(), nullptr);
    panel.reset();
    // The dialog went with the panel; the question is still up. Answering it does nothing.
    question = modalAlert();
    ASSERT_NE (question, nullptr);
    answer (*question, 1);
    EXPECT_EQ (rig.processor->presetIndex(), -1);
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    qb::test::pumpMessages (30);
}

//==============================================================================
TEST (DelayEditorPlacement, TheCanvasScalesToTouchTheTopAndCentres)
{
    struct Case
    {
        int w, h;
        bool open;
        float scale, offset;
    };
    const Case cases[] = {
        {800, 450, false, 800.0f / 1100.0f, 0.0f},
        {800, 450, true, 450.0f / 716.0f, (800.0f - 1100.0f * 450.0f / 716.0f) * 0.5f},
        {1265, 690, false, 1.15f, 0.0f},
    };
    for (const auto& c : cases)
    {
        const auto p = CanvasPlacement::forArea (c.w, c.h, c.open);
        EXPECT_NEAR (p.scale, c.scale, 1e-5f);
        EXPECT_NEAR (p.offsetX, c.offset, 1e-3f);
    }
    EXPECT_NEAR (CanvasPlacement::forArea (800, 450, false).scale * 600.0f, 436.4f, 0.1f)
        << "14 px bar below";
    EXPECT_NEAR (1100.0f * CanvasPlacement::forArea (800, 450, true).scale, 691.3f, 0.1f);
}

TEST_F (EditorFixture, TheShellFollowsTheDrawerAndItsVisibilityWithoutResizing)
{
    panel.reset();
    DelayEditor editor (*rig.processor, embedded());
    EXPECT_FALSE (editor.delayPanel().viewsActive()) << "built hidden";
    editor.setSize (800, 450);
    EXPECT_NEAR (editor.canvasScale(), 0.727f, 0.001f);
    click (editor.delayPanel().advancedButton);
    EXPECT_TRUE (editor.isDrawerOpen());
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 800, 450))
        << "the drawer never resizes the editor";
    EXPECT_NEAR (editor.canvasScale(), 0.628f, 0.001f);
    EXPECT_EQ (editor.delayPanel().getHeight(), DelayPanel::kOpenHeight);

    const auto transform = editor.delayPanel().getTransform();
    editor.setSize (0, 0);
    EXPECT_EQ (editor.delayPanel().getTransform().mat02, transform.mat02) << "0 size: panel untouched";
    EXPECT_EQ (editor.delayPanel().getTransform().mat00, transform.mat00);

    editor.setVisible (true);
    EXPECT_TRUE (editor.delayPanel().viewsActive());
    EXPECT_TRUE (editor.refreshClock().isTicking());
    editor.setVisible (false);
    EXPECT_FALSE (editor.delayPanel().viewsActive());
    EXPECT_FALSE (editor.refreshClock().isTicking());
}

TEST_F (EditorFixture, TheAdapterHandsOverADelayEditorAndIgnoresForeignOnes)
{
    panel.reset();
    auto module = qb::rack::makeDelayModule (&rig.source);
    std::unique_ptr<juce::AudioProcessorEditor> editor (module->createEmbeddedEditor (embedded()));
    auto* delay = dynamic_cast<DelayEditor*> (editor.get());
    ASSERT_NE (delay, nullptr);
    module->pushEmbeddedTheme (*editor, qb::ui::ThemeId::amber, true);
    EXPECT_EQ (delay->delayPanel().palette(),
               ui::makePalette (qb::ui::Theme::forId (qb::ui::ThemeId::amber, true)));
    module->pushEmbeddedTooltipsEnabled (*editor, false);
    EXPECT_FALSE (delay->delayPanel().embeddedTooltipsEnabled());

    qb::test::expectForeignEditorIgnored (*module);
    editor.reset();
}

} // namespace

//==============================================================================
TEST (DelayEditorInRack, EveryTypedFieldTakesItsTextThroughTheRacksOwnParameters)
{
    // The editor the rack embeds, on the rack's own parameter objects: the mode is set with the
    // panel's controls (the Sync pill, the routing's Dual segment), a field opens on a
    // double-click, the text is typed key by key and Return commits it. Note names and note
    // values reach the time fields (the rack's parameters are no juce::AudioParameterChoice), a
    // note they lack goes to the nearest they have, anything else is refused there, and every
    // other field reads its number and unit.
    enum class Mode
    {
        sync,
        free,
        dual
    };
    struct Row
    {
        const char* label;
        ui::ValueEntry DelayPanel::*entry;
        const char* typed;
        const char* id;
        float start, expected; // expected == start: refused
    };
    const std::pair<Mode, std::vector<Row>> groups[] = {
        {Mode::sync,
         {
             {"dotted eighth", &DelayPanel::timeEntry, "1/8D", kTimeNoteId, 2.0f, 7.0f},
             {"quarter", &DelayPanel::timeEntry, "1/4", kTimeNoteId, 2.0f, 8.0f},
             {"a bar, any case", &DelayPanel::timeEntry, "1 BAR", kTimeNoteId, 2.0f, 13.0f},
             {"a bare number is no note", &DelayPanel::timeEntry, "8", kTimeNoteId, 2.0f, 2.0f},
             {"milliseconds are no note", &DelayPanel::timeEntry, "250 ms", kTimeNoteId, 2.0f, 2.0f},
             {"the bar as a fraction", &DelayPanel::timeEntry, "1/1", kTimeNoteId, 2.0f, 13.0f},
             {"a dotted eighth as a fraction", &DelayPanel::timeEntry, "3/16", kTimeNoteId, 2.0f, 7.0f},
             {"no such note: the nearest", &DelayPanel::timeEntry, "1/5", kTimeNoteId, 2.0f, 7.0f},
             {"past the longest: the bar", &DelayPanel::timeEntry, "2/1", kTimeNoteId, 2.0f, 13.0f},
         }},
        {Mode::free,
         {
             {"milliseconds", &DelayPanel::timeEntry, "250", kTimeMsId, 400.0f, 250.0f},
             {"seconds", &DelayPanel::timeEntry, "1.5 s", kTimeMsId, 400.0f, 1500.0f},
             {"a note in free time", &DelayPanel::timeEntry, "1/4", kTimeMsId, 400.0f, 400.0f},
             {"feedback", &DelayPanel::feedbackEntry, "55", kFeedbackPctId, 40.0f, 55.0f},
             {"feedback with its unit", &DelayPanel::feedbackEntry, "65 %", kFeedbackPctId, 40.0f, 65.0f},
             {"feedback in a foreign unit", &DelayPanel::feedbackEntry, "50 ms", kFeedbackPctId, 40.0f,
              40.0f},
             {"mix", &DelayPanel::mixEntry, "30 %", kMixPctId, 40.0f, 30.0f},
             {"drive", &DelayPanel::driveEntry, "12.5", kDrivePctId, 40.0f, 12.5f},
             {"width", &DelayPanel::widthEntry, "120%", kWidthPctId, 40.0f, 120.0f},
             {"duck", &DelayPanel::duckEntry, "25", kDuckPctId, 40.0f, 25.0f},
             {"duck, not a number", &DelayPanel::duckEntry, "lots", kDuckPctId, 40.0f, 40.0f},
         }},
        {Mode::dual,
         {
             {"left sixteenth triplet", &DelayPanel::timeEntry, "1/16T", kTimeNoteId, 2.0f, 1.0f},
             {"left dotted quarter", &DelayPanel::timeEntry, "1/4d", kTimeNoteId, 2.0f, 10.0f},
             {"right half", &DelayPanel::timeRightEntry, "1/2", kTimeNoteRId, 2.0f, 11.0f},
             {"right dotted eighth", &DelayPanel::timeRightEntry, "1/8D", kTimeNoteRId, 2.0f, 7.0f},
             {"right bare number", &DelayPanel::timeRightEntry, "8", kTimeNoteRId, 2.0f, 2.0f},
             {"right whole note", &DelayPanel::timeRightEntry, "1/1", kTimeNoteRId, 2.0f, 13.0f},
         }},
    };

    for (const auto& [mode, rows] : groups)
    {
        qb::test::RackModuleEditor<DelayEditor> rack (qb::rack::schema::ModuleType::Delay);
        ASSERT_NE (rack.editor, nullptr);
        auto& panel = rack.editor->delayPanel();
        if (mode == Mode::free)
            EditorFixture::click (panel.timeSync);
        if (mode == Mode::dual)
            panel.routingSelector.mouseDown (qb::test::mouseEventOn (panel.routingSelector, kLeft, 1, false,
                                                                     juce::Point<float> (250.0f, 15.0f)));
        panel.timerCallback(); // the refresh rebinds the time field and places the Dual controls
        ASSERT_EQ (rack.plainValue (kSyncId) > 0.5f, mode != Mode::free);
        ASSERT_EQ (rack.plainValue (kDualId) > 0.5f, mode == Mode::dual);

        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (row.label) + ": \"" + row.typed + "\"");
            rack.setPlainValue (row.id, row.start);
            auto& entry = panel.*(row.entry);
            ASSERT_EQ (entry.boundParameter(), &rack.parameter (row.id));
            ASSERT_EQ (dynamic_cast<juce::AudioParameterChoice*> (entry.boundParameter()), nullptr)
                << "the rack's own parameter object";

            entry.mouseDoubleClick (qb::test::mouseEventOn (entry, kLeft, 2));
            auto* field = entry.getEditor();
            ASSERT_NE (field, nullptr);
            for (auto c : juce::String (row.typed))
                field->keyPressed (juce::KeyPress (0, juce::ModifierKeys(), c));
            EXPECT_EQ (field->getText(), row.typed);
            field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            qb::test::pumpMessages (30); // the field hands its Return on through the message loop
            EXPECT_FALSE (entry.isOpen());
            EXPECT_NEAR (rack.plainValue (row.id), row.expected, 0.01f);
        }
    }
}

TEST (DelayEditorInRack, AfterClearEveryTextAndControlOfThePanelStandsClearAtEverySize)
{
    // Dual routing chosen and Clear pressed with synthesised clicks: "Repeats cleared" fits its
    // box and no control covers it, nor any text the display writes; no two controls of the
    // panel cover each other. The panel is one design canvas the editor scales, so sizes and the
    // open drawer change only the scale and the controls shown.
    qb::test::RackModuleEditor<DelayEditor> rack (qb::rack::schema::ModuleType::Delay);
    ASSERT_NE (rack.editor, nullptr);
    auto& editor = *rack.editor;
    auto& panel = editor.delayPanel();
    panel.routingSelector.mouseDown (
        qb::test::mouseEventOn (panel.routingSelector, kLeft, 1, false, juce::Point<float> (250.0f, 15.0f)));
    EditorFixture::click (panel.clearButton);
    panel.timerCallback();
    ASSERT_TRUE (panel.display.repeatsCleared);
    ASSERT_TRUE (panel.isDualLayout());

    using Text = ui::DelayDisplay::OverlayText;
    const auto onPanel = [&] (juce::Rectangle<float> area)
    { return area.translated ((float) panel.display.getX(), (float) panel.display.getY()); };
    const auto font = ui::archivo (11.5f, false);
    EXPECT_LE (qb::ui::type::stringWidth (font, "Repeats cleared"), Text::cleared().getWidth());
    const std::pair<const char*, juce::Rectangle<float>> texts[] = {
        {"Repeats cleared", onPanel (Text::cleared())},
        {"the Stereo offset line", onPanel (Text::offset())},
        {"PREVIEW", onPanel (Text::caption())},
        {"the readout line", onPanel (Text::readout())},
    };
    EXPECT_FALSE (texts[0].second.intersects (texts[1].second));

    for (const auto& size : {juce::Point<int> (825, 450), {1100, 600}, {1300, 720}, {800, 480}})
        for (const auto drawer : {false, true})
        {
            SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y) +
                          (drawer ? ", drawer open" : ""));
            editor.setSize (size.x, size.y);
            if (panel.advancedButton.isVisible() && editor.isDrawerOpen() != drawer)
                EditorFixture::click (panel.advancedButton);
            panel.timerCallback();
            ASSERT_EQ (editor.isDrawerOpen(), drawer);

            std::vector<juce::Component*> shown;
            for (auto* child : panel.getChildren())
                if (child->isVisible() && child != &panel.display && !child->getBounds().isEmpty())
                    shown.push_back (child);
            for (size_t i = 0; i < shown.size(); ++i)
            {
                const auto bounds = shown[i]->getBounds().toFloat();
                for (const auto& [what, area] : texts)
                    EXPECT_FALSE (bounds.intersects (area)) << what << " under " << bounds.toString();
                for (size_t j = i + 1; j < shown.size(); ++j)
                    EXPECT_FALSE (shown[i]->getBounds().intersects (shown[j]->getBounds()))
                        << shown[i]->getBounds().toString() << " and " << shown[j]->getBounds().toString();
            }
        }
}
