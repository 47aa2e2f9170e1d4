// Tempo-sync conversion: when "sync" (or "dual") switches, the time in use is converted into the
// other representation so the echo does not jump. A watcher posts the converted value in an
// atomic word (any thread), the audio thread applies it at once, and the 30 Hz commit writes it
// into the target parameter as one host gesture. Sequence numbers and a recall generation settle
// races with other writers and with recalls.

#include "modules/delay/DelayProcessor.h"

#include "modules/delay/DelayTiming.h"
#include "modules/delay/ParameterIds.h"

#include <bit>
#include <cmath>

namespace qbdelay_m3
{
namespace
{
// Layout of a conversion word: bit 63 is the sync state last seen, bit 62 says a conversion waits,
// bits 31 to 61 hold the converted value and bits 0 to 30 the target's value when it was posted.
// Sync turning on with note 4 set and note 7 nearest gives kBaseline | kPending | (7 << 31) | 4,
// from which convertedBits reads 7 and startBits 4. Packing all four into one atomic lets a reader
// never see a value paired with the wrong state.
constexpr std::uint64_t kBaseline = 1ull << 63;
constexpr std::uint64_t kPending = 1ull << 62;
constexpr std::uint64_t kLow31 = 0x7FFFFFFFull;

std::uint64_t convertedBits (std::uint64_t word) noexcept
{
    return (word >> 31) & kLow31;
}
std::uint64_t startBits (std::uint64_t word) noexcept
{
    return word & kLow31;
}
bool baselineOn (std::uint64_t word) noexcept
{
    return (word & kBaseline) != 0;
}
bool pending (std::uint64_t word) noexcept
{
    return (word & kPending) != 0;
}

/** The 31 low bits of a float (its sign dropped): how a "time_ms" value travels in a word. */
std::uint32_t low31 (float value) noexcept
{
    return std::bit_cast<std::uint32_t> (value) & 0x7FFFFFFFu;
}
// Rebuilds the float with a clear sign bit, so the round trip through low31 is exact for values
// that are not negative.
float floatFrom31 (std::uint64_t bits) noexcept
{
    return std::bit_cast<float> ((std::uint32_t) (bits & kLow31));
}

std::uint32_t noteIndexOf (float plain) noexcept
{
    // Casting NaN or infinity to int is undefined behaviour, so such values become note 0 before
    // the cast.
    if (!std::isfinite (plain))
        return 0;
    return (std::uint32_t) clampNote ((int) std::nearbyint (plain));
}

/** A token that compares equal only for the calling thread. */
const void* thisThreadToken() noexcept
{
    thread_local char token = 0;
    return &token;
}
} // namespace

// Values arrive normalised. The two switches are decided at 0.5 here, while a time is passed on as
// it is and turned into a plain value by timeWritten.
void DelayProcessor::watchedChanged (Watched which, float value) noexcept
{
    switch (which)
    {
        case watchSync:
            syncChanged (value > 0.5f);
            break;
        case watchDual:
            dualChanged (value > 0.5f);
            break;
        case watchTimeMs:
        case watchTimeNote:
            timeWritten (which, value);
            break;
    }
}

// Posts a conversion when the switch really changes state; a repeated notification matches the
// baseline bit and returns. The new word is built from scratch, so an older waiting conversion is
// dropped. Each failed exchange reloads the word and recomputes everything, because the source of
// the conversion may have changed with it.
void DelayProcessor::syncChanged (bool on) noexcept
{
    if (timeMsParameter == nullptr || timeNoteParameter == nullptr || dualParameter == nullptr)
        return;
    auto word = syncWord.load (std::memory_order_acquire);
    for (;;)
    {
        if (baselineOn (word) == on)
            return;
        // During a recall the incoming values are meant as they are, and with dual on no
        // conversion is made either. The word then carries just the new baseline.
        const bool noConversion = recallDepth.load() > 0 || plainOf (*dualParameter) >= 0.5f;
        std::uint64_t next = 0;
        const auto tempo = publishedBpm.load (std::memory_order_relaxed);
        if (on)
        {
            next = kBaseline;
            if (!noConversion)
            {
                // A waiting free-time conversion is what is being heard, though its parameter
                // still holds the older time, so it takes precedence as the starting point.
                const auto ms = pending (word) ? (double) floatFrom31 (convertedBits (word))
                                               : (double) plainOf (*timeMsParameter);
                const auto note = (std::uint64_t) nearestNote (ms, tempo);
                const auto current = (std::uint64_t) noteIndexOf (plainOf (*timeNoteParameter));
                next = kBaseline | kPending | (note << 31) | current;
            }
        }
        else if (!noConversion)
        {
            // The note comes from the parameter; an uncommitted note conversion is not consulted.
            const auto ms = syncedFreeMsStored ((int) noteIndexOf (plainOf (*timeNoteParameter)), tempo);
            next = kPending | ((std::uint64_t) low31 (ms) << 31) | low31 (plainOf (*timeMsParameter));
        }
        if (syncWord.compare_exchange_weak (word, next, std::memory_order_acq_rel, std::memory_order_acquire))
            return;
    }
}

void DelayProcessor::dualChanged (bool on) noexcept
{
    if (dualBaseline.exchange (on))
        return;
    const auto word = syncWord.load (std::memory_order_acquire);
    if (on && recallDepth.load() == 0 && !baselineOn (word) && timeMsParameter != nullptr &&
        timeNoteParameter != nullptr)
    {
        // Free time is in use while sync is off, so a waiting millisecond conversion is preferred
        // over the parameter, as in syncChanged.
        const auto ms = pending (word) ? (double) floatFrom31 (convertedBits (word))
                                       : (double) plainOf (*timeMsParameter);
        const auto note = (std::uint64_t) nearestNote (ms, publishedBpm.load (std::memory_order_relaxed));
        // Carries no baseline bit, as the dual state is kept in dualBaseline. The low bits
        // remember the note being replaced, which applyPendingConversions later compares with a
        // captured state.
        dualWord.store (kPending | (note << 31) | noteIndexOf (plainOf (*timeNoteParameter)),
                        std::memory_order_release);
        return;
    }
    dualWord.store (0, std::memory_order_release);
}

// Runs for every write of either time, the commit's own included. It first withdraws a conversion
// aimed at this parameter, then numbers the write so that commitOne can tell which came last. The
// commit relies on this: its own write clears the pending bit here.
void DelayProcessor::timeWritten (Watched which, float normalised) noexcept
{
    const bool isNote = which == watchTimeNote;
    auto* parameter = isNote ? timeNoteParameter : timeMsParameter;
    if (parameter == nullptr)
        return;
    const auto plain = parameter->convertFrom0to1 (normalised);

    // Any write of a conversion's target withdraws the posted conversion: the new value wins.
    if (isNote)
    {
        auto dual = dualWord.load (std::memory_order_acquire);
        while (pending (dual) && !dualWord.compare_exchange_weak (dual, dual & ~kPending))
        {
        }
    }
    auto word = syncWord.load (std::memory_order_acquire);
    // Sync on means the note is the target, sync off means the milliseconds, so the baseline bit
    // must equal isNote. A failed exchange reloads the word and the conditions are tested again,
    // which spares a newer conversion with the other target.
    while (pending (word) && baselineOn (word) == isNote &&
           !syncWord.compare_exchange_weak (word, word & ~kPending))
    {
    }

    auto& log = isNote ? timeNoteLog : timeMsLog;
    const auto sequence = log.counter.fetch_add (1) + 1;
    // Notifications run on the thread that sets the parameter, so the token identifies the
    // commit's own write. It is recorded apart from foreign writes, along with the recall
    // generation in force at that moment.
    if (committingThread.load() == thisThreadToken())
    {
        selfSequence.store (sequence);
        selfGeneration.store (recallGeneration.load());
        return;
    }
    const auto value = isNote ? noteIndexOf (plain) : low31 (plain);
    // Sequence and value share one word so that commitOne reads a matching pair.
    const auto entry = ((std::uint64_t) sequence << 32) | value;
    auto stored = log.lastForeign.load();
    // Only a higher sequence replaces the entry: with 5 stored, a delayed thread carrying 4 leaves
    // the loop without writing.
    while ((std::uint32_t) (stored >> 32) < sequence &&
           !log.lastForeign.compare_exchange_weak (stored, entry))
    {
    }
}

// The token must be in place before the value is set, since timeWritten checks it during that
// call, and is cleared afterwards so that later writes from this thread count as foreign.
void DelayProcessor::writeAsCommit (juce::RangedAudioParameter& parameter, float plainValue)
{
    committingThread.store (thisThreadToken());
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
    parameter.endChangeGesture();
    committingThread.store (nullptr);
}

// Writes first and examines the logs afterwards, repairing the parameter if the write collided
// with another. With snapshot 10, a foreign write 11 and our write 12, 11 lies between them, so
// its value is written back as 13; the next pass starts from 12, finds nothing newer and returns
// true.
bool DelayProcessor::commitOne (juce::RangedAudioParameter& parameter, WriteLog& log, float value,
                                std::uint32_t snapshot, std::uint32_t generation)
{
    // Must be read before the write, as it is the value restored when a recall interferes.
    const auto previous = plainOf (parameter);
    const bool isNote = &parameter == timeNoteParameter;
    writeAsCommit (parameter, value);

    auto low = snapshot;
    auto gen = generation;
    for (int writes = 1;; ++writes)
    {
        const auto sequence = selfSequence.load();
        const auto selfGen = selfGeneration.load();
        const auto foreign = log.lastForeign.load();
        const auto external = (std::uint32_t) (foreign >> 32);
        const auto externalValue = (std::uint32_t) (foreign & 0xFFFFFFFFu);

        float next = 0.0f;
        if (low < external && external < sequence)
        {
            // Another writer landed between our snapshot and our write, which overwrote it:
            // put its value back.
            next = isNote ? (float) externalValue : floatFrom31 (externalValue);
        }
        else if (low < external || selfGen == gen)
        {
            return true;
        }
        else
        {
            // A recall began or ended during the write: take the conversion back.
            next = previous;
        }
        // Bounds the repairs to four writes in total, so steady writing from another thread cannot
        // hold the caller here.
        if (writes == 4)
            return false;
        // The repair is itself a write that can collide, so it is judged against the sequence and
        // generation of the write just examined.
        low = sequence;
        gen = selfGen;
        writeAsCommit (parameter, next);
    }
}

void DelayProcessor::commitPendingSyncConversion()
{
    if (recallDepth.load() > 0 || timeMsParameter == nullptr || timeNoteParameter == nullptr ||
        dualParameter == nullptr)
        return;
    // The counters and generation are read before the words. A foreign write withdraws the
    // conversion before it takes its number, so one counted in the snapshot has already cleared
    // the pending bit, and one numbered later is noticed by commitOne. Reading a word first would
    // let a write slip between and be overwritten unnoticed.
    const auto msSnapshot = timeMsLog.counter.load();
    const auto noteSnapshot = timeNoteLog.counter.load();
    const auto generation = recallGeneration.load();

    const auto word = syncWord.load (std::memory_order_acquire);
    if (pending (word))
    {
        if (baselineOn (word))
            commitOne (*timeNoteParameter, timeNoteLog, (float) convertedBits (word), noteSnapshot,
                       generation);
        else
            commitOne (*timeMsParameter, timeMsLog, floatFrom31 (convertedBits (word)), msSnapshot,
                       generation);
    }
    // Loaded only after the sync commit, because a note written there has already withdrawn a
    // waiting dual conversion through timeWritten.
    const auto dual = dualWord.load (std::memory_order_acquire);
    if (pending (dual) && plainOf (*dualParameter) > 0.5f)
        commitOne (*timeNoteParameter, timeNoteLog, (float) convertedBits (dual), noteSnapshot, generation);
}

// Gives the values as they will be once the waiting conversions are committed, without touching a
// parameter or a word. Sync is taken from the word instead of the caller's values, so the state
// and its converted time belong together. The dual conversion is applied last and wins for the
// note.
RawValues DelayProcessor::overlayPendingConversions (RawValues values) const noexcept
{
    const auto word = syncWord.load (std::memory_order_acquire);
    values.sync = baselineOn (word);
    if (pending (word))
    {
        if (baselineOn (word))
            values.timeNote = (std::int32_t) convertedBits (word);
        else
            values.timeMs = floatFrom31 (convertedBits (word));
    }
    const auto dual = dualWord.load (std::memory_order_acquire);
    if (values.dual && pending (dual))
        values.timeNote = (std::int32_t) convertedBits (dual);
    return values;
}

// Patches a captured parameter tree so that it contains the converted time even though the commit
// has not run. A value is replaced only if the tree shows the same switch state and still holds
// the target's starting value; otherwise it was captured at another moment and stays as it is.
void DelayProcessor::applyPendingConversions (juce::ValueTree& parameters) const
{
    const auto word = syncWord.load (std::memory_order_acquire);
    if (pending (word))
    {
        const bool on = baselineOn (word);
        auto target = parameters.getChildWithProperty ("id", on ? kTimeNoteId : kTimeMsId);
        const auto syncChild = parameters.getChildWithProperty ("id", kSyncId);
        const auto captured = target.isValid() ? (float) (double) target.getProperty ("value") : -1.0f;
        if (target.isValid() && syncChild.isValid() &&
            (((double) syncChild.getProperty ("value") > 0.5) == on))
        {
            bool same = false;
            if (on)
            {
                same = captured == (float) startBits (word);
            }
            else
            {
                const auto expected = floatFrom31 (startBits (word));
                same = captured == expected;
                // A captured number may differ slightly from the parameter's own value, so it is
                // passed through the parameter's range conversion and compared again.
                if (!same && timeMsParameter != nullptr)
                    same = timeMsParameter->convertFrom0to1 (timeMsParameter->convertTo0to1 (captured)) ==
                           expected;
            }
            if (same)
                target.setProperty (
                    "value", on ? (double) convertedBits (word) : (double) floatFrom31 (convertedBits (word)),
                    nullptr);
        }
    }

    const auto dual = dualWord.load (std::memory_order_acquire);
    if (pending (dual))
    {
        auto target = parameters.getChildWithProperty ("id", kTimeNoteId);
        const auto dualChild = parameters.getChildWithProperty ("id", kDualId);
        // noteIndexOf turns NaN into 0 and may clamp, which could make a bad value look like the
        // starting note. The second comparison, on the rounded but unclamped number, rejects it.
        if (target.isValid() && dualChild.isValid() && (double) dualChild.getProperty ("value") > 0.5 &&
            noteIndexOf ((float) (double) target.getProperty ("value")) == startBits (dual) &&
            std::nearbyint ((double) target.getProperty ("value")) == (double) startBits (dual))
            target.setProperty ("value", (double) convertedBits (dual), nullptr);
    }
}

// The depth allows recalls to nest and suppresses conversions and commits while above zero. The
// generation also moves, at both ends, so a commit already under way can tell that a recall
// crossed it.
void DelayProcessor::beginRecall() noexcept
{
    recallDepth.fetch_add (1);
    recallGeneration.fetch_add (1);
}

void DelayProcessor::endRecall() noexcept
{
    // Raised before the depth falls: a commit starting in between would otherwise take the old
    // generation and then undo its own write. Only the outermost recall publishes the baseline.
    recallGeneration.fetch_add (1);
    if (recallDepth.fetch_sub (1) == 1)
        publishSyncBaseline();
}

// Makes the parameters' present switch states the new baseline and discards waiting conversions,
// so recalled times stand as loaded and a late notification of the same sync state is not mistaken
// for a switch. A missing parameter counts as off.
void DelayProcessor::publishSyncBaseline() noexcept
{
    const bool sync = syncParameter != nullptr && plainOf (*syncParameter) > 0.5f;
    syncWord.store (sync ? kBaseline : 0, std::memory_order_release);
    dualWord.store (0, std::memory_order_release);
    dualBaseline.store (dualParameter != nullptr && plainOf (*dualParameter) > 0.5f);
}

} // namespace qbdelay_m3
