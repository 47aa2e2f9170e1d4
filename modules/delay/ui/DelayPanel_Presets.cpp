// The Delay panel's preset user interface: the Factory/User menu, previous and next, the "Save
// preset" dialog, the replace question and the error box. Everything is asynchronous (modal
// loops are off); every callback holds a safe pointer and does nothing once the panel is gone.

#include "foundation/ui/AlertDialogs.h"
#include "foundation/ui/FocusWhenShowing.h"
#include "foundation/ui/OpenedWindows.h"
#include "modules/delay/DelayPresets.h"
#include "modules/delay/DelayProcessor.h"
#include "modules/delay/ui/DelayPanel.h"

namespace qbdelay_m3
{
namespace
{
// Menu ids are split into ranges that must not overlap: factory items start at 1, user items at
// 1000, and the two fixed entries lie above both. Id 0 stays free because JUCE reports a dismissed
// menu as 0. The factory count has to stay below 1000, or its last ids would run into the user
// range.
constexpr int kFirstFactoryId = 1;
constexpr int kFirstUserId = 1000;
// Caps the user range so that its last id is 1000 + 899000 - 1 = 899999, one below
// kNoUserPresetsId.
constexpr int kMaxUserItems = 899000;
constexpr int kNoUserPresetsId = 900000;
constexpr int kSaveAsId = 900001;
const juce::String kErrorTitle = "Delay presets";
const juce::String kSaveMessage = "Choose a name for these settings.";
} // namespace

// Each user item's id carries the index of its file in `files`, so the callback for this menu has
// to be given the same list in the same order.
juce::PopupMenu DelayPanel::buildPresetMenu (const juce::Array<juce::File>& files)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&glassLookAndFeel);
    const auto index = processor.presetIndex();
    menu.addSectionHeader ("Factory");
    const auto* factory = factoryPresets();
    for (int i = 0; i < kNumFactoryPresets; ++i)
        menu.addItem (kFirstFactoryId + i, factory[i].name, true, index == i);

    menu.addSectionHeader ("User");
    if (files.isEmpty())
        menu.addItem (kNoUserPresetsId, "No saved user presets", false, false);
    // A user item is ticked by name, and only while the processor reports a negative preset index.
    // Without that condition, a user preset sharing the name of the loaded factory preset would be
    // ticked along with it.
    const auto current = processor.currentPresetName();
    for (int i = 0; i < std::min (files.size(), kMaxUserItems); ++i)
    {
        const auto name = files[i].getFileNameWithoutExtension();
        menu.addItem (kFirstUserId + i, userPresetLabel (name), true, index < 0 && name == current);
    }
    menu.addSeparator();
    menu.addItem (kSaveAsId, "Save as...");
    return menu;
}

// The returned function owns its copy of the file list. An id therefore still leads to the file
// that was shown, even if the preset folder changes while the menu is open.
std::function<void (int)> DelayPanel::presetMenuCallback (juce::Array<juce::File> files)
{
    return [safe = juce::Component::SafePointer<DelayPanel> (this), files = std::move (files)] (int id)
    {
        auto* panel = safe.getComponent();
        if (panel == nullptr)
            return;
        if (id >= kFirstFactoryId && id < kFirstFactoryId + kNumFactoryPresets)
        {
            panel->processor.loadFactoryPreset (id - kFirstFactoryId);
            return;
        }
        if (id == kSaveAsId)
        {
            panel->savePresetAs();
            return;
        }
        // One unsigned comparison rejects ids on both sides of the user range. A dismissed menu
        // gives 0 - 1000, which wraps to 4294966296 and fails; id 1002 gives 2 and picks files[2]
        // if the list is that long.
        const auto i = (juce::uint32) (id - kFirstUserId);
        if (i >= (juce::uint32) kMaxUserItems || i >= (juce::uint32) files.size())
            return;
        panel->showPresetError (panel->processor.loadUserPresetFrom (files[(int) i]));
    };
}

void DelayPanel::showPresetMenu()
{
    auto files = userPresetFiles (userPresetDirectory());
    // Built before the files move into the answer.
    auto menu = buildPresetMenu (files);
    qb::ui::opened_windows::showMenu (std::move (menu),
                                      juce::PopupMenu::Options().withTargetComponent (&presetName),
                                      presetMenuCallback (std::move (files)));
}

