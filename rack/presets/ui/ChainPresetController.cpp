/*
 * Runs the chain preset menu, the previous and next steps, and the save and delete dialogs as
 * chains of short continuations. Opening or stepping takes a new request number and target; the
 * listing is then read from the store, and the user's answers come back through guarded callbacks
 * that carry that number and their own copies of the data. Loading hands the stored state to the
 * processor and marks it, while saving captures the processor's state before writing. Refusals
 * while saving lead back to the name dialog, and other failures go to the notification presenter.
 */
#include "rack/presets/ui/ChainPresetController.h"

#include <algorithm>

namespace qb::rack::ui
{
namespace
{
using qb::rack::presets::ChainPreset;
using qb::rack::presets::StoreResult;

// The messages of failures that have no store message of their own (an exception).
const char* const kListFailed = "The preset list could not be read. Please try again.";
const char* const kReadFailed = "The preset could not be loaded. Please try again.";
const char* const kNameCheckFailed = "The preset name could not be checked. Please try again.";
const char* const kSaveFailed = "The preset could not be saved. Please try again.";
const char* const kDeleteFailed = "The preset could not be deleted. Please try again.";
const char* const kRecallRefused = "The chain could not be loaded. The current Rozu is unchanged.";
const char* const kCaptureRefused = "The current chain could not be captured.";

// Codes for results made here when a store call throws: 5 for listing, reading and checking a
// name, 6 for saving and deleting.
constexpr int kReadCode = 5;
constexpr int kWriteCode = 6;

// Decides what may be deleted: it enables "Delete...", fills the delete menu and is tested again
// on the answer.
bool loadableUser (const ChainPresetController::Entry& entry)
{
    return !entry.factory && entry.status.ok();
}

/** What `call` returns, or `failure` when it throws: a store call that failed in an unforeseen
    way is told like any refusal, and the step ends as for one. */
template<typename Result, typename Call>
Result orOnThrow (Call&& call, Result failure)
{
    // The call may have filled its output partly before it threw. A listing keeps those entries
    // and the menu shows them, whereas a preset is not used after a failed read.
    try
    {
        return call();
    }
    catch (...)
    {
        return failure;
    }
}

juce::String quotedQuestion (const char* verb, const juce::String& name)
{
    return juce::String (verb) + " \"" + name + "\"?";
}

/** Names the preset as it is stored, and says so when the save writes its name otherwise (a
    name typed in other letter case or Unicode form finds the same preset). */
juce::String replaceQuestion (const ChainPresetController::Store::SaveIntent& intent)
{
    // With "Warm Pad" stored and "warm pad" as the new name, the text is: Replace "Warm Pad"? Its
    // name will be saved as "warm pad".
    const auto stored = intent.replacedName.isNotEmpty() ? intent.replacedName : intent.name;
    auto question = quotedQuestion ("Replace", stored);
    if (intent.name != stored)
        question << " Its name will be saved as \"" << intent.name << "\".";
    return question;
}
} // namespace

//==============================================================================
bool marks (const RackV3Processor::ChainPresetMark& mark, const ChainPresetController::Entry& entry)
{
    // The kind is compared first, so a factory and a user preset of the same name are not
    // confused. Once the mark has an id the name no longer counts, and an entry whose name differs
    // still matches.
    if (mark.isFactory != entry.factory)
        return false;
    return mark.id.isNotEmpty() ? mark.id == entry.id : mark.name == entry.name;
}

void appendEntries (juce::PopupMenu& menu, const std::vector<ChainPresetController::Entry>& entries,
                    bool factory, const std::optional<RackV3Processor::ChainPresetMark>& mark)
{
    bool any = false;
    // The loop runs over the whole listing, not over one group, so that an item id leads straight
    // back to its entry. With a factory entry at 0 and a user entry at 1, the user entry gets id
    // 101 although it comes first in its group.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        if (entry.factory != factory)
            continue;
        // Set before the entry's status is looked at, so a group holding only unloadable entries
        // shows their messages and not the line for an empty group.
        any = true;
        const bool loadable = entry.status.ok();
        menu.addItem (ChainPresetController::kFirstEntryItem + static_cast<int> (i), entry.name, loadable,
                      loadable && mark.has_value() && marks (*mark, entry));
        if (!loadable)
            menu.addItem (ChainPresetController::kStatusLineItem, entry.status.message, false);
    }
    if (!any)
        menu.addItem (ChainPresetController::kStatusLineItem,
                      factory ? "No factory chains" : "No saved chains", false);
}

