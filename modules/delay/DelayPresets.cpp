/*
 * Turns Delay settings into preset files and back, and supplies the built-in presets. One table,
 * kFields, drives both directions: encoding walks it to write a PARAM child per entry, and
 * decoding walks it to fill a RawValues, checking each number against the matching parameter of
 * the reference state. Reading goes from bounded bytes through checked XML to a ValueTree, and the
 * caller's preset is assigned only after the checks pass. Names are matched by a portable key, so
 * saving can find a file whose spelling differs.
 */
#include "modules/delay/DelayPresets.h"

#include "foundation/files/BoundedFileRead.h"
#include "foundation/files/PrivateFolder.h"
#include "foundation/text/PortablePresetName.h"
#include "foundation/text/XmlCheck.h"
#include "modules/delay/ParameterIds.h"
#include "modules/delay/ParameterLayout.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

namespace qbdelay_m3
{
namespace
{
const char* const kUnsupported = "Unsupported or incomplete Delay preset.";
const char* const kNewer = "This preset was saved by a newer version of the Delay.";
const char* const kBadValues = "Preset contains missing, duplicate or invalid parameter values.";
const char* const kBadName = "Invalid preset name.";

enum class Kind
{
    integer,
    toggle,
    real
};

/** One stored parameter: its id, how its value is read, and where it lives in RawValues. */
struct Field
{
    const char* id;
    Kind kind;
    // Just one of these three member pointers is set, the one that kind selects; the other two are
    // null and must not be dereferenced. The helpers below keep that pairing, so build entries
    // through them.
    std::int32_t RawValues::*integer;
    bool RawValues::*toggle;
    float RawValues::*real;
};

constexpr Field intField (const char* id, std::int32_t RawValues::*m)
{
    return {id, Kind::integer, m, nullptr, nullptr};
}
constexpr Field boolField (const char* id, bool RawValues::*m)
{
    return {id, Kind::toggle, nullptr, m, nullptr};
}
constexpr Field realField (const char* id, float RawValues::*m)
{
    return {id, Kind::real, nullptr, nullptr, m};
}

// The single list of what a preset stores. Decoding refuses an id that is not here, and encoding
// writes children in this order. Bypass is left out on purpose of the format: a decoded preset has
// it switched off instead.
const std::array<Field, 23> kFields{{
    intField (kVoiceId, &RawValues::voice),
    intField (kStereoModeId, &RawValues::stereoMode),
    boolField (kSyncId, &RawValues::sync),
    intField (kTimeNoteId, &RawValues::timeNote),
    realField (kTimeMsId, &RawValues::timeMs),
    realField (kFeedbackPctId, &RawValues::feedbackPct),
    realField (kMixPctId, &RawValues::mixPct),
    realField (kDrivePctId, &RawValues::drivePct),
    realField (kLowCutHzId, &RawValues::lowCutHz),
    realField (kHighCutHzId, &RawValues::highCutHz),
    realField (kWidthPctId, &RawValues::widthPct),
    realField (kDuckPctId, &RawValues::duckPct),
    realField (kMotionPctId, &RawValues::motionPct),
    realField (kMotionRateHzId, &RawValues::motionRateHz),
    realField (kAgePctId, &RawValues::agePct),
    realField (kDuckReleaseMsId, &RawValues::duckReleaseMs),
    realField (kLrOffsetPctId, &RawValues::lrOffsetPct),
    boolField (kDualId, &RawValues::dual),
    intField (kTimeNoteRId, &RawValues::timeNoteR),
    intField (kDriveCharacterId, &RawValues::driveCharacter),
    realField (kTiltDbId, &RawValues::tiltDb),
    boolField (kDuckRecoverySyncId, &RawValues::duckRecoverySync),
    intField (kDuckRecoveryNoteId, &RawValues::duckRecoveryNote),
}};

// Brings the three kinds to one number type for the "value" property: a toggle becomes 1.0 or 0.0,
// and a float widens to double without loss.
double storedValue (const RawValues& values, const Field& field)
{
    switch (field.kind)
    {
        case Kind::integer:
            return (double) (values.*field.integer);
        case Kind::toggle:
            return (values.*field.toggle) ? 1.0 : 0.0;
        case Kind::real:
            break;
    }
    return (double) (values.*field.real);
}

/** strtod in the C locale: a host whose locale writes decimal commas reads presets alike. */
double parseCLocale (const char* text, char** end)
{
#if defined(__GLIBC__) || defined(__APPLE__)
    // Created once, on first use, and kept for the life of the process. If creation fails, the
    // call falls through to plain strtod, which follows the current locale.
    static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", static_cast<locale_t> (nullptr));
    if (cLocale != static_cast<locale_t> (nullptr))
        return strtod_l (text, end, cLocale);
#endif
    return std::strtod (text, end);
}

/** The stored number of a "value" property, or false when it is not one complete finite number. */
bool readNumber (const juce::var& property, double& number)
{
    const auto text = property.toString().trim().toStdString();
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    number = parseCLocale (text.c_str(), &end);
    // Parsing must consume something and reach the terminator: "12abc" stops at the 'a' and is
    // refused, where strtod alone would give 12.
    if (end == text.c_str() || *end != '\0')
        return false;
    // strtod accepts "inf" and "nan", and turns an overflow such as "1e999" into infinity; none of
    // these may reach the range checks.
    return std::isfinite (number);
}

/** stateVersion: 1 to 5 is readable, 6 or more is newer, anything else is not a preset. */
juce::Result readStateVersion (const juce::ValueTree& tree, int& version)
{
    // A tree without the property is read as version 5, so it gets no allowance for missing
    // parameters that came with versions up to 5.
    version = 5;
    if (!tree.hasProperty ("stateVersion"))
        return juce::Result::ok();
    const auto text = tree.getProperty ("stateVersion").toString().trim();
    // Four digits at most keeps the conversion to int in range. "9999" goes on to be reported as
    // newer, while "12345", "-1" and "1.0" are refused here as unsupported.
    if (text.isEmpty() || text.length() > 4 || !text.containsOnly ("0123456789"))
        return juce::Result::fail (kUnsupported);
    version = text.getIntValue();
    if (version < 1)
        return juce::Result::fail (kUnsupported);
    if (version >= 6)
        return juce::Result::fail (kNewer);
    return juce::Result::ok();
}

/** Fills one field; false when its value is missing or invalid. */
bool readField (const Field& field, const juce::ValueTree* child, int stateVersion,
                const juce::AudioProcessorValueTreeState& reference, RawValues& values)
{
    auto* parameter = reference.getParameter (field.id);
    if (parameter == nullptr)
        return false;

    if (child == nullptr)
    {
        // Data older than the parameter takes its predated value; otherwise it must be there.
        if (parameter->getVersionHint() <= stateVersion)
            return false;
        const auto plain = parameter->convertFrom0to1 (predatedParameterValue (*parameter));
        switch (field.kind)
        {
            case Kind::integer:
                // The conversion from the normalised value is done in float and may land just
                // beside a whole number. Rounding turns 6.9999995 into 7, where a plain cast would
                // give 6.
                values.*field.integer = (std::int32_t) std::nearbyint (plain);
                break;
            case Kind::toggle:
                values.*field.toggle = std::nearbyint (plain) != 0.0f;
                break;
            case Kind::real:
                values.*field.real = plain;
                break;
        }
        return true;
    }

    if (!child->hasProperty ("value"))
        return false;
    double number = 0.0;
    if (!readNumber (child->getProperty ("value"), number))
        return false;
    const auto range = parameter->getNormalisableRange();
    // Has to come before the snap below, which clamps to the range. The ends are exact, with no
    // tolerance.
    if (number < (double) range.start || number > (double) range.end)
        return false;
    // The value must sit on the parameter's step, give or take float rounding. With a step of 1,
    // 30.0000019 passes and 30.5 does not. The number is kept as read, not replaced by the snapped
    // one, so a stored 30.0000019 survives a round trip.
    if (std::abs ((double) range.snapToLegalValue ((float) number) - number) > 1e-4)
        return false;
    // The tolerance above would let 1.99995 through as an integer, and the cast below would cut it
    // to 1. Integers and toggles must therefore be exactly whole.
    if (field.kind != Kind::real && number != std::floor (number))
        return false;

    switch (field.kind)
    {
        case Kind::integer:
            values.*field.integer = (std::int32_t) number;
            break;
        case Kind::toggle:
            values.*field.toggle = number != 0.0;
            break;
        case Kind::real:
            values.*field.real = (float) number;
            break;
    }
    return true;
}

// Arguments are positional and mostly floats, so two swapped neighbours still compile; check a row
// against this signature when editing it. "Mono slapback", for example, reads as voice 1, stereo
// mode 0, sync off, note 2, 110 ms, feedback 12, mix 25.
RawValues presetValues (std::int32_t voice, std::int32_t mode, bool sync, std::int32_t note, float ms,
                        float feedback, float mix, float drive, float lowCut, float highCut, float width,
                        float duck, float motion, float rate, float age, float release, float offset,
                        bool dual, bool recoverySync)
{
    RawValues v;
    v.voice = voice;
    v.stereoMode = mode;
    v.sync = sync;
    v.timeNote = note;
    v.timeMs = ms;
    v.feedbackPct = feedback;
    v.mixPct = mix;
    v.drivePct = drive;
    v.lowCutHz = lowCut;
    v.highCutHz = highCut;
    v.widthPct = width;
    v.duckPct = duck;
    v.motionPct = motion;
    v.motionRateHz = rate;
    v.agePct = age;
    v.duckReleaseMs = release;
    v.lrOffsetPct = offset;
    v.bypass = false;
    v.dual = dual;
    // The fields without an argument are the same in each built-in preset. The right note matters
    // to the row that sets dual, which pairs note 8 on timeNote with this 7.
    v.timeNoteR = 7;
    v.driveCharacter = 0;
    v.tiltDb = 0.0f;
    v.duckRecoverySync = recoverySync;
    v.duckRecoveryNote = 5;
    return v;
}
} // namespace

//==============================================================================
const FactoryPreset* factoryPresets()
{
    // One step above 30.0 in single precision (bit pattern 0x41F00001), kept as stored.
    static const float justAboveThirty = std::nextafter (30.0f, 31.0f);
    // Built on the first call and never changed, so the returned pointer stays valid for the rest
    // of the program. Callers index it up to kNumFactoryPresets.
    static const std::array<FactoryPreset, kNumFactoryPresets> presets{{
        {"Quarter-note drift", presetValues (1, 2, true, 8, 500, 42, 22, 20, 150, 6000, 100, justAboveThirty,
                                             25, 0.6f, 35, 250, 0, false, true)},
        {"Dotted-eighth vocal",
         presetValues (0, 2, true, 7, 375, 35, 18, 0, 200, 7000, 85, 45, 0, 0.6f, 0, 300, 0, false, false)},
        {"Wide stereo eighths", presetValues (0, 1, true, 5, 250, justAboveThirty, 20, 0, 180, 8000, 125, 25,
                                              0, 0.6f, 0, 250, 12, false, false)},
        {"Mono slapback", presetValues (1, 0, false, 2, 110, 12, 25, 25, 120, 5000, 100, 0, 10, 0.8f, 20, 250,
                                        0, false, false)},
        {"Dark dub throw", presetValues (2, 2, true, 10, 750, 68, 100, 35, 250, 2500, 130, 20, 30, 0.4f, 50,
                                         400, 0, false, false)},
        {"Dual quarter / dotted eighth", presetValues (1, 1, true, 8, 500, 38, 22, 20, 150, 6500, 100,
                                                       justAboveThirty, 20, 0.6f, 30, 250, 0, true, false)},
    }};
    return presets.data();
}

namespace
{
/** The portable key of `name`; nothing for a name the portable rule refuses. */
std::optional<std::string> portableKey (const juce::String& name)
{
    qb::text::PortablePresetName checked;
    if (qb::text::portablePresetName (name.toStdString(), kUserPresetExtension, checked).failed())
        return std::nullopt;
    return checked.key;
}

bool isFactoryKey (const std::string& key)
{
    // The keys of the factory names a user could type ("Dual quarter / dotted eighth" holds a
    // slash, which no user name does).
    static const auto keys = []
    {
        // The keys are computed once, on the first lookup. A built-in name that the portable rule
        // refuses adds no key, so this list can be shorter than the preset table.
        std::vector<std::string> k;
        for (int i = 0; i < kNumFactoryPresets; ++i)
            if (auto factoryKey = portableKey (factoryPresets()[i].name))
                k.push_back (std::move (*factoryKey));
        return k;
    }();
    return std::find (keys.begin(), keys.end(), key) != keys.end();
}
} // namespace

// Checks a name for saving and returns it in its cleaned form, which may differ from what was
// typed. The output is left untouched on failure. The clash test uses keys, so a different
// spelling with the same key as a built-in preset is refused too.
juce::Result newPresetName (const juce::String& typed, juce::String& name)
{
    const auto utf8 = typed.toStdString();
    qb::text::PortablePresetName checked;
    if (const auto result = qb::text::portablePresetName (utf8, kUserPresetExtension, checked);
        result.failed())
        return result;
    if (isFactoryKey (checked.key))
        return juce::Result::fail ("\"" + checked.name +
                                   "\" is the name of a factory preset: add to the name or choose another.");
    name = checked.name;
    return juce::Result::ok();
}

// A name that the portable rule refuses has no key and so counts as not built-in, even if it is
// spelled exactly like a table entry.
bool isFactoryPresetName (const juce::String& name)
{
    const auto key = portableKey (name);
    return key.has_value() && isFactoryKey (*key);
}

juce::String userPresetLabel (const juce::String& name)
{
    return isFactoryPresetName (name) ? name + " (user)" : name;
}

// More lenient than newPresetName, because it judges names that already exist. "Mono slapback"
// can't be saved as a new name, since it belongs to a built-in preset, but a file carrying it
// passes the older rule below and still loads.
bool readablePresetName (const juce::String& name)
{
    // The cleaned name must equal the input; a name that would need changing has to pass the older
    // rule instead.
    if (juce::String clean; newPresetName (name, clean).wasOk() && clean == name)
        return true;

    // The rule saves followed before: names it let through may still be in files and sessions.
    if (name.isEmpty() || name.length() > 80 || name != name.trim() || name == "." || name == "..")
        return false;
    // createLegalFileName drops characters that file names should not hold, so any difference
    // means the name contained one or was too long.
    if (juce::File::createLegalFileName (name) != name)
        return false;
    return !name.containsAnyOf ("/\\:") && !name.containsAnyOf ("\r\n\t");
}

juce::ValueTree encodeUserPreset (const UserPreset& preset)
{
    juce::ValueTree tree ("QuillbrookDelayPreset");
    tree.setProperty ("version", 1, nullptr);
    tree.setProperty ("name", preset.name, nullptr);
    // Must stay in step with the highest version readStateVersion accepts. Decoding excuses a
    // missing parameter only if it is newer than this number, so every table entry has to be
    // written.
    tree.setProperty ("stateVersion", 5, nullptr);
    for (const auto& field : kFields)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", juce::String (field.id), nullptr);
        child.setProperty ("value", storedValue (preset.values, field), nullptr);
        tree.appendChild (child, nullptr);
    }
    return tree;
}

