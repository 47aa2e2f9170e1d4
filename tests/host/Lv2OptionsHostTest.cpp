// A plain LV2 host, without JUCE: it opens the bundle's library itself and instantiates the
// plug-in with the features and options a host hands it, as Audacity 3.2 does (every block
// length an atom:Int whose size field says 8, a maximum of 1048576 frames, a urid:unmap that
// knows none of its own ids) and as other hosts may (a Long, a Float or Double of any value, no
// block length at all). JUCE's own LV2 hosting always passes 4-byte Ints, so it cannot show what
// such a host meets.

#include "tests/host/ResidentMemory.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kAudacityMaximum = 1048576;

// JUCE's LV2 ports: every audio input (two main, two sidechain), every audio output, then the
// atom input and output, the latency, free-wheeling and enabled control ports.
constexpr uint32_t kAudioInputs = 4;
constexpr uint32_t kAudioOutputs = 2;
constexpr uint32_t kAtomIn = kAudioInputs + kAudioOutputs;
constexpr uint32_t kAtomOut = kAtomIn + 1;
constexpr uint32_t kLatency = kAtomIn + 2;
constexpr uint32_t kFreeWheeling = kAtomIn + 3;
constexpr uint32_t kEnabled = kAtomIn + 4;

/** The host's URID table: map, and an unmap that fails for every id, as Audacity's does for
    the ids of its own table. */
class UridTable
{
public:
    LV2_URID map (const char* uri)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto [it, added] = ids.emplace (uri, (LV2_URID) ids.size() + 1);
        return it->second;
    }

    LV2_URID_Map mapFeature{this, [] (LV2_URID_Map_Handle h, const char* uri)
                            { return static_cast<UridTable*> (h)->map (uri); }};
    LV2_URID_Unmap unmapFeature{this,
                                [] (LV2_URID_Unmap_Handle, LV2_URID) -> const char* { return nullptr; }};

private:
    std::mutex mutex;
    std::map<std::string, LV2_URID> ids;
};

/** How a host passes its block lengths. */
struct BlockLengthOptions
{
    const char* name;
    const char* type; // atom type URI; null: no block-length options at all
    uint32_t size;    // the options' size field
    double maximum;   // the value of bufs:maxBlockLength (in the option's type)
    bool optionsFeature = true;
};

void PrintTo (const BlockLengthOptions& o, std::ostream* os)
{
    *os << o.name;
}

/** A value in eight bytes, laid out as the option's type says (an Int in the first four, the
    rest zero, as a host that declares an Int of size 8 stores it). */
struct OptionValue
{
    alignas (8) unsigned char bytes[8]{};
};

class LibraryHandle
{
public:
    LibraryHandle()
    {
        std::filesystem::path bundle (QB_TEST_LV2_BUNDLE);
        for (const auto& entry : std::filesystem::directory_iterator (bundle))
            if (entry.path().extension() == ".so")
                handle = ::dlopen (entry.path().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr)
            if (auto entry = (LV2_Descriptor_Function)::dlsym (handle, "lv2_descriptor"))
                descriptor = entry (0);
    }

    // Kept loaded for the program's life: JUCE's LV2 client keeps threads of its own until exit.
    void* handle = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
};

LibraryHandle& library()
{
    static LibraryHandle lib;
    return lib;
}

