// The recording file: a gzip stream holding "QBREF2", the entry count, then per entry its name,
// channel count, frame count and samples. Samples are kept on a grid of 2^-22 of full scale
// (rounding moves a sample by at most 1.2e-7, well inside the 1e-6 the test allows) as the
// difference from the previous sample of the channel, zig-zag folded and written as a variable-
// length integer with one flag bit: audio then takes about two and a half bytes a sample instead
// of four. Samples off the grid's range (beyond ±256, infinities, NaN) are written as their raw
// float bits behind the flag.

#include "tests/reference/ReferenceRender.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace qb::test::reference
{
namespace
{
// Turns a set of named renders into a compressed file and back, and measures how far two renders
// differ. Writing builds the whole uncompressed stream in memory, packs it, then replaces the
// file; reading undoes the same steps in the same order and gives up with an empty result at the
// first check that fails. The sample writer and reader mirror each other and carry the same
// running grid value, so a change to one side's layout needs the matching change on the other.
constexpr char kMagic[] = "QBREF2";
constexpr std::uint32_t kLargestName = 256;
// Bounds the frames of one channel, so a two-channel entry may hold twice this many samples.
constexpr std::uint32_t kLargestSamples = 1u << 24;
constexpr double kGrid = 4194304.0; // 2^22 steps per unit
// Exclusive bound: grid values stay within 2^30 and differences within 2^31, so folding and the
// flag bit fit easily in 64 bits.
constexpr double kLargestOnGrid = 256.0;

// Emits seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
// 0x02.
void writeVarint (juce::OutputStream& out, std::uint64_t v)
{
    while (v >= 0x80)
    {
        out.writeByte ((char) (std::uint8_t) (v | 0x80));
        v >>= 7;
    }
    out.writeByte ((char) (std::uint8_t) v);
}

bool readVarint (juce::InputStream& in, std::uint64_t& v)
{
    v = 0;
    // Ten bytes cover 64 bits; a tenth byte that still asks for more ends the loop and fails the
    // read.
    for (int shift = 0; shift < 64; shift += 7)
    {
        std::uint8_t byte;
        if (in.read (&byte, 1) != 1)
            return false;
        v |= (std::uint64_t) (byte & 0x7f) << shift;
        if ((byte & 0x80) == 0)
            return true;
    }
    return false;
}

void writeSamples (juce::OutputStream& out, const float* samples, int count)
{
    // Starts at zero for each call and is not reset between channels within the buffer.
    std::int64_t previous = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto x = (double) samples[i];
        if (std::isfinite (x) && std::abs (x) < kLargestOnGrid)
        {
            const auto v = (std::int64_t) std::llround (x * kGrid);
            // Differences are taken between rounded grid values, not floats, so rounding errors do
            // not add up along the signal.
            const auto delta = v - previous;
            // Folding keeps small steps of either sign short: +3 becomes 6 and -3 becomes 5,
            // stored as 12 and 10 once the zero flag bit is shifted in.
            const auto folded = delta >= 0 ? (std::uint64_t) delta << 1 : ((std::uint64_t) (-delta) << 1) - 1;
            writeVarint (out, folded << 1);
            previous = v;
        }
        else
        {
            std::uint32_t bits;
            std::memcpy (&bits, &samples[i], 4);
            // A raw sample leaves the running value alone, and the reader skips it likewise, so
            // the next difference still counts from the last grid sample.
            writeVarint (out, 1);
            out.writeInt ((int) bits);
        }
    }
}

bool readSamples (juce::InputStream& in, float* samples, int count)
{
    std::int64_t previous = 0;
    for (int i = 0; i < count; ++i)
    {
        std::uint64_t code;
        if (!readVarint (in, code))
            return false;
        if ((code & 1) != 0)
        {
            const auto bits = (std::uint32_t) in.readInt();
            std::memcpy (&samples[i], &bits, 4);
            continue;
        }
        const auto folded = code >> 1;
        // Undoes the folding: code 10 gives folded 5, which is odd, so the step is -(6 >> 1) = -3.
        const auto delta =
            (folded & 1) != 0 ? -(std::int64_t) ((folded + 1) >> 1) : (std::int64_t) (folded >> 1);
        previous += delta;
        samples[i] = (float) ((double) previous / kGrid);
    }
    return true;
}
} // namespace