// Checks run from the format to the versions, the children, the name and then the values, and the
// first failing stage decides the message. The output is assigned at the very end, so a failed
// decode leaves the caller's preset as it was.
juce::Result decodeUserPreset (const juce::ValueTree& tree,
                               const juce::AudioProcessorValueTreeState& reference, UserPreset& out)
{
    // Compared as text because properties loaded from XML are strings, while a tree straight from
    // encodeUserPreset holds an integer; both give "1".
    if (!tree.hasType ("QuillbrookDelayPreset") || tree.getProperty ("version").toString() != "1")
        return juce::Result::fail (kUnsupported);

    // Judged before the children, so a preset from a later format is reported as newer rather than
    // as having bad values because of ids unknown here.
    int stateVersion = 5;
    if (const auto versionResult = readStateVersion (tree, stateVersion); versionResult.failed())
        return versionResult;

    std::map<juce::String, juce::ValueTree> children;
    for (const auto& child : tree)
    {
        const auto id = child.getProperty ("id").toString();
        const bool known =
            std::any_of (kFields.begin(), kFields.end(), [&] (const Field& f) { return id == f.id; });
        // Nothing is skipped silently: a child of another type, an unknown or empty id, or a
        // second child with the same id refuses the whole preset.
        if (!child.hasType ("PARAM") || !known || children.count (id) != 0)
            return juce::Result::fail (kBadValues);
        children.emplace (id, child);
    }

    const auto name = tree.getProperty ("name").toString();
    if (!readablePresetName (name))
        return juce::Result::fail (kBadName);

    RawValues values;
    bool allGood = true;
    for (const auto& field : kFields)
    {
        const auto found = children.find (field.id);
        // Null tells readField that the child is absent, which it may excuse by version. The
        // pointer refers into the map, which is not changed during this loop.
        const auto* child = found != children.end() ? &found->second : nullptr;
        if (!readField (field, child, stateVersion, reference, values))
            allGood = false;
    }
    if (!allGood)
        return juce::Result::fail (kBadValues);

    // Bypass is not in the table, so no stored value can set it; loading a preset always gives it
    // as off.
    values.bypass = false;
    out.name = name;
    out.values = values;
    return juce::Result::ok();
}