/** One instance of the plug-in, its ports connected to buffers of the host's. */
class Instance
{
public:
    Instance (UridTable& urids, const BlockLengthOptions& how)
        : table (urids)
    {
        const auto* d = library().descriptor;
        if (d == nullptr)
            return;

        const auto put = [] (OptionValue& v, const char* type, double value)
        {
            if (std::strcmp (type, LV2_ATOM__Long) == 0)
            {
                const auto wide = (int64_t) value;
                std::memcpy (v.bytes, &wide, 8);
            }
            else if (std::strcmp (type, LV2_ATOM__Double) == 0)
                std::memcpy (v.bytes, &value, 8);
            else if (std::strcmp (type, LV2_ATOM__Float) == 0)
            {
                const auto single = (float) value;
                std::memcpy (v.bytes, &single, 4);
            }
            else
            {
                const auto narrow = (int32_t) value;
                std::memcpy (v.bytes, &narrow, 4);
            }
        };
        std::vector<LV2_Options_Option> options;
        if (how.type != nullptr)
        {
            put (values[0], how.type, 1);
            put (values[1], how.type, how.maximum);
            put (values[2], how.type, how.maximum);
            put (values[3], how.type, 65536);
            const auto type = table.map (how.type);
            for (auto [key, value] : {std::pair{LV2_BUF_SIZE__minBlockLength, &values[0]},
                                      std::pair{LV2_BUF_SIZE__maxBlockLength, &values[1]},
                                      std::pair{LV2_BUF_SIZE__nominalBlockLength, &values[2]},
                                      std::pair{LV2_BUF_SIZE__sequenceSize, &values[3]}})
                options.push_back ({LV2_OPTIONS_INSTANCE, 0, table.map (key), how.size, type, value->bytes});
        }
        options.push_back ({LV2_OPTIONS_INSTANCE, 0, table.map (LV2_PARAMETERS__sampleRate), sizeof (float),
                            table.map (LV2_ATOM__Float), &rateOption});
        options.push_back ({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
        optionList = std::move (options);

        features = {{LV2_URID__map, &table.mapFeature},
                    {LV2_URID__unmap, &table.unmapFeature},
                    {LV2_BUF_SIZE__boundedBlockLength, nullptr}};
        if (how.optionsFeature)
            features.push_back ({LV2_OPTIONS__options, optionList.data()});
        for (auto& f : features)
            featurePointers.push_back (&f);
        featurePointers.push_back (nullptr);

        handle = d->instantiate (d, kRate, QB_TEST_LV2_BUNDLE, featurePointers.data());
        if (handle == nullptr)
            return;

        for (uint32_t p = 0; p < kAudioInputs + kAudioOutputs; ++p)
            d->connect_port (handle, p, nullptr);
        d->connect_port (handle, kAtomIn, atomIn.data());
        d->connect_port (handle, kAtomOut, atomOut.data());
        d->connect_port (handle, kLatency, &latency);
        d->connect_port (handle, kFreeWheeling, &freeWheeling);
        d->connect_port (handle, kEnabled, &enabled);
        if (d->activate != nullptr)
            d->activate (handle);
    }

    ~Instance()
    {
        if (handle == nullptr)
            return;
        const auto* d = library().descriptor;
        if (d->deactivate != nullptr)
            d->deactivate (handle);
        d->cleanup (handle);
    }

    bool valid() const { return handle != nullptr; }

    /** Sends these values (plain, as the description's ranges give them) with the next block. */
    void setWithNextBlock (const std::vector<std::pair<const char*, float>>& values) { pending = values; }

    /** Plays `in` (stereo, equal length) in blocks taken in turn from `pattern`. */
    void play (const std::vector<float> (&in)[2], std::vector<float> (&out)[2],
               const std::vector<int>& pattern)
    {
        const auto total = in[0].size();
        out[0].assign (total, 0.0f);
        out[1].assign (total, 0.0f);
        const auto longest = (size_t) *std::max_element (pattern.begin(), pattern.end());
        const std::vector<float> silence (longest, 0.0f);
        const auto* d = library().descriptor;
        size_t k = 0;
        for (size_t pos = 0; pos < total; ++k)
        {
            const auto n = std::min ((size_t) pattern[k % pattern.size()], total - pos);
            d->connect_port (handle, 0, const_cast<float*> (in[0].data() + pos));
            d->connect_port (handle, 1, const_cast<float*> (in[1].data() + pos));
            d->connect_port (handle, 2, const_cast<float*> (silence.data()));
            d->connect_port (handle, 3, const_cast<float*> (silence.data()));
            d->connect_port (handle, kAudioInputs, out[0].data() + pos);
            d->connect_port (handle, kAudioInputs + 1, out[1].data() + pos);
            writeEvents();
            auto* sequenceOut = reinterpret_cast<LV2_Atom*> (atomOut.data());
            sequenceOut->type = 0;
            sequenceOut->size = (uint32_t) (atomOut.size() * sizeof (atomOut[0]) - sizeof (LV2_Atom));
            d->run (handle, (uint32_t) n);
            pos += n;
        }
    }

private:
    void writeEvents()
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &table.mapFeature);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atomIn.data()),
                                   atomIn.size() * sizeof (atomIn[0]));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        for (const auto& [id, value] : pending)
        {
            const auto uri = std::string (QB_TEST_LV2_URI) + ":" + id;
            lv2_atom_forge_frame_time (&forge, 0);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object (&forge, &object, 0, table.map (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, table.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, table.map (uri.c_str()));
            lv2_atom_forge_key (&forge, table.map (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &sequence);
        pending.clear();
    }

    UridTable& table;
    OptionValue values[4];
    float rateOption = (float) kRate;
    std::vector<LV2_Options_Option> optionList;
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> featurePointers;
    LV2_Handle handle = nullptr;
    std::vector<uint64_t> atomIn = std::vector<uint64_t> (4096);
    std::vector<uint64_t> atomOut = std::vector<uint64_t> (8192);
    std::vector<std::pair<const char*, float>> pending;
    float latency = 0.0f;
    float freeWheeling = 1.0f;
    float enabled = 1.0f;
};

/** Two seconds of stereo noise with a tone in it, the same every run. */
void testSignal (std::vector<float> (&in)[2], size_t frames)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> dist (-0.25f, 0.25f);
    for (auto& channel : in)
        channel.resize (frames);
    for (size_t i = 0; i < frames; ++i)
    {
        const auto tone = 0.3f * (float) std::sin (2.0 * M_PI * 1000.0 * (double) i / kRate);
        in[0][i] = tone + dist (rng);
        in[1][i] = 0.5f * tone + dist (rng);
    }
}