//==============================================================================
std::shared_ptr<ChainPresetController> ChainPresetController::create (std::unique_ptr<Store> store,
                                                                      Presenters presenters)
{
    // make_shared needs a public constructor. The private PassKey keeps outsiders from calling it,
    // and its explicit constructor stops them from passing a bare {} instead.
    return std::make_shared<ChainPresetController> (PassKey{}, std::move (store), std::move (presenters));
}

ChainPresetController::ChainPresetController (PassKey, std::unique_ptr<Store> s, Presenters p)
    : store (std::move (s))
    , presenters (std::move (p))
{
    jassert (store != nullptr);
    // jassert acts in debug builds only, so each presenter is tested again where it is used.
    jassert (presenters.menu && presenters.nameDialog && presenters.confirmation && presenters.notification);
}

ChainPresetController::~ChainPresetController() = default;

//==============================================================================
// Requests. Every open and step numbers a new request and keeps its target function; every
// step below and every continuation checks that its request is still the newest and that the
// target still yields a rack, after each store call and before it shows or changes anything.

std::uint64_t ChainPresetController::startRequest (TargetFunction t)
{
    target = std::move (t);
    // Raising the counter is what retires older work: once request 5 exists, an answer made for
    // request 4 fails live().
    return ++requestCounter;
}

ChainPresetController::Target ChainPresetController::currentTarget() const
{
    return target ? target() : Target{};
}

bool ChainPresetController::live (std::uint64_t request) const
{
    // The number is compared first, so a retired request does not call the target function that
    // belongs to its successor.
    return request == requestCounter && currentTarget().processor != nullptr;
}

template<typename... Args, typename Body>
std::function<void (Args...)> ChainPresetController::guarded (std::uint64_t request, Body body)
{
    // A weak reference lets the controller go while a dialog is still open. Locking it then keeps
    // the controller alive until the body has returned, even if the body leads to the last outside
    // owner letting go.
    return [weak = weak_from_this(), request, body = std::move (body)] (Args... args)
    {
        const auto self = weak.lock();
        if (self == nullptr || !self->live (request))
            return;
        body (*self, std::move (args)...);
    };
}

//==============================================================================
void ChainPresetController::open (TargetFunction t)
{
    const auto request = startRequest (std::move (t));
    if (!live (request))
        return;

    std::vector<Entry> entries;
    if (!scanEntries (request, entries))
        return;
    // scanEntries returned true, so the request was live and the target yields a processor to
    // dereference. The same holds in step().
    const auto mark = currentTarget().processor->chainPresetMark();

    juce::PopupMenu menu;
    menu.addSectionHeader ("Factory");
    appendEntries (menu, entries, true, mark);
    menu.addSectionHeader ("User");
    appendEntries (menu, entries, false, mark);
    menu.addSeparator();
    menu.addItem (kSaveItem, "Save as...");
    menu.addItem (kDeleteItem, "Delete...", std::any_of (entries.begin(), entries.end(), loadableUser));

    // The listing is copied into the continuation. Item 102 therefore still means the third entry
    // shown, whatever has happened to the folder since.
    if (presenters.menu)
        presenters.menu (std::move (menu),
                         guarded<int> (request, [request, entries] (ChainPresetController& self, int item)
                                       { self.menuChosen (request, entries, item); }));
}

void ChainPresetController::step (TargetFunction t, int delta)
{
    // The request starts before delta is tested, so even a step of 0 retires a menu or dialog that
    // is still waiting.
    const auto request = startRequest (std::move (t));
    if (!live (request) || delta == 0)
        return;

    std::vector<Entry> entries;
    if (!scanEntries (request, entries))
        return;

    // The cycle: loadable factory entries, then loadable user entries, each in listing order.
    std::vector<const Entry*> cycle;
    // The cycle holds pointers into `entries`, which must not change until load() below has
    // returned.
    for (const bool factory : {true, false})
        for (const auto& entry : entries)
            if (entry.factory == factory && entry.status.ok())
                cycle.push_back (&entry);
    if (cycle.empty())
        return;

    const auto n = static_cast<std::int64_t> (cycle.size());
    // Used when no preset is marked or the marked one is not in the cycle, for instance because it
    // was deleted or cannot be loaded.
    std::int64_t next = delta > 0 ? 0 : n - 1;
    if (const auto mark = currentTarget().processor->chainPresetMark())
    {
        const auto found = std::find_if (cycle.begin(), cycle.end(),
                                         [&] (const Entry* entry) { return marks (*mark, *entry); });
        if (found != cycle.end())
            next = ((std::distance (cycle.begin(), found) + delta) % n + n) % n;
    }
    load (request, *cycle[static_cast<size_t> (next)]);
}