// The first entry of that name wins; the pointer refers into this recording and must not outlive
// it.
const Render* Recording::find (const std::string& name) const
{
    for (const auto& e : entries)
        if (e.name == name)
            return &e.render;
    return nullptr;
}

juce::File recordingFile (const juce::File& folder, const std::string& subject)
{
    return folder.getChildFile (juce::String (subject) + ".ref");
}

bool writeRecording (const juce::File& file, const Recording& recording)
{
    juce::MemoryOutputStream raw;
    // The size includes the terminating zero, which the reader compares too.
    raw.write (kMagic, sizeof kMagic);
    raw.writeInt ((int) recording.entries.size());
    for (const auto& e : recording.entries)
    {
        raw.writeInt ((int) e.name.size());
        raw.write (e.name.data(), e.name.size());
        raw.writeInt (e.render.channels);
        raw.writeInt (e.render.frames);
        writeSamples (raw, e.render.samples.data(), (int) e.render.samples.size());
    }

    // The inner scope matters: destroying the compressor flushes its last bytes into the packed
    // stream before that is written out.
    juce::MemoryOutputStream packed;
    {
        juce::GZIPCompressorOutputStream zip (packed, 9);
        zip.write (raw.getData(), raw.getDataSize());
    }
    file.getParentDirectory().createDirectory();
    return file.replaceWithData (packed.getData(), packed.getDataSize());
}

std::optional<Recording> readRecording (const juce::File& file)
{
    juce::MemoryBlock packed;
    if (!file.loadFileAsData (packed))
        return std::nullopt;
    // Reads the block in place without copying, so the block must outlive both streams.
    juce::MemoryInputStream source (packed, false);
    juce::GZIPDecompressorInputStream in (source);

    char magic[sizeof kMagic] = {};
    if (in.read (magic, sizeof magic) != (int) sizeof magic ||
        std::memcmp (magic, kMagic, sizeof kMagic) != 0)
        return std::nullopt;

    Recording recording;
    // As unsigned, a negative count becomes huge and fails the limit below; the name length relies
    // on the same trick.
    const auto count = (std::uint32_t) in.readInt();
    if (count > 4096)
        return std::nullopt;
    for (std::uint32_t k = 0; k < count; ++k)
    {
        Recording::Entry e;
        const auto nameLength = (std::uint32_t) in.readInt();
        if (nameLength > kLargestName)
            return std::nullopt;
        e.name.resize (nameLength);
        if (in.read (e.name.data(), (int) nameLength) != (int) nameLength)
            return std::nullopt;
        e.render.channels = in.readInt();
        e.render.frames = in.readInt();
        // Checked before the resize, so a damaged header cannot request an enormous buffer, and
        // the sample total fits an int.
        if (e.render.channels < 1 || e.render.channels > 2 || e.render.frames < 1 ||
            (std::uint32_t) e.render.frames > kLargestSamples)
            return std::nullopt;
        e.render.samples.resize ((size_t) e.render.channels * (size_t) e.render.frames);
        if (!readSamples (in, e.render.samples.data(), (int) e.render.samples.size()))
            return std::nullopt;
        recording.entries.push_back (std::move (e));
    }
    return recording;
}

// Finds the largest absolute difference and where it first occurs; renders of different shape
// count as infinitely apart.
Difference compare (const Render& expected, const Render& actual)
{
    Difference d;
    if (expected.channels != actual.channels || expected.frames != actual.frames ||
        expected.samples.size() != actual.samples.size())
    {
        d.largest = std::numeric_limits<double>::infinity();
        return d;
    }
    for (int c = 0; c < expected.channels; ++c)
        for (int i = 0; i < expected.frames; ++i)
        {
            const auto e = (double) expected.channel (c)[i];
            const auto a = (double) actual.channel (c)[i];
            auto delta = std::abs (e - a);
            if (e == a)
                delta = 0.0; // equal infinities
            // NaN on either side, or both, counts as infinite; left as NaN it would fail the
            // comparison below and go unnoticed.
            if (std::isnan (delta))
                delta = std::numeric_limits<double>::infinity();
            if (delta > d.largest)
            {
                d.largest = delta;
                d.channel = c;
                d.frame = i;
            }
        }
    return d;
}

} // namespace qb::test::reference
