#pragma once

// Reference renders: a fixed table of settings per module kind (and for the whole rack), each
// rendered from a fixed stereo programme, so that a change meant to keep the sound (a faster
// kernel, a different memory layout) can be checked sample by sample against the output the
// code gave when the data was recorded. tools/reference-output regenerates the data; the test
// in this folder compares against it.
//
// Message thread only (the renders build processors and a rack).

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace qb::test::reference
{
/** A parameter held at one plain value for the whole render. */
struct Setting
{
    const char* id;
    float plain;
};

/** A parameter automated from `from` to `to` (plain values) in equal steps, one new value before
    every block, as a host's automation would arrive. */
struct Ramp
{
    const char* id;
    float from;
    float to;
};

/** One reference render. */
struct Case
{
    std::string name;
    std::vector<Setting> settings;
    std::vector<Ramp> ramps;
    double sampleRate = 48000.0;
    int channels = 2;       ///< 1 or 2 main channels
    int frames = 3072;      ///< length of the render
    int maximumBlock = 512; ///< the prepared block size
    /** Block sizes used in turn (cycled); empty means maximumBlock throughout. */
    std::vector<int> blockPattern;
    /** Feed a stereo key on the sidechain bus (kinds that have one). */
    bool externalKey = false;
    /** Put a NaN and two infinities into the programme (a broken upstream plug-in). */
    bool nonFiniteInput = false;
};

/** What a render produced: channel-major samples (channels × frames). */
struct Render
{
    int channels = 0;
    int frames = 0;
    std::vector<float> samples;

    const float* channel (int c) const { return samples.data() + (size_t) c * (size_t) frames; }
};

/** The names the data files and the test use: the nine kinds' keys, then "rack". */
const std::vector<std::string>& subjects();

/** The cases of a subject (empty for an unknown one). */
std::vector<Case> casesFor (const std::string& subject);

/** Renders one case of a subject. Fails (returns the message) when a setting names a parameter
    the subject does not have, so that a renamed parameter cannot silently drop out of a case. */
juce::Result render (const std::string& subject, const Case& c, Render& out);

/** The programme every render processes: stereo, deterministic (own generator, so no library
    distribution changes it), channel-major like Render. `keyChannel` gives the sidechain key. */
std::vector<float> programme (int channels, int frames, double sampleRate, bool keyChannel = false);

//==============================================================================
/** One subject's recorded renders, by case name, in a small binary file (see ReferenceData.cpp). */
struct Recording
{
    struct Entry
    {
        std::string name;
        Render render;
    };
    std::vector<Entry> entries;

    const Render* find (const std::string& name) const;
};

/** Writes a recording (gzip-compressed); false on an I/O failure. */
bool writeRecording (const juce::File& file, const Recording& recording);

/** Reads a recording; nullopt when the file is missing, truncated or not a recording. */
std::optional<Recording> readRecording (const juce::File& file);

/** The file that holds a subject's recording inside `folder`. */
juce::File recordingFile (const juce::File& folder, const std::string& subject);

/** Largest |a − b| over two renders of the same shape, with the first sample where it occurs
    (channel, frame); a shape mismatch gives infinity. NaN against anything counts as infinity. */
struct Difference
{
    double largest = 0.0;
    int channel = 0;
    int frame = 0;
};
Difference compare (const Render& expected, const Render& actual);

} // namespace qb::test::reference
