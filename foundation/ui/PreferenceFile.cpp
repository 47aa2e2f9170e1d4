/*
 * Keeps a property set in memory in step with one small XML file. Reading goes from a bounded read
 * through the checked parser into a separate array, and only an accepted document is merged into
 * the properties. A changed value raises a flag through propertyChanged; a successful save writes
 * the whole set and lowers it. The set's own lock guards both the merge and the flag.
 */
#include "foundation/ui/PreferenceFile.h"

#include "foundation/files/BoundedFileRead.h"
#include "foundation/files/PrivateFolder.h"
#include "foundation/text/XmlCheck.h"

namespace qb::ui
{
namespace
{
// JUCE's properties-file form.
constexpr const char* kFileTag = "PROPERTIES";
constexpr const char* kValueTag = "VALUE";
constexpr const char* kNameAttribute = "name";
constexpr const char* kValueAttribute = "val";
} // namespace

bool decodePreferenceXml (std::string_view bytes, juce::StringPairArray& out)
{
    const auto document = qb::text::parseCheckedXml (bytes, {kMaxPreferenceFileBytes});
    // Tag names in any letter case, as JUCE's reader takes them (without its debug assertion).
    if (document == nullptr || !document->getTagName().equalsIgnoreCase (kFileTag))
        return false;

    // StringPairArray ignores letter case by default, so entries named Gain and gain become one
    // key holding the later value.
    juce::StringPairArray values;
    for (auto* entry = document->getFirstChildElement(); entry != nullptr; entry = entry->getNextElement())
    {
        if (!entry->getTagName().equalsIgnoreCase (kValueTag))
            continue;

        const auto name = entry->getStringAttribute (kNameAttribute);
        if (name.isEmpty())
            continue;

        // A value JUCE found to be XML was written as the entry's child element.
        const auto* child = entry->getFirstChildElement();
        // A child element wins over the value attribute and is turned back into one line of text.
        values.set (name, child != nullptr
                              ? child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                              : entry->getStringAttribute (kValueAttribute));
    }

    out.clear();
    out.addArray (values);
    return true;
}

std::unique_ptr<juce::XmlElement> encodePreferenceXml (const juce::StringPairArray& values)
{
    auto document = std::make_unique<juce::XmlElement> (kFileTag);
    for (int i = 0; i < values.size(); ++i)
    {
        auto* entry = document->createNewChildElement (kValueTag);
        entry->setAttribute (kNameAttribute, values.getAllKeys()[i]);
        entry->setAttribute (kValueAttribute, values.getAllValues()[i]);
    }
    return document;
}

PreferenceFile::PreferenceFile (const juce::File& f, bool shouldPersist)
    : file (f)
    , persist (shouldPersist)
{
    reload();
}

PreferenceFile::~PreferenceFile()
{
    saveIfNeeded();
}

bool PreferenceFile::reload()
{
    if (!file.exists())
        return true;

    juce::MemoryBlock bytes;
    juce::StringPairArray values;
    if (!qb::files::readRegularFileBounded (file, kMaxPreferenceFileBytes, bytes) ||
        !decodePreferenceXml ({static_cast<const char*> (bytes.getData()), bytes.getSize()}, values))
        return false;

    const juce::ScopedLock held (getLock());
    // Writing to the array directly bypasses setValue, so propertyChanged does not run and loading
    // alone never marks the file for saving.
    for (int i = 0; i < values.size(); ++i)
        getAllProperties().set (values.getAllKeys()[i], values.getAllValues()[i]);
    return true;
}

bool PreferenceFile::store (std::initializer_list<std::pair<const char*, juce::var>> values)
{
    // The read must come before the new values are set, or the file's older values would overwrite
    // them.
    if (persist)
        reload();
    // Both calls report a change only when something differs, so storing a value already held does
    // not by itself cause a write.
    for (const auto& [key, value] : values)
        if (value.isVoid())
            removeValue (key);
        else
            setValue (key, value);
    return !persist || saveIfNeeded();
}

bool PreferenceFile::save()
{
    const juce::ScopedLock held (getLock());
    // The folder (and ~/.config itself on a new account) is created owner-only.
    if (!persist || file == juce::File() || file.isDirectory() ||
        qb::files::createPrivateFolder (file.getParentDirectory()).failed())
        return false;

    if (!encodePreferenceXml (getAllProperties())->writeTo (file, {}))
        return false;

    // Reached only after a successful write; a failed one leaves the flag up, so the next
    // saveIfNeeded, at the latest the destructor's, tries again.
    needsWriting = false;
    return true;
}

bool PreferenceFile::saveIfNeeded()
{
    // The lock is re-entrant, so save can take it again while it is held here.
    const juce::ScopedLock held (getLock());
    return !needsWriting || save();
}

bool PreferenceFile::needsToBeSaved() const
{
    const juce::ScopedLock held (getLock());
    return needsWriting;
}

void PreferenceFile::propertyChanged()
{
    const juce::ScopedLock held (getLock());
    needsWriting = true;
}
} // namespace qb::ui
