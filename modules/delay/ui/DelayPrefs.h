#pragma once

#include "foundation/ui/PreferenceFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace qbdelay_m3::ui
{
/** The user's Delay preference file "delay.xml", read only: the rack takes one choice from it
    ("reduced_motion") each time a Delay panel is built and never changes a value, so nothing is
    ever written and no file or folder is created (both files are opened with saving off).

    The current file lives in "Application Support/Quillbrook" under the application-data folder;
    when it is missing, an older "delay.xml" directly in the brand folder is read instead. The
    current file always wins for a key it holds, even when only the older file holds the key.

    instance() is built on first use (thread-safe) and kept until the process ends; reads are
    on the message thread. */
class DelayPrefs
{
public:
    static constexpr const char* kFileName = "delay.xml";
    static constexpr const char* kApplicationName = "Quillbrook Delay";

    /** The process-wide preferences, opened from defaultFile() and legacyFile() on the first call. */
    static DelayPrefs& instance();

    /** Opens `file`; `legacy` too, but only when `file` does not exist and `legacy` does (an empty
        legacy path means none). Missing or unreadable files read as empty. */
    DelayPrefs (const juce::File& file, const juce::File& legacy);
    ~DelayPrefs();

    /** "Application Support/Quillbrook/delay.xml" under the application-data folder. */
    static juce::File defaultFile();
    /** "Quillbrook/delay.xml" under the application-data folder: where older versions kept it. */
    static juce::File legacyFile();

    /** The current file's value for `key` when it holds the key, else the older file's when that
        is open and holds it, else `fallback`. */
    bool getBool (const char* key, bool fallback) const;

    /** No intro and no live animation in the echo display ("reduced_motion"; default off). */
    bool reducedMotion() const;

private:
    // Declared so that the older file is dropped first at exit.
    std::unique_ptr<qb::ui::PreferenceFile> file;
    std::unique_ptr<qb::ui::PreferenceFile> legacy;

    JUCE_DECLARE_NON_COPYABLE (DelayPrefs)
};

} // namespace qbdelay_m3::ui
