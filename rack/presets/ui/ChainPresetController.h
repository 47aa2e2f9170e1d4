#pragma once

#include "rack/editor/ChainPresetActions.h"
#include "rack/engine/RackV3Processor.h"
#include "rack/presets/ChainPresetStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qb::rack::ui
{
/** What the rack window's chain row drives: the name button opens the chain preset menu (load a
    factory or user chain, "Save as...", "Delete..."), the arrows load the previous or next
    preset. Lists, reads, saves and deletes through the store; loads into and marks the rack.

    It never shows anything itself and never waits for the user: every menu, dialog and message
    goes through the four presenters, which answer later. An answer can therefore arrive when
    the user has started something else, the window has closed or the rack has changed, so
    every answer is checked before it acts: the controller still exists (continuations hold a
    weak reference), the answer belongs to the newest request (every open or step retires all
    earlier ones), and the target function still yields the rack at the revision it was made
    at. A failed check drops the answer silently.

    Always owned by a shared pointer (create). Message thread only; the store blocks while it
    reads files, and saving or deleting may wait up to about 2 s for the folder lock. */
class ChainPresetController final : public ChainPresetActions,
                                    public std::enable_shared_from_this<ChainPresetController>
{
    /** Only create() makes controllers: continuations need the shared ownership. */
    struct PassKey
    {
        explicit PassKey() = default;
    };

public:
    using Target = ChainTarget;
    using TargetFunction = ChainTargetFunction;
    using Store = qb::rack::presets::ChainPresetStore;
    using Entry = Store::Entry;
    using Mark = RackV3Processor::ChainPresetMark;

    /** What the name dialog shows: the text the field starts with, and empty or the reason the
        previous attempt was refused. */
    struct NameDialog
    {
        juce::String initialName;
        juce::String message;
    };

    /** A yes/no question before a preset is replaced or deleted. */
    struct Confirmation
    {
        juce::String title;
        juce::String message;
        juce::String confirmLabel;
        bool destructive = true;
    };

    /** The four ways the controller asks and tells. Each returns at once; the first three
        answer once, later, on the message thread. */
    struct Presenters
    {
        /** Shows the menu; answers the chosen item id (0 when dismissed). */
        std::function<void (juce::PopupMenu, std::function<void (int)>)> menu;
        /** Asks for a name; answers the typed text, or nothing when cancelled. */
        std::function<void (NameDialog, std::function<void (std::optional<juce::String>)>)> nameDialog;
        /** Asks a confirmation; answers true only when confirmed. */
        std::function<void (Confirmation, std::function<void (bool)>)> confirmation;
        /** Tells a message; `ok` marks a change that was made despite the message. */
        std::function<void (juce::String, bool)> notification;
    };

    /** Menu item ids; entry i of the listing is kFirstEntryItem + i. The status lines (an
        empty group, why an entry cannot be loaded) are disabled items of kStatusLineItem, an id
        no answer ever acts on (JUCE keeps 0 for "nothing chosen"). */
    static constexpr int kSaveItem = 1;
    static constexpr int kDeleteItem = 2;
    static constexpr int kStatusLineItem = 3;
    static constexpr int kFirstEntryItem = 100;

    /** A controller over `store` (not null) with all four presenters set. */
    static std::shared_ptr<ChainPresetController> create (std::unique_ptr<Store> store,
                                                          Presenters presenters);

    /** The product's presenters: a pop-up menu below `owner` and three heap alert windows, all
        asynchronous, drawn with the owner's look-and-feel while it exists (ChainPresetPresenters.cpp).
        They hold only a safe pointer to the owner: a menu asked for after the owner went is not
        shown (and never answers); windows still open when it goes fall back to the default look. */
    static Presenters defaultPresenters (juce::Component& owner);

    ChainPresetController (PassKey, std::unique_ptr<Store> store, Presenters presenters);
    ~ChainPresetController() override;

    /** Starts a request and opens the chain preset menu for the target's rack. */
    void open (TargetFunction target) override;

    /** Starts a request and loads the preset `delta` places after the marked one in the cycle
        of loadable factory then user presets (wrapping both ways); without a marked preset in
        the cycle, +1 loads the first and −1 the last. */
    void step (TargetFunction target, int delta) override;

    ChainPresetController (const ChainPresetController&) = delete;
    ChainPresetController& operator= (const ChainPresetController&) = delete;

private:
    /** Replaces the target and numbers a new request; the number returned. */
    std::uint64_t startRequest (TargetFunction target);
    /** The target now, or {null, 0} without a target function. */
    Target currentTarget() const;
    /** The request is the newest and the target still yields a rack. */
    bool live (std::uint64_t request) const;

    /** Wraps a continuation: it runs only while this controller exists and `request` is live. */
    template<typename... Args, typename Body>
    std::function<void (Args...)> guarded (std::uint64_t request, Body body);

    bool scanEntries (std::uint64_t request, std::vector<Entry>& entries);
    void menuChosen (std::uint64_t request, const std::vector<Entry>& entries, int item);
    void load (std::uint64_t request, const Entry& entry);
    void askName (std::uint64_t request, const juce::String& initialName, const juce::String& message);
    void nameGiven (std::uint64_t request, const juce::String& typed);
    void save (std::uint64_t request, const juce::String& name, const Store::SaveIntent& intent,
               bool replaceConfirmed);
    void deleteMenu (std::uint64_t request, std::vector<Entry> entries);
    void deleteChosen (std::uint64_t request, const std::vector<Entry>& entries, int item);
    void remove (std::uint64_t request, const Entry& entry);
    void report (const qb::rack::presets::StoreResult& result);

    std::unique_ptr<Store> store;
    Presenters presenters;
    TargetFunction target;
    std::uint64_t requestCounter = 0;
};

/** True when `entry` is the preset `mark` names: the same kind (factory or user) and the same
    id, or, for a mark without an id, the same name. */
bool marks (const RackV3Processor::ChainPresetMark& mark, const ChainPresetController::Entry& entry);

/** Adds the factory (or user) entries of `entries` to `menu` as items 100 + their index: enabled
    and tickable (by `mark`) only when loadable, an unloadable one followed by a disabled line with
    its message; "No factory chains" or "No saved chains" (disabled) when there are none. */
void appendEntries (juce::PopupMenu& menu, const std::vector<ChainPresetController::Entry>& entries,
                    bool factory, const std::optional<RackV3Processor::ChainPresetMark>& mark);

} // namespace qb::rack::ui
