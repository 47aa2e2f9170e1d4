// Regenerates the reference-output recordings that tests/reference compares against.
//
//     regenerate_reference_outputs <data folder> [subject ...]
//
// With no subject every subject is rendered (the nine kinds and "rack"). Run it only for a change
// that is meant to alter the sound, and say why in the commit; a change meant to keep the sound
// must pass the test against the existing data instead.
//
//     regenerate_reference_outputs --list <kind>
//
// prints a kind's parameters (identifier, range, default) for writing cases, and
//
//     regenerate_reference_outputs --stats <subject>
//
// renders a subject's cases without writing anything and prints, per case, the output's peak and
// how far it moves from the programme (a case that does not touch the sound shows 0), and
//
//     regenerate_reference_outputs --compare <data folder> <subject>
//
// prints, per case, the largest difference from the recording (what the test checks).

#include "tests/reference/ReferenceRender.h"

#include "foundation/module/Identity.h"
#include "rack/engine/runtime/Metadata.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace
{
using namespace qb::test::reference;

int list (const std::string& kind)
{
    const auto type = qb::rack::schema::parseTypeKey (juce::String (kind));
    if (!type)
    {
        std::cerr << "unknown kind " << kind << "\n";
        return 2;
    }
    qb::rack::runtime::ParameterAuthority::Metadata metadata;
    for (auto* p : metadata.parameters[(size_t) *type])
    {
        const auto& range = p->getNormalisableRange();
        std::cout << p->getParameterID() << "  " << range.start << " .. " << range.end << "  default "
                  << p->convertFrom0to1 (p->getDefaultValue());
        if (p->isDiscrete())
            std::cout << "  steps " << p->getNumSteps() << " ("
                      << p->getAllValueStrings().joinIntoString ("|") << ")";
        std::cout << "\n";
    }
    return 0;
}

int stats (const std::string& subject)
{
    for (const auto& c : casesFor (subject))
    {
        Render r;
        const auto result = render (subject, c, r);
        if (!result.wasOk())
        {
            std::cerr << c.name << ": " << result.getErrorMessage() << "\n";
            return 1;
        }
        const auto in = programme (c.channels, c.frames, c.sampleRate);
        double peak = 0.0, moved = 0.0;
        for (size_t i = 0; i < r.samples.size(); ++i)
        {
            peak = std::max (peak, (double) std::abs (r.samples[i]));
            moved = std::max (moved, (double) std::abs (r.samples[i] - in[i]));
        }
        // Quiet parts count as much as loud ones here: the mean of the level in dB.
        double meanDb = 0.0;
        for (auto x : r.samples)
            meanDb += 20.0 * std::log10 (std::abs ((double) x) + 1.0e-9);
        meanDb /= (double) r.samples.size();
        std::cout << c.name << ": peak " << peak << ", largest change " << moved << ", mean level " << meanDb
                  << " dB\n";
    }
    return 0;
}

int compareWith (const juce::File& folder, const std::string& subject)
{
    const auto recording = readRecording (recordingFile (folder, subject));
    if (!recording)
    {
        std::cerr << "no recording for " << subject << "\n";
        return 1;
    }
    for (const auto& c : casesFor (subject))
    {
        Render r;
        const auto* expected = recording->find (c.name);
        if (!render (subject, c, r).wasOk() || expected == nullptr)
        {
            std::cerr << c.name << ": not rendered or not recorded\n";
            return 1;
        }
        const auto d = compare (*expected, r);
        std::cout << c.name << ": largest difference " << d.largest << " (channel " << d.channel << ", frame "
                  << d.frame << ")\n";
    }
    return 0;
}

int regenerate (const juce::File& folder, std::vector<std::string> wanted)
{
    if (wanted.empty())
        wanted = subjects();
    for (const auto& subject : wanted)
    {
        Recording recording;
        for (const auto& c : casesFor (subject))
        {
            Recording::Entry e;
            e.name = c.name;
            const auto result = render (subject, c, e.render);
            if (!result.wasOk())
            {
                std::cerr << subject << "/" << c.name << ": " << result.getErrorMessage() << "\n";
                return 1;
            }
            recording.entries.push_back (std::move (e));
        }
        if (recording.entries.empty())
        {
            std::cerr << "no cases for " << subject << "\n";
            return 2;
        }
        const auto file = recordingFile (folder, subject);
        if (!writeRecording (file, recording))
        {
            std::cerr << "could not write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << subject << ": " << recording.entries.size() << " cases, " << file.getSize()
                  << " bytes\n";
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    if (argc >= 3 && std::string (argv[1]) == "--list")
        return list (argv[2]);
    if (argc >= 3 && std::string (argv[1]) == "--stats")
        return stats (argv[2]);
    if (argc >= 4 && std::string (argv[1]) == "--compare")
        return compareWith (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]), argv[3]);
    if (argc < 2)
    {
        std::cerr << "usage: regenerate_reference_outputs <data folder> [subject ...] | --list <kind>\n";
        return 2;
    }
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    return regenerate (folder, std::vector<std::string> (argv + 2, argv + argc));
}