// Treats the factory presets followed by the user files as one list, read afresh from the folder
// on each step. Names and files share their indices, so a position of kNumFactoryPresets + 2 loads
// files[2].
void DelayPanel::stepPreset (int delta)
{
    const auto files = userPresetFiles (userPresetDirectory());
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileNameWithoutExtension());
    const auto position =
        ui::steppedPresetPosition (processor.presetIndex(), names, processor.currentPresetName(), delta);
    if (position < kNumFactoryPresets)
        processor.loadFactoryPreset (position);
    else
        showPresetError (processor.loadUserPresetFrom (files[position - kNumFactoryPresets]));
}

// Offers the current name as the starting text only when the preset index is exactly -1; otherwise
// the field opens empty.
void DelayPanel::savePresetAs()
{
    savePresetAs (processor.presetIndex() == -1 ? processor.currentPresetName() : juce::String(),
                  kSaveMessage);
}

void DelayPanel::savePresetAs (const juce::String& typed, const juce::String& message)
{
    // A non-null saveDialog means that the dialog is open, so a second request is ignored instead
    // of replacing the window in use.
    if (saveDialog != nullptr)
        return;
    saveDialog =
        std::make_unique<juce::AlertWindow> ("Save preset", message, juce::MessageBoxIconType::NoIcon, this);
    saveDialog->setLookAndFeel (&glassLookAndFeel);
    saveDialog->addTextEditor ("name", typed, "Name");
    saveDialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    saveDialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    const auto onClose = [safe = juce::Component::SafePointer<DelayPanel> (this)] (int result)
    {
        auto* panel = safe.getComponent();
        if (panel == nullptr || panel->saveDialog == nullptr)
            return;
        // As typed: the name rule trims it, and a refused name comes back unchanged.
        const auto text = panel->saveDialog->getTextEditorContents ("name");
        // The order matters: the text has to be read while the dialog still exists, and the dialog
        // has to be gone before saveNamedPreset runs. A refused name calls savePresetAs again,
        // which would return at once if saveDialog were still set.
        panel->saveDialog.reset();
        if (result == 1)
            panel->saveNamedPreset (text, false);
    };
    // Typing goes into the name (Return then saves what was typed), not to the first button;
    // what is typed in the rack's window before the dialog has the focus too.
    qb::ui::focusFirstWhenShowing (*saveDialog->getTextEditor ("name"), this);
    qb::ui::AlertDialogs::show (*saveDialog, onClose, false);
}

// Checks the name, then tries to save, and ends in one of four ways: the dialog again with the
// reason for the refusal, a finished save, the replace question or the error box. `typed` is kept
// apart from the checked `name` so that the user can correct the original entry.
void DelayPanel::saveNamedPreset (const juce::String& typed, bool overwrite)
{
    juce::String name;
    if (const auto checked = newPresetName (typed, name); checked.failed())
    {
        savePresetAs (typed, checked.getErrorMessage());
        return;
    }
    const auto folder = userPresetDirectory();
    const auto result = processor.saveUserPresetTo (folder, name, overwrite);
    if (result.wasOk())
    {
        // Runs the panel's timer work at once instead of leaving it to the next tick.
        timerCallback();
        return;
    }
    // The question comes only after a save without overwrite has failed and a file is found for
    // that name. Once `overwrite` is true this branch is skipped, so a replacement that fails goes
    // to the error box and cannot ask again.
    if (const auto existing = existingUserPresetFile (folder, name); !overwrite && existing.existsAsFile())
    {
        const auto onAnswer = [safe = juce::Component::SafePointer<DelayPanel> (this), name] (int answer)
        {
            // Any answer but the confirmation leaves the file alone. Confirming repeats the whole
            // save with `overwrite` set, including the name check.
            if (answer == qb::ui::AlertDialogs::kConfirmed)
                if (auto* panel = safe.getComponent())
                    panel->saveNamedPreset (name, true);
        };
        // As every question that replaces a file: Cancel | Replace, Cancel the default, so a
        // Return pressed by mistake keeps the file.
        qb::ui::AlertDialogs::showFileQuestion (
            juce::MessageBoxIconType::QuestionIcon, "Replace preset?",
            juce::String (juce::CharPointer_UTF8 ("A preset named \xe2\x80\x9c")) +
                existing.getFileNameWithoutExtension() +
                juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9d already exists.")),
            "Replace", this, onAnswer);
        return;
    }
    showPresetError (result);
}

// Successful results are ignored here, so callers can pass on every load result without testing it
// first.
void DelayPanel::showPresetError (const juce::Result& result)
{
    if (result.wasOk())
        return;
    qb::ui::AlertDialogs::showMessage (juce::MessageBoxIconType::WarningIcon, kErrorTitle,
                                       result.getErrorMessage(), "OK", this);
}

} // namespace qbdelay_m3