//==============================================================================
bool ChainPresetController::scanEntries (std::uint64_t request, std::vector<Entry>& entries)
{
    const auto result =
        orOnThrow<StoreResult> ([&] { return store->scan (entries); }, {kReadCode, kListFailed});
    if (!live (request))
        return false;
    // A failed listing is told, and the menu still opens with what there is.
    if (!result.ok() && presenters.notification)
        presenters.notification (result.message, false);
    // Checked once more because the notification presenter runs outside code, which may start
    // another request or close the target.
    return live (request);
}

void ChainPresetController::menuChosen (std::uint64_t request, const std::vector<Entry>& entries, int item)
{
    if (item == kDeleteItem)
    {
        deleteMenu (request, entries);
        return;
    }
    if (item == kSaveItem)
    {
        const auto mark = currentTarget().processor->chainPresetMark();
        // A marked user preset offers its own name; with a factory mark or none the field starts
        // empty.
        askName (request, mark.has_value() && !mark->isFactory ? mark->name : juce::String(), {});
        return;
    }
    // A dismissed menu (0) or a status line (3) makes the difference negative, which becomes a
    // huge index as size_t. The test against kFirstEntryItem rules these out.
    const auto index = static_cast<size_t> (item - kFirstEntryItem);
    if (item >= kFirstEntryItem && index < entries.size() && entries[index].status.ok())
        load (request, entries[index]);
}

void ChainPresetController::load (std::uint64_t request, const Entry& entry)
{
    ChainPreset preset;
    const auto result =
        orOnThrow<StoreResult> ([&] { return store->read (entry, preset); }, {kReadCode, kReadFailed});
    if (!live (request))
        return;
    if (!result.ok())
    {
        if (presenters.notification)
            presenters.notification (result.message, false);
        return;
    }

    // The target is asked after the blocking read, and only once, so that the processor and the
    // revision passed to it belong together.
    const auto t = currentTarget();
    if (t.processor == nullptr)
        return;
    if (t.processor->recallChainPreset (preset.state, t.revision))
    {
        // The recall moved the revision: the processor is the one taken before it.
        t.processor->markChainPreset ({entry.name, entry.factory, entry.id});
        return;
    }
    if (live (request) && presenters.notification)
        presenters.notification (kRecallRefused, false);
}

//==============================================================================
void ChainPresetController::askName (std::uint64_t request, const juce::String& initialName,
                                     const juce::String& message)
{
    // Every refused attempt to save returns here under the same request number, with the typed
    // text and the reason, so the user can correct the name. Cancelling gives no value and ends
    // the request.
    if (!live (request) || !presenters.nameDialog)
        return;
    presenters.nameDialog ({initialName, message},
                           guarded<std::optional<juce::String>> (
                               request,
                               [request] (ChainPresetController& self, std::optional<juce::String> typed)
                               {
                                   if (typed.has_value())
                                       self.nameGiven (request, *typed);
                               }));
}

void ChainPresetController::nameGiven (std::uint64_t request, const juce::String& typed)
{
    Store::SaveIntent refused;
    // Only the status is filled in. It takes the refusal path below, so an exception reopens the
    // dialog with the typed text.
    refused.status = {kReadCode, kNameCheckFailed};
    // The typed text as it is (untrimmed): the store applies the name rules.
    const auto intent = orOnThrow ([&] { return store->prepareSave (typed.toStdString()); }, refused);
    if (!live (request))
        return;
    if (!intent.status.ok())
    {
        askName (request, typed, intent.status.message);
        return;
    }
    if (!intent.replaces)
    {
        // No question was asked, so the store is told that no replacement was confirmed.
        save (request, typed, intent, false);
        return;
    }
    // The intent travels by value into the answer, so the save uses the same one the question
    // described.
    if (presenters.confirmation)
        presenters.confirmation (
            {"Replace user preset", replaceQuestion (intent), "Replace", true},
            guarded<bool> (request,
                           [request, typed, intent] (ChainPresetController& self, bool confirmed)
                           {
                               if (confirmed)
                                   self.save (request, typed, intent, true);
                           }));
}

