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

    Threads: every operation may be called from any thread (never the audio thread: they lock
    and allocate). The entries live under the directory's own lock, so an entry never outlives
    the remove() that a processor makes before it is destroyed: once remove() returns, no
    reader gets the processor again and no withProcessor() call on it is still running.
    Listeners run on the message thread only: synchronously inside the operation that made the
    change when it runs on the message thread or under the message-manager lock (as JUCE's VST3
    wrapper destroys plug-ins), otherwise from a posted message.

    A pointer from find() or snapshot() is safe to use only while the caller knows the processor
    lives; a caller that cannot know it (an editor showing another instance) goes through
    withProcessor(). Registration does not keep a processor alive. */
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
        Entry entry;
        entry.processor = &processor;
        {
            const juce::ScopedLock hold (lock);
            entry.number = nextNumber++;
            entries.push_back (entry);
        }
        notify();
        return entry.id;
    }

    /** Erases the entry with that id and notifies; nothing when none has it. Waits for a
        withProcessor() call running on the entry to return. */
    void remove (const juce::Uuid& id)
    {
        {
            const juce::ScopedLock hold (lock);
            const auto it = findEntry (id);
            if (it == entries.end())
                return;

            entries.erase (it);
        }
        notify();
    }

    /** The processor registered under that id, or null. */
    T* find (const juce::Uuid& id) const
    {
        const juce::ScopedLock hold (lock);
        const auto it = findEntry (id);
        return it != entries.end() ? it->processor : nullptr;
    }

    /** Calls `use` with the processor registered under that id, under the directory's lock:
        the processor cannot be removed, and so not destroyed, before `use` returns. False
        (and `use` is not called) when no entry has the id. `use` may call the directory again
        on the same thread; it must not wait for another thread or the message-manager lock
        (a processor being destroyed on that thread may wait for this call). */
    template<typename Use>
    bool withProcessor (const juce::Uuid& id, Use&& use) const
    {
        const juce::ScopedLock hold (lock);
        const auto it = findEntry (id);
        if (it == entries.end())
            return false;

        use (*it->processor);
        return true;
    }

    /** Sets the custom name exactly as given (trimming is the caller's) and notifies, also when
        unchanged; nothing when no entry has the id. */
    void rename (const juce::Uuid& id, const juce::String& name)
    {
        {
            const juce::ScopedLock hold (lock);
            const auto it = findEntry (id);
            if (it == entries.end())
                return;

            it->customName = name;
        }
        notify();
    }

    /** Sets both the track name and colour and notifies; a caller with only one new value
        passes the stored one for the other. Nothing when no entry has the id. */
    void setTrackInfo (const juce::Uuid& id, const juce::String& trackName, juce::Colour trackColour)
    {
        {
            const juce::ScopedLock hold (lock);
            const auto it = findEntry (id);
            if (it == entries.end())
                return;

            it->trackName = trackName;
            it->trackColour = trackColour;
        }
        notify();
    }

    /** Copies of all entries in registration order (ascending number). */
    std::vector<InstanceInfo<T>> snapshot() const
    {
        std::vector<InstanceInfo<T>> copies;
        {
            const juce::ScopedLock hold (lock);
            copies.assign (entries.begin(), entries.end());
        }
        std::sort (copies.begin(), copies.end(),
                   [] (const InstanceInfo<T>& a, const InstanceInfo<T>& b) { return a.number < b.number; });
        return copies;
    }

    /** Stores a change listener and returns its token (1, 2, 3 ...). */
    int addListener (Listener listener)
    {
        const juce::ScopedLock hold (lock);
        const auto token = nextListenerId++;
        listeners.emplace (token, std::move (listener));
        return token;
    }

    /** Erases the listener with that token; nothing when there is none. */
    void removeListener (int token)
    {
        const juce::ScopedLock hold (lock);
        listeners.erase (token);
    }

    /** Calls every listener in ascending token order, on the message thread (see the class
        note; without a message manager, on the calling thread). The walk runs over a copy taken
        when it starts, outside the lock, so a listener added meanwhile is first called by the
        next notify, and one removed meanwhile may still be called in this walk. */
    void notify()
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        if (mm != nullptr && !mm->currentThreadHasLockedMessageManager())
        {
            // The directory lives for the rest of the process, so the message may outlive any
            // processor; a message never delivered (shutdown) is dropped whole.
            juce::MessageManager::callAsync ([this] { notify(); });
            return;
        }

        std::map<int, Listener> walk;
        {
            const juce::ScopedLock hold (lock);
            walk = listeners;
        }
        for (const auto& [token, listener] : walk)
            if (listener)
                listener();
    }

private:
    InstanceDirectory() = default;

    typename std::vector<Entry>::iterator findEntry (const juce::Uuid& id)
    {
        return std::find_if (entries.begin(), entries.end(), [&] (const Entry& e) { return e.id == id; });
    }

    typename std::vector<Entry>::const_iterator findEntry (const juce::Uuid& id) const
    {
        return std::find_if (entries.begin(), entries.end(), [&] (const Entry& e) { return e.id == id; });
    }

    /** Recursive, so a withProcessor() callback may call the directory again. */
    juce::CriticalSection lock;
    std::vector<Entry> entries;
    std::map<int, Listener> listeners;
    int nextListenerId = 1;
    int nextNumber = 1;
};

} // namespace qb::directory
