#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace qb::ui
{
/** Largest preference file that is read, in bytes; a larger one reads as unreadable. */
inline constexpr std::size_t kMaxPreferenceFileBytes = 65536;

/** One per-user preference file in JUCE's XML properties form ("PROPERTIES" holding one "VALUE"
    {"name", "val"} per key), read and written by us rather than by juce::PropertiesFile, whose
    reader hands the file to JUCE's parser unchecked (and also takes binary and compressed forms
    we never write). Files JUCE wrote load unchanged, and JUCE reads what this writes.

    The file is read through a bounded read and the shared XML check (qb::text::parseCheckedXml);
    a missing file reads as empty, and a file that is too large, special, not checked XML, or not
    a "PROPERTIES" document is refused and changes nothing in memory. Setting a value marks the
    file for saving; save() writes every value (creating the folder) unless saving is off, and
    the destructor saves what is still unsaved. Message thread. */
class PreferenceFile final : public juce::PropertySet
{
public:
    /** Reads `file` now; with `persist` false nothing is ever written and no folder is created. */
    PreferenceFile (const juce::File& file, bool persist);
    ~PreferenceFile() override;

    /** Reads the file again and sets each key it holds (keys it lacks keep their values in
        memory). True when the file is missing or was read; false, with nothing changed, when it
        was refused. */
    bool reload();

    /** The write policy of every preference class: with saving on, re-reads the file first
        (several windows keep their own object on one file, so a save never puts back another
        window's older value of another key; a refused file leaves memory as it is), then sets
        `values` and saves before it returns (a void value takes its key out of the file). With
        saving off only memory changes. False when a save was due and failed (the values stay in
        memory). */
    bool store (std::initializer_list<std::pair<const char*, juce::var>> values);

    /** Writes every value now; false when saving is off or the write failed. */
    bool save();
    /** save() when a value changed since the last read or save; true when nothing needed it. */
    bool saveIfNeeded();
    bool needsToBeSaved() const;

    const juce::File& getFile() const noexcept { return file; }

protected:
    void propertyChanged() override;

private:
    juce::File file;
    bool persist;
    bool needsWriting = false;

    JUCE_DECLARE_NON_COPYABLE (PreferenceFile)
};

/** The key/value pairs of a preference file's bytes (see PreferenceFile); false, with `out`
    untouched, when they are refused. Keys are never empty; a later key of the same name wins.
    Pure; any thread but the audio thread. */
bool decodePreferenceXml (std::string_view bytes, juce::StringPairArray& out);

/** The document save() writes for `values`, every value in its "val" attribute. */
std::unique_ptr<juce::XmlElement> encodePreferenceXml (const juce::StringPairArray& values);
} // namespace qb::ui