/** A boosted EQ band: the default chain plays it, and it changes the sound audibly. */
const std::vector<std::pair<const char*, float>> kBoostedBand{
    {"eq_b00_active", 1.0f}, {"eq_b00_freq", 1000.0f}, {"eq_b00_gain", 9.0f}};

/** The blocks Audacity plays (up to its maximum) and a host's short and odd ones. */
const std::vector<int> kMixedBlocks{17, 512, 8192, 100000, 1, 4000};

class Lv2HostOptions : public ::testing::TestWithParam<BlockLengthOptions>
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NE (library().descriptor, nullptr) << "could not open the bundle " << QB_TEST_LV2_BUNDLE;
        // A first instance loads what every instance shares (JUCE's message thread, fonts).
        const Instance first (urids, {"warm-up", LV2_ATOM__Int, 4, 512});
        ASSERT_TRUE (first.valid());
    }

    static inline UridTable urids;
};

TEST_P (Lv2HostOptions, InstantiatesPlaysEveryBlockLengthAsAnOrdinaryHostsInstanceAndStaysSmall)
{
    std::vector<float> in[2];
    testSignal (in, 2 * 108722);

    // The reference: an ordinary host's instance, 512-frame blocks announced as 4-byte Ints.
    const auto beforeOrdinary = qb::test::residentBytes();
    Instance ordinary (urids, {"ordinary", LV2_ATOM__Int, 4, 512});
    ASSERT_TRUE (ordinary.valid());
    ordinary.setWithNextBlock (kBoostedBand);
    std::vector<float> expected[2];
    ordinary.play (in, expected, {512});
    const auto ordinaryCost = qb::test::residentBytes() - beforeOrdinary;

    const auto before = qb::test::residentBytes();
    Instance instance (urids, GetParam());
    ASSERT_TRUE (instance.valid()) << "the plug-in refused to instantiate";
    instance.setWithNextBlock (kBoostedBand);
    std::vector<float> out[2];
    instance.play (in, out, kMixedBlocks);
    const auto cost = qb::test::residentBytes() - before;

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch);
        float changed = 0.0f;
        for (size_t i = 0; i < in[ch].size(); ++i)
        {
            ASSERT_EQ (out[ch][i], expected[ch][i]) << "first difference at frame " << i;
            changed = std::max (changed, std::abs (out[ch][i] - in[ch][i]));
        }
        EXPECT_GT (changed, 0.1f) << "the boosted band never reached the sound";
    }

    EXPECT_LT (cost, ordinaryCost + qb::test::kResidentAllowance)
        << "one instance grew by " << cost / qb::test::kMiB << " MiB, an ordinary one by "
        << ordinaryCost / qb::test::kMiB << " MiB";
}

INSTANTIATE_TEST_SUITE_P (
    HostsOptions, Lv2HostOptions,
    ::testing::Values (BlockLengthOptions{"AudacityIntsOfSize8", LV2_ATOM__Int, 8, kAudacityMaximum},
                       BlockLengthOptions{"IntsOfSize4", LV2_ATOM__Int, 4, kAudacityMaximum},
                       BlockLengthOptions{"Longs", LV2_ATOM__Long, 8, kAudacityMaximum},
                       BlockLengthOptions{"IntsOfSize2AreIgnored", LV2_ATOM__Int, 2, kAudacityMaximum},
                       BlockLengthOptions{"NoBlockLengthOption", nullptr, 0, 0},
                       BlockLengthOptions{"NoOptionsFeature", LV2_ATOM__Int, 4, kAudacityMaximum, false},
                       // Real values, which a cast to an integer does not bound (undefined beyond
                       // the integer's range and for NaN).
                       BlockLengthOptions{"Floats", LV2_ATOM__Float, 4, kAudacityMaximum},
                       BlockLengthOptions{"DoubleNotANumber", LV2_ATOM__Double, 8, std::nan ("")},
                       BlockLengthOptions{"DoubleInfinity", LV2_ATOM__Double, 8, HUGE_VAL},
                       BlockLengthOptions{"DoubleBeyondEveryInteger", LV2_ATOM__Double, 8, 1.0e300},
                       BlockLengthOptions{"FloatBelowEveryInteger", LV2_ATOM__Float, 4, -1.0e30},
                       BlockLengthOptions{"FloatBelowOneFrame", LV2_ATOM__Float, 4, 0.5}),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace

int main (int argc, char** argv)
{
    // The plug-in keeps its preferences under HOME: a folder of this run's own.
    char home[] = "/tmp/qb-lv2-options-home-XXXXXX";
    if (::mkdtemp (home) == nullptr)
        return EXIT_FAILURE;
    ::setenv ("HOME", home, 1);
    std::filesystem::create_directories (std::filesystem::path (home) / ".config");
    ::testing::InitGoogleTest (&argc, argv);
    const auto result = RUN_ALL_TESTS();
    std::filesystem::remove_all (home);
    return result;
}