// Finds the file a name refers to, even when it is stored under another spelling with the same
// key. The exact spelling wins, and the folder is scanned only when that file is absent. With no
// match the exact path is returned although nothing is there, so callers must test for existence.
juce::File existingUserPresetFile (const juce::File& folder, const juce::String& name)
{
    const auto exact = folder.getChildFile (name.trim() + juce::String (kUserPresetExtension.data()));
    const auto key = portableKey (name);
    if (exact.existsAsFile() || !key.has_value())
        return exact;
    for (const auto& file : userPresetFiles (folder))
        if (portableKey (file.getFileNameWithoutExtension()) == key)
            return file;
    return exact;
}

juce::Result writeUserPreset (const juce::File& folder, const UserPreset& preset, bool overwrite)
{
    juce::String name;
    if (const auto checked = newPresetName (preset.name, name); checked.failed())
        return checked;
    // target is the path for the cleaned name; existing is the file already holding that preset,
    // perhaps spelled differently. They are the same path when the preset is new.
    const auto target = folder.getChildFile (name + juce::String (kUserPresetExtension.data()));
    const auto existing = existingUserPresetFile (folder, name);
    if (!overwrite && existing.exists())
        return juce::Result::fail ("A preset with this name already exists.");
    // Done after the overwrite test, so a refused save does not create the folder.
    if (const auto created = qb::files::createPrivateFolder (folder); created.failed())
        return created;

    // The preset's own file is replaced in place, then takes the new spelling (a rename, which a
    // file system that ignores letter case makes too).
    juce::TemporaryFile temporary (existing);
    // Stores the cleaned name, so the name inside the file agrees with the file name built from
    // it.
    const auto xml = encodeUserPreset ({name, preset.values}).createXml();
    if (xml == nullptr || !xml->writeTo (temporary.getFile()) ||
        !temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("Could not write the preset file.");
    if (existing != target &&
        std::rename (existing.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return juce::Result::fail ("Could not rename the preset file.");
    return juce::Result::ok();
}

// The size limit is applied here as well, so bytes that did not come through readUserPreset are
// bounded too. A document with the wrong root element parses but is then refused by
// decodeUserPreset.
juce::Result decodeUserPresetFile (std::string_view bytes,
                                   const juce::AudioProcessorValueTreeState& reference, UserPreset& out)
{
    const auto xml = qb::text::parseCheckedXml (bytes, {kMaxPresetFileBytes});
    if (xml == nullptr)
        return juce::Result::fail ("Could not read this preset.");
    return decodeUserPreset (juce::ValueTree::fromXml (*xml), reference, out);
}

// The name in the result comes from the file's contents, not from its file name, so a file renamed
// by hand keeps its stored name.
juce::Result readUserPreset (const juce::File& file, const juce::AudioProcessorValueTreeState& reference,
                             UserPreset& out)
{
    juce::MemoryBlock data;
    if (!qb::files::readRegularFileBounded (file, kMaxPresetFileBytes, data))
        return juce::Result::fail ("Preset is missing or too large.");
    // The view points into data without copying, so the block has to live until decoding returns.
    return decodeUserPresetFile ({static_cast<const char*> (data.getData()), data.getSize()}, reference, out);
}

// On macOS the base location is the user's Library folder, which is why "Application Support" is
// part of the path. This only builds the path; writeUserPreset creates the folder.
juce::File userPresetDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support/Quillbrook/Delay/Presets");
}

// Lists the folder itself without descending into subfolders; a missing folder gives an empty
// list. The pattern is spelled out here, so it must be kept in agreement with
// kUserPresetExtension.
juce::Array<juce::File> userPresetFiles (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.qbdelaypreset",
                                        juce::File::FollowSymlinks::yes);
    struct ByName
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            return a.getFileName().compareIgnoreCase (b.getFileName());
        }
    } comparator;
    // The flag keeps equal elements in their found order, which matters for names that differ only
    // in letter case, since the comparison treats those as equal.
    files.sort (comparator, true);
    return files;
}

} // namespace qbdelay_m3
