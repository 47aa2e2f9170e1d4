#pragma once

#include "foundation/directory/InstanceInfo.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace qb::directory
{
/** The process-wide register of live instances of one processor type T: ids, registration
    numbers, track names and colours, custom names, and change notification.

    Not locked: every operation except instance() runs on the message thread, and listeners are
    called synchronously inside the operation that made the change. Registration does not keep
    a processor alive; a processor must remove itself before it is destroyed. */
template<typename T>
class InstanceDirectory
{
public:
    using Entry = InstanceInfo<T>;
    using Listener = std::function<void()>;

    /** The directory of T, created on first use and kept for the rest of the process. */
    static InstanceDirectory& instance()
    {
        static InstanceDirectory directory;
        return directory;
    }

    /** Registers a processor under a fresh id and the next number, then notifies.
        Adding one processor twice gives two entries. */
    juce::Uuid add (T& processor)
    {
        assertMessageThread();
        Entry entry;
        entry.number = nextNumber++;
        entry.processor = &processor;
        entries.push_back (entry);
        notify();
        return entry.id;
    }

    /** Erases the entry with that id and notifies; nothing when none has it. */
    void remove (const juce::Uuid& id)
    {
        assertMessageThread();
        const auto it = findEntry (id);
        if (it == entries.end())
            return;

        entries.erase (it);
        notify();
    }

    /** The processor registered under that id, or null. */
    T* find (const juce::Uuid& id) const
    {
        assertMessageThread();
        const auto it =
            std::find_if (entries.begin(), entries.end(), [&] (const Entry& e) { return e.id == id; });
        return it != entries.end() ? it->processor : nullptr;
    }

    /** Sets the custom name exactly as given (trimming is the caller's) and notifies, also when
        unchanged; nothing when no entry has the id. */
    void rename (const juce::Uuid& id, const juce::String& name)
    {
        assertMessageThread();
        const auto it = findEntry (id);
        if (it == entries.end())
            return;

        it->customName = name;
        notify();
    }

    /** Sets both the track name and colour and notifies; a caller with only one new value
        passes the stored one for the other. Nothing when no entry has the id. */
    void setTrackInfo (const juce::Uuid& id, const juce::String& trackName, juce::Colour trackColour)
    {
        assertMessageThread();
        const auto it = findEntry (id);
        if (it == entries.end())
            return;

        it->trackName = trackName;
        it->trackColour = trackColour;
        notify();
    }

    /** Copies of all entries in registration order (ascending number). */
    std::vector<InstanceInfo<T>> snapshot() const
    {
        assertMessageThread();
        std::vector<InstanceInfo<T>> copies (entries.begin(), entries.end());
        std::sort (copies.begin(), copies.end(),
                   [] (const InstanceInfo<T>& a, const InstanceInfo<T>& b) { return a.number < b.number; });
        return copies;
    }

    /** Stores a change listener and returns its token (1, 2, 3 ...). */
    int addListener (Listener listener)
    {
        assertMessageThread();
        const auto token = nextListenerId++;
        listeners.emplace (token, std::move (listener));
        return token;
    }

    /** Erases the listener with that token; nothing when there is none. */
    void removeListener (int token)
    {
        assertMessageThread();
        listeners.erase (token);
    }

    /** Calls every listener in ascending token order. The walk runs over a copy, so a listener
        added meanwhile is first called by the next notify, and one removed meanwhile may still
        be called in this walk. */
    void notify()
    {
        assertMessageThread();
        const auto walk = listeners;
        for (const auto& [token, listener] : walk)
            if (listener)
                listener();
    }

    /** The registered instances in registration order. Message thread only; a caller that
        changes one in place calls notify() afterwards. */
    std::vector<Entry> entries;

private:
    InstanceDirectory() = default;

    typename std::vector<Entry>::iterator findEntry (const juce::Uuid& id)
    {
        return std::find_if (entries.begin(), entries.end(), [&] (const Entry& e) { return e.id == id; });
    }

    static void assertMessageThread() { JUCE_ASSERT_MESSAGE_THREAD; }

    std::map<int, Listener> listeners;
    int nextListenerId = 1;
    int nextNumber = 1;
};

} // namespace qb::directory