void ChainPresetController::save (std::uint64_t request, const juce::String& name,
                                  const Store::SaveIntent& intent, bool replaceConfirmed)
{
    if (!live (request))
        return;
    const auto t = currentTarget();

    // The chain as it was when the request began: a capture at a moved revision is refused.
    qb::rack::schema::SessionState session;
    if (!t.processor->captureChainPreset (session, t.revision))
    {
        askName (request, name, kCaptureRefused);
        return;
    }
    // The capture runs processor code, so the request is checked again before anything is written
    // to disk.
    if (!live (request))
        return;

    // The store names the file and the preset after the intent.
    const auto result = orOnThrow<StoreResult> (
        [&] {
            return store->save ({{}, session}, intent, replaceConfirmed);
        },
        {kWriteCode, kSaveFailed});
    if (!live (request))
        return;
    if (!result.ok())
    {
        askName (request, name, result.message);
        return;
    }
    // The mark takes the name and id from the intent and not the typed text, so later comparisons
    // go by the stored preset's id when there is one.
    t.processor->markChainPreset ({intent.name, false, intent.id}, session);
    report (result);
}

//==============================================================================
void ChainPresetController::deleteMenu (std::uint64_t request, std::vector<Entry> entries)
{
    if (!live (request) || !presenters.menu)
        return;
    juce::PopupMenu menu;
    menu.addSectionHeader ("Delete a saved chain");
    // Ids keep the position in the full listing although entries are skipped: user entries at 1
    // and 3 become 101 and 103. They may equal ids of the main menu, but each menu has its own
    // continuation.
    for (size_t i = 0; i < entries.size(); ++i)
        if (loadableUser (entries[i]))
            menu.addItem (kFirstEntryItem + static_cast<int> (i), entries[i].name);
    presenters.menu (std::move (menu), guarded<int> (request, [request, entries = std::move (entries)] (
                                                                  ChainPresetController& self, int item)
                                                     { self.deleteChosen (request, entries, item); }));
}

void ChainPresetController::deleteChosen (std::uint64_t request, const std::vector<Entry>& entries, int item)
{
    const auto index = static_cast<size_t> (item - kFirstEntryItem);
    if (item < kFirstEntryItem || index >= entries.size() || !loadableUser (entries[index]) ||
        !presenters.confirmation)
        return;
    const auto& entry = entries[index];
    // Capturing `entry` copies it. The listing it refers to belongs to the menu's continuation and
    // may be gone when the user answers.
    presenters.confirmation ({"Delete user preset", quotedQuestion ("Delete", entry.name), "Delete", true},
                             guarded<bool> (request,
                                            [request, entry] (ChainPresetController& self, bool confirmed)
                                            {
                                                if (confirmed)
                                                    self.remove (request, entry);
                                            }));
}

void ChainPresetController::remove (std::uint64_t request, const Entry& entry)
{
    // Reached only from a confirmed question, which is why the store is passed true.
    const auto result =
        orOnThrow<StoreResult> ([&] { return store->remove (entry, true); }, {kWriteCode, kDeleteFailed});
    if (!live (request))
        return;
    if (result.ok())
    {
        // The mark is read after the deletion and cleared only when it names the deleted preset; a
        // mark on another preset stays.
        auto* processor = currentTarget().processor;
        if (const auto mark = processor->chainPresetMark(); mark.has_value() && marks (*mark, entry))
            processor->clearChainPresetMark();
    }
    report (result);
}

void ChainPresetController::report (const StoreResult& result)
{
    // A plain success is silent. A success with incomplete cleanup shows its message with true, a
    // failure shows its message with false.
    if ((!result.ok() || result.cleanupIncomplete) && presenters.notification)
        presenters.notification (result.message, result.ok());
}

} // namespace qb::rack::ui
