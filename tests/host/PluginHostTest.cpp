// Loads the built VST3 and LV2 bundles through JUCE's plug-in hosting and plays them the way a
// host does: parameters, latency, state round trips, odd block sizes and automation, and the
// rack window's size between the window and its host.

#include "tests/host/HostDisplayConnection.h"
#include "tests/host/RackStateBytes.h"
#include "tests/host/RealPointer.h"
#include "tests/host/ResidentMemory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

namespace juce
{
// JUCE's own dispatcher of one queued message (Linux), declared in its platform code.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);

// Sizes in failure messages as "820, 748".
inline void PrintTo (const Point<int>& p, std::ostream* os)
{
    *os << p.toString();
}
} // namespace juce

namespace
{
constexpr int kNumHostParameters = 4177;
constexpr int kBypassIndex = 448;

enum class Format
{
    vst3,
    lv2
};

const char* formatName (Format f)
{
    return f == Format::vst3 ? "VST3" : "LV2";
}

void PrintTo (Format f, std::ostream* os)
{
    *os << formatName (f);
}

/** The identifier a host sees for one of our parameter ids. */
juce::String hostedIdFor (Format f, const juce::String& id)
{
    if (f == Format::vst3)
        return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
    // JUCE's LV2 manifest writes each id as a Turtle local name, where '.' becomes '_'; its host
    // prefixes designated parameters with "des:".
    return "des:" + juce::String (QB_TEST_LV2_URI) + ":" +
           juce::URL::addEscapeChars (id, true).replaceCharacter ('.', '_');
}

struct LoadedPlugin
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    Format kind = Format::vst3;

    juce::AudioProcessorParameter* find (const juce::String& id) const
    {
        const auto wanted = hostedIdFor (kind, id);
        for (auto* p : instance->getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (hosted->getParameterID() == wanted)
                    return p;
        return nullptr;
    }

    void set (const juce::String& id, float normalised) const
    {
        auto* p = find (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (normalised);
    }
};

LoadedPlugin load (Format f, double sampleRate = 48000.0, int blockSize = 512)
{
    LoadedPlugin plugin;
    plugin.kind = f;
    juce::String identifier;

    if (f == Format::vst3)
    {
        plugin.format = std::make_unique<juce::VST3PluginFormat>();
        identifier =
            juce::File (QB_TEST_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName();
    }
    else
    {
        plugin.format = std::make_unique<juce::LV2PluginFormat>();
        const juce::File bundle (QB_TEST_LV2_BUNDLE);
        plugin.format->searchPathsForPlugins (
            juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), true, false);
        identifier = QB_TEST_LV2_URI;
    }

    juce::OwnedArray<juce::PluginDescription> types;
    plugin.format->findAllTypesForFile (types, identifier);
    if (types.isEmpty())
    {
        ADD_FAILURE() << "no plug-in found in " << identifier;
        return plugin;
    }

    juce::String error;
    plugin.instance = plugin.format->createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (plugin.instance == nullptr)
        ADD_FAILURE() << "could not instantiate " << identifier << ": " << error;
    return plugin;
}

/** The plug-in's own count of its text fields: how many opened so far, and how many are open
    now (each field counts as it registers as an open field, as its box opens). */
struct OpenFields
{
    unsigned long opened = 0, openNow = 0;
};

/** What the loaded binary of format `f` says of its fields (its open-field probe, under this
    build's own name QB_TEST_OPEN_FIELDS_PROBE); nothing when no binary of that format is loaded
    or it has no such call. */
std::optional<OpenFields> openFieldsOf (Format f)
{
    struct Search
    {
        const char* folder;
        std::string path;
    } search{f == Format::vst3 ? ".vst3/" : ".lv2/", {}};
    dl_iterate_phdr (
        [] (dl_phdr_info* info, size_t, void* data)
        {
            auto& wanted = *static_cast<Search*> (data);
            const std::string name (info->dlpi_name != nullptr ? info->dlpi_name : "");
            if (name.find ("QB Rozu") == std::string::npos || name.find (wanted.folder) == std::string::npos)
                return 0;
            wanted.path = name;
            return 1;
        },
        &search);
    if (search.path.empty())
        return std::nullopt;
    void* handle = dlopen (search.path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return std::nullopt;
    using Probe = unsigned long (*) (unsigned long*);
    const auto probe = reinterpret_cast<Probe> (dlsym (handle, QB_TEST_OPEN_FIELDS_PROBE));
    std::optional<OpenFields> fields;
    if (probe != nullptr)
    {
        fields.emplace();
        fields->opened = probe (&fields->openNow);
    }
    dlclose (handle);
    return fields;
}

/** How many times a by-hand run repeats what CI repeats `ciTimes` (QB_HOST_REPEATS, when set). */
int repeatsOr (int ciTimes)
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("QB_HOST_REPEATS", {});
    return text.isNotEmpty() ? juce::jmax (1, text.getIntValue()) : ciTimes;
}

/** Channels of a host buffer: every input and output channel the plug-in has (the LV2 build
    starts with its sidechain on, so it takes four inputs). */
int channelsFor (const juce::AudioPluginInstance& p)
{
    return juce::jmax (2, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
}

/** Runs `input` (mono, copied to both channels) through the plug-in in blocks of `blockSize`;
    returns the left output. */
std::vector<float> render (juce::AudioPluginInstance& p, const std::vector<float>& input, int blockSize)
{
    std::vector<float> out (input.size());
    juce::AudioBuffer<float> buffer (channelsFor (p), blockSize);
    juce::MidiBuffer midi;
    for (size_t pos = 0; pos < input.size(); pos += (size_t) blockSize)
    {
        const int n = (int) std::min<size_t> ((size_t) blockSize, input.size() - pos);
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        buffer.clear();
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input.data() + pos, n);
        p.processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.begin() + (long) pos);
    }
    return out;
}

std::vector<float> noise (size_t n, unsigned seed, float amplitude)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v (n);
    for (auto& s : v)
        s = dist (rng);
    return v;
}

bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (!std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

/** An LV2 host learns the latency from the plug-in's latency port, written only while the
    plug-in runs; the plug-in reports a new latency from its own message thread (30 Hz). A fast
    render can end before that report: keep playing silence, as a host does, until the reported
    latency differs from `before`, is not 0 and holds over a few timer periods (at most 5 s),
    running the message loop meanwhile. */
void playUntilTheLatencyHolds (juce::AudioPluginInstance& p, int before)
{
    const std::vector<float> block (512, 0.0f);
    int settled = 0;
    int last = p.getLatencySamples();
    for (int round = 0; round < 250 && settled < 5; ++round)
    {
        // The VST3 plug-in's timer runs on this host's message loop.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        render (p, block, 512);
        const int now = p.getLatencySamples();
        settled = (now > 0 && now != before && now == last) ? settled + 1 : 0;
        last = now;
    }
}

/** Where an impulse put in at sample 100 comes out, less 100. */
int measuredDelay (juce::AudioPluginInstance& p)
{
    std::vector<float> in (24000, 0.0f);
    in[100] = 0.5f;
    const auto out = render (p, in, 512);
    int peak = 0;
    for (int i = 1; i < (int) out.size(); ++i)
        if (std::abs (out[(size_t) i]) > std::abs (out[(size_t) peak]))
            peak = i;
    return peak - 100;
}

/** Powers Comp (5 ms lookahead) and Limit, prepares at 48 kHz in blocks of 512 and plays a
    second of silence, so power glides and the chain switch settle; then runs the message loop
    a while, since latency changes reach the host through the message thread (the plug-in's
    timer, the wrapper's restart notice). */
void prepareWithLatency (LoadedPlugin& plugin)
{
    plugin.set ("rack.power.comp", 1.0f);
    plugin.set ("rack.power.limit", 1.0f);
    plugin.set ("comp.lookahead_ms", 5.0f / 15.0f);
    auto& p = *plugin.instance;
    p.prepareToPlay (48000.0, 512);
    render (p, std::vector<float> (48000, 0.0f), 512);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    playUntilTheLatencyHolds (p, 0);
}

/** Delivers what is queued for the host's message thread now (bounded: a busy queue ends it).
    The host side of closing an LV2 window needs it: JUCE 7.0.5's XEmbedComponent (this test
    program's own hosting code) answers a ConfigureNotify of the embedded window with
    MessageManager::callAsync capturing its bare `this`, so a window closed while that call is
    still queued has the host run it on the freed component (SIGSEGV in the host, not the
    plug-in, seen on a loaded machine when the call was posted in the last moments of a timed
    dispatch loop). */
void deliverQueuedMessages()
{
    // Bounded in time as well: where a timer's callback takes longer than its period (the EQ's
    // analyser under ThreadSanitizer), the queue is never empty.
    const auto end = juce::Time::getMillisecondCounter() + 2000;
    for (int i = 0; i < 10000 && juce::Time::getMillisecondCounter() < end &&
                    juce::dispatchNextMessageOnSystemQueue (true);
         ++i)
    {
    }
}

class PluginInHost : public ::testing::TestWithParam<Format>
{
};

TEST_P (PluginInHost, LoadsWithTheFixedParameterSetInDescriptorOrder)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin.instance, nullptr) << "could not load the " << formatName (GetParam()) << " bundle";

    // JUCE's LV2 host adds a parameter of its own (the "enabled" port) and orders parameters
    // by identifier: count ours.
    const auto& params = plugin.instance->getParameters();
    int ours = 0;
    for (auto* p : params)
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            ours += GetParam() == Format::vst3 || hosted->getParameterID().startsWith ("des:" QB_TEST_LV2_URI)
                        ? 1
                        : 0;
    ASSERT_EQ (ours, kNumHostParameters);
    EXPECT_EQ (plugin.instance->getName(), "QB Rozu");

    // Stable identifiers, all distinct.
    std::map<juce::String, int> seen;
    for (int i = 0; i < params.size(); ++i)
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]))
        {
            EXPECT_TRUE (seen.emplace (hosted->getParameterID(), i).second) << "duplicate id at " << i;
        }

    struct Row
    {
        const char* id;
        const char* name;
    };
    const Row rows[] = {
        {"rack.bypass", "Rozu: Bypass"},
        {"eq.b00_active", "EQ 1: Band 0 Active"},
        {"comp.2.threshold_db", "Comp 2: Threshold"},
        {"rack.power.delay.3", "Delay 3: Power"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto* p = plugin.find (row.id);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getName (128), row.name);
    }
    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (plugin.find ("rack.bypass"), params[kBypassIndex]);
    }
}

TEST (PluginInVst3Host,
      TextTypedIntoTheHostReadsABareNumberInTheUnitShownElseInThePartnerUnitElseGivesTheNearestEnd)
{
    // A host's text entry reaches the plug-in's own reading (getParamValueByString) with the value
    // the host holds, so the same reading of the text the host shows for it. Each bare number must
    // set what the same number with its unit sets: in the unit shown when that lies in the range,
    // else in the partner unit beside it (Hz beside kHz, ms beside s, s beside ms where the range
    // reaches half a second; none beside Hz) when that does, else the end of the range nearest,
    // as a ratio, to either reading.
    auto plugin = load (Format::vst3);
    ASSERT_NE (plugin.instance, nullptr);
    struct Row
    {
        const char* id;
        const char* before;
        const char* shows;
        const char* text;
        const char* meant;
    };
    const Row rows[] = {
        {"eq.b00_freq", "1 kHz", " kHz", "50", "50 Hz"},
        {"eq.b00_freq", "1 kHz", " kHz", "5", "5 kHz"},
        {"eq.b00_freq", "1 kHz", " kHz", "2", "2 kHz"},
        {"eq.b00_freq", "100 Hz", " Hz", "250", "250 Hz"},
        {"eq.b00_freq", "100 Hz", " Hz", "5", "10 Hz"},
        {"delay.high_cut_hz", "6 kHz", " kHz", "50", "50 Hz"},
        {"delay.high_cut_hz", "6 kHz", " kHz", "22", "22 Hz"},
        {"color.highCutHz", "20 kHz", " kHz", "2500", "3 kHz"},
        {"color.highCutHz", "20 kHz", " kHz", "8", "8 kHz"},
        {"color.highCutHz", "20 kHz", " kHz", "21", "20 kHz"},
        {"gate.sc_hi_hz", "5 kHz", " kHz", "100", "200 Hz"},
        {"gate.sc_lo_hz", "1 kHz", " kHz", "3", "2 kHz"},
        {"comp.sc_lp_hz", "5 kHz", " kHz", "200", "1 kHz"},
        {"delay.time_ms", "250 ms", " ms", "2", "2 s"},
        {"delay.time_ms", "250 ms", " ms", "0.5", "500 ms"},
        {"delay.time_ms", "500 ms", " ms", "250", "250 ms"},
        {"delay.time_ms", "500 ms", " ms", "10", "10 ms"},
        {"delay.time_ms", "500 ms", " ms", "2.1", "2 s"},
        {"delay.time_ms", "500 ms", " ms", "2.5", "2 s"},
        {"delay.time_ms", "500 ms", " ms", "3", "2 s"},
        {"delay.time_ms", "500 ms", " ms", "5", "10 ms"},
        {"delay.duck_release_ms", "250 ms", " ms", "3", "1 s"},
        {"delay.duck_release_ms", "250 ms", " ms", "5", "20 ms"},
        {"comp.release_ms", "150 ms", " ms", "1.5", "1.5 s"},
        {"comp.release_ms", "150 ms", " ms", "2.6", "2.5 s"},
        {"comp.release_ms", "150 ms", " ms", "3", "2.5 s"},
        {"comp.release_ms", "150 ms", " ms", "5", "2.5 s"},
        {"comp.release_ms", "150 ms", " ms", "10", "25 ms"},
        {"comp.attack_ms", "10 ms", " ms", "0.5", "0.5 ms"},
        {"comp.attack_ms", "10 ms", " ms", "0.05", "0.05 ms"},
        {"comp.attack_ms", "10 ms", " ms", "0.01", "0.05 ms"},
        {"comp.attack_ms", "10 ms", " ms", "0.03", "0.05 ms"},
        {"deess.release_ms", "100 ms", " ms", "0.5", "500 ms"},
        {"deess.release_ms", "100 ms", " ms", "2", "500 ms"},
        {"deess.release_ms", "100 ms", " ms", "3", "500 ms"},
        {"deess.attack_ms", "5 ms", " ms", "0.02", "0.1 ms"},
        {"eq.b00_dyn_release", "150 ms", " ms", "1.5", "1 s"},
        {"eq.b00_dyn_release", "150 ms", " ms", "3", "1 s"},
        {"eq.b00_dyn_attack", "10 ms", " ms", "0.1", "1 ms"},
        {"eq.b00_dyn_attack", "10 ms", " ms", "0.3", "1 ms"},
        {"gate.release_ms", "150 ms", " ms", "0.5", "500 ms"},
        {"gate.release_ms", "150 ms", " ms", "2", "2 ms"},
        {"limit.release", "100 ms", " ms", "0.5", "500 ms"},
        {"limit.release", "100 ms", " ms", "1.5", "1.5 ms"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " '" + row.text + "' where " + row.before + " shows");
        auto* p = plugin.find (row.id);
        ASSERT_NE (p, nullptr);
        p->setValueNotifyingHost (p->getValueForText (row.before));
        ASSERT_TRUE (p->getCurrentValueAsText().endsWith (row.shows)) << p->getCurrentValueAsText();
        EXPECT_NEAR (p->getValueForText (row.text), p->getValueForText (row.meant), 1e-6f);
    }
}

TEST_P (PluginInHost, ReportedLatencyEqualsTheMeasuredDelayOfAnImpulse)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin.instance, nullptr);
    auto& p = *plugin.instance;
    prepareWithLatency (plugin);

    std::vector<float> in (24000, 0.0f);
    in[100] = 0.5f;
    const auto out = render (p, in, 512);

    int peak = 0;
    for (int i = 1; i < (int) out.size(); ++i)
        if (std::abs (out[(size_t) i]) > std::abs (out[(size_t) peak]))
            peak = i;

    EXPECT_GT (p.getLatencySamples(), 0);
    EXPECT_EQ (peak - 100, p.getLatencySamples());
    p.releaseResources();
}

TEST_P (PluginInHost, ALatencyChangedWhilePlayingReachesTheHostAndIsTheMeasuredDelay)
{
    // Comp's lookahead and HQ and Limit's HQ move their latency in their block processing; the
    // rack reports the sum from its message thread.
    auto plugin = load (GetParam());
    ASSERT_NE (plugin.instance, nullptr);
    auto& p = *plugin.instance;
    prepareWithLatency (plugin);
    const int before = p.getLatencySamples();
    ASSERT_EQ (measuredDelay (p), before);

    plugin.set ("comp.lookahead_ms", 10.0f / 15.0f);
    plugin.set ("comp.hq", 1.0f);                      // 4x
    plugin.set ("limit.hq", 0.5f);                     // 2x
    render (p, std::vector<float> (24000, 0.0f), 512); // the glides of the changed paths
    playUntilTheLatencyHolds (p, before);
    EXPECT_GT (p.getLatencySamples(), before + 240) << "the longer lookahead and the oversamplers";
    // The oversamplers' fractional delays may put the peak one sample off.
    EXPECT_NEAR (measuredDelay (p), p.getLatencySamples(), 1);
    p.releaseResources();
}

TEST_P (PluginInHost, ASavedSessionRendersBitIdenticallyInAFreshInstance)
{
    auto first = load (GetParam());
    ASSERT_NE (first.instance, nullptr);
    first.set ("rack.power.comp", 1.0f);
    first.set ("comp.threshold_db", 0.3f);
    first.set ("eq.b00_active", 1.0f);
    first.set ("eq.b00_gain", 0.8f);
    first.set ("rack.power.color", 1.0f);

    // An LV2 host hands parameter changes to the plug-in with the next block: play one before
    // saving, and one after loading, so both instances hold the values before they are prepared
    // afresh (which rebuilds every module).
    first.instance->prepareToPlay (48000.0, 256);
    render (*first.instance, std::vector<float> (256, 0.0f), 256);

    juce::MemoryBlock state;
    first.instance->getStateInformation (state);
    ASSERT_GT (state.getSize(), 8u);

    auto second = load (GetParam());
    ASSERT_NE (second.instance, nullptr);
    second.instance->setStateInformation (state.getData(), (int) state.getSize());
    second.instance->prepareToPlay (48000.0, 256);
    render (*second.instance, std::vector<float> (256, 0.0f), 256);
    first.instance->releaseResources();
    second.instance->releaseResources();

    // An instance left as loaded: the restored one must sound unlike it, or the writes to the
    // first never reached it and the comparison above proves nothing.
    auto untouched = load (GetParam());
    ASSERT_NE (untouched.instance, nullptr);

    first.instance->prepareToPlay (48000.0, 256);
    second.instance->prepareToPlay (48000.0, 256);
    untouched.instance->prepareToPlay (48000.0, 256);
    const auto input = noise (48000, 7, 0.5f);
    const auto a = render (*first.instance, input, 256);
    const auto b = render (*second.instance, input, 256);
    const auto plain = render (*untouched.instance, input, 256);
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (a[i], b[i]) << "first difference at sample " << i;

    float largestDifference = 0.0f;
    for (size_t i = 0; i < b.size(); ++i)
        largestDifference = std::max (largestDifference, std::abs (b[i] - plain[i]));
    EXPECT_GT (largestDifference, 0.01f) << "the restored instance sounds like an untouched one";
    untouched.instance->releaseResources();
}

//==============================================================================
// The rack's own bytes inside a host's saved state: JUCE's VST3 hosting keeps the component
// state as base64 text in its own XML ("IComponent"), JUCE's LV2 hosting keeps the plug-in's
// state string (JUCE's base64 of the bytes) in a Turtle text.

/** Where the rack's bytes sit in a host state, and how to write other bytes there. */
struct RackBytes
{
    juce::MemoryBlock bytes;
    std::function<juce::MemoryBlock (const juce::MemoryBlock&)> replaced;
};

std::optional<RackBytes> rackBytesIn (Format f, const juce::MemoryBlock& hostState)
{
    if (f == Format::vst3)
    {
        auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        auto* component = head != nullptr ? head->getChildByName ("IComponent") : nullptr;
        if (component == nullptr)
            return std::nullopt;
        RackBytes found;
        if (!found.bytes.fromBase64Encoding (component->getAllSubText()))
            return std::nullopt;
        std::shared_ptr<juce::XmlElement> shared (std::move (head));
        found.replaced = [shared] (const juce::MemoryBlock& bytes)
        {
            juce::XmlElement copy (*shared);
            auto* c = copy.getChildByName ("IComponent");
            c->deleteAllChildElements();
            c->addTextElement (bytes.toBase64Encoding());
            juce::MemoryBlock out;
            juce::AudioProcessor::copyXmlToBinary (copy, out);
            return out;
        };
        return found;
    }

    // The one string literal of the Turtle text that decodes to bytes starting with a container.
    const auto text = hostState.toString();
    for (int start = text.indexOfChar ('"'); start >= 0;)
    {
        const auto end = text.indexOfChar (start + 1, '"');
        if (end < 0)
            break;
        const auto literal = text.substring (start + 1, end);
        RackBytes found;
        if (literal.containsOnly ("0123456789.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+") &&
            found.bytes.fromBase64Encoding (literal) && !qb::test::rackContainersIn (found.bytes).empty())
        {
            found.replaced = [text, start, end] (const juce::MemoryBlock& bytes)
            {
                const auto changed =
                    text.substring (0, start + 1) + bytes.toBase64Encoding() + text.substring (end);
                return juce::MemoryBlock (changed.toRawUTF8(), changed.getNumBytesAsUTF8());
            };
            return found;
        }
        start = text.indexOfChar (end + 1, '"');
    }
    return std::nullopt;
}

juce::MemoryBlock savedState (LoadedPlugin& plugin)
{
    juce::MemoryBlock state;
    plugin.instance->getStateInformation (state);
    return state;
}

TEST_P (PluginInHost, TheInstanceNameAndTheChainPresetMarkComeBackWithTheSessionInAFreshInstance)
{
    auto first = load (GetParam());
    ASSERT_NE (first.instance, nullptr);
    first.set ("rack.power.comp", 1.0f);
    first.instance->prepareToPlay (48000.0, 256);
    render (*first.instance, std::vector<float> (256, 0.0f), 256);

    const auto state = savedState (first);
    const auto rack = rackBytesIn (GetParam(), state);
    ASSERT_TRUE (rack.has_value()) << "no rack state found in the host's";
    const auto unnamed = qb::test::rackNamesIn (rack->bytes);
    ASSERT_NE (unnamed, nullptr) << "the rack saved no names container";
    EXPECT_EQ (unnamed->getStringAttribute ("instanceName"), "");
    EXPECT_EQ (unnamed->getChildByName ("CHAIN_PRESET"), nullptr);

    // The state of a renamed rack with a preset chain, opened in a second instance; what that
    // one saves opened in a third: the names come back each time, with the chain the preset
    // gave, so the mark still reads edited.
    auto second = load (GetParam());
    ASSERT_NE (second.instance, nullptr);
    const auto restored = rack->replaced (qb::test::withRackNames (rack->bytes, qb::test::kRenamedRackNames));
    second.instance->setStateInformation (restored.getData(), (int) restored.getSize());
    second.instance->prepareToPlay (48000.0, 256);
    render (*second.instance, std::vector<float> (256, 0.0f), 256);

    auto third = load (GetParam());
    ASSERT_NE (third.instance, nullptr);
    const auto resaved = savedState (second);
    third.instance->setStateInformation (resaved.getData(), (int) resaved.getSize());
    third.instance->prepareToPlay (48000.0, 256);
    render (*third.instance, std::vector<float> (256, 0.0f), 256);
    for (auto* plugin : {&second, &third})
    {
        SCOPED_TRACE (plugin == &second ? "second" : "third");
        const auto again = rackBytesIn (GetParam(), savedState (*plugin));
        ASSERT_TRUE (again.has_value());
        EXPECT_EQ (qb::test::differencesFromRenamedRack (qb::test::rackNamesIn (again->bytes).get()), "");
        EXPECT_EQ (plugin->find ("rack.power.comp")->getValue(), 1.0f);
    }
    for (auto* plugin : {&first, &second, &third})
        plugin->instance->releaseResources();
}

TEST_P (PluginInHost, RandomBlockSizesAndARateChangeGiveFiniteOutput)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin.instance, nullptr);
    auto& p = *plugin.instance;
    std::mt19937 rng (11);
    std::uniform_int_distribution<int> sizes (1, 2048);
    juce::MidiBuffer midi;

    for (double rate : {48000.0, 96000.0})
    {
        p.prepareToPlay (rate, 2048);
        juce::AudioBuffer<float> buffer (channelsFor (p), 2048);
        int processed = 0;
        while (processed < (int) rate * 2)
        {
            const int n = sizes (rng);
            buffer.setSize (buffer.getNumChannels(), n, false, false, true);
            buffer.clear();
            const auto in = noise ((size_t) n, (unsigned) processed, 0.9f);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, in.data(), n);
            p.processBlock (buffer, midi);
            ASSERT_TRUE (allFinite (buffer)) << "at " << processed << " (" << rate << " Hz)";
            processed += n;
        }
        p.releaseResources();
    }
}

/** Runs `input` (mono, copied to both channels) through the plug-in in blocks taken in turn
    from `pattern`; returns the left output. */
std::vector<float> renderInBlocks (juce::AudioPluginInstance& p, const std::vector<float>& input,
                                   const std::vector<int>& pattern)
{
    std::vector<float> out (input.size());
    juce::AudioBuffer<float> buffer (channelsFor (p), *std::max_element (pattern.begin(), pattern.end()));
    juce::MidiBuffer midi;
    size_t k = 0;
    for (size_t pos = 0; pos < input.size(); ++k)
    {
        const int n = (int) std::min<size_t> ((size_t) pattern[k % pattern.size()], input.size() - pos);
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        buffer.clear();
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input.data() + pos, n);
        p.processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.begin() + (long) pos);
        pos += (size_t) n;
    }
    return out;
}

TEST (PluginInVst3Host, AHugeAnnouncedMaximumBlockPlaysAsAnOrdinaryInstanceAndCostsNoMoreMemory)
{
    // A host announcing a million-frame maximum (offline work) and then playing blocks of every
    // length up to a hundred thousand frames: the instance must play as one prepared for 512
    // and grow by no more than such an instance does. A boosted EQ band, Comp and Color (its
    // oversampling has buffers per prepared sample) make the sound and the memory show.
    const auto withChain = [] (LoadedPlugin& plugin)
    {
        plugin.set ("eq.b00_active", 1.0f);
        plugin.set ("eq.b00_gain", 0.65f);
        plugin.set ("rack.power.comp", 1.0f);
        plugin.set ("rack.power.color", 1.0f);
    };
    // The first instance loads what every instance shares.
    auto first = load (Format::vst3);
    ASSERT_NE (first.instance, nullptr);
    first.instance->prepareToPlay (48000.0, 512);

    const auto input = noise (2 * 112722, 3, 0.5f);
    const auto beforeOrdinary = qb::test::residentBytes();
    auto ordinary = load (Format::vst3);
    ASSERT_NE (ordinary.instance, nullptr);
    withChain (ordinary);
    ordinary.instance->prepareToPlay (48000.0, 512);
    const auto expected = render (*ordinary.instance, input, 512);
    const auto ordinaryCost = qb::test::residentBytes() - beforeOrdinary;

    const auto before = qb::test::residentBytes();
    auto huge = load (Format::vst3);
    ASSERT_NE (huge.instance, nullptr);
    withChain (huge);
    huge.instance->prepareToPlay (48000.0, 1048576);
    const auto out = renderInBlocks (*huge.instance, input, {17, 512, 8192, 100000, 1, 4000});
    const auto cost = qb::test::residentBytes() - before;

    float changed = 0.0f;
    for (size_t i = 0; i < input.size(); ++i)
    {
        ASSERT_EQ (out[i], expected[i]) << "first difference at frame " << i;
        changed = std::max (changed, std::abs (out[i] - input[i]));
    }
    EXPECT_GT (changed, 0.1f) << "the chain never reached the sound";
    // Preparing for the whole announced block cost some 450 MiB.
    using qb::test::kMiB;
    EXPECT_LT (cost, ordinaryCost + qb::test::kResidentAllowance)
        << "the instance grew by " << cost / kMiB << " MiB, an ordinary one by " << ordinaryCost / kMiB
        << " MiB";
    for (auto* p : {&first, &ordinary, &huge})
        p->instance->releaseResources();
}

TEST_P (PluginInHost, SurvivesAThousandRandomParameterWritesBetweenBlocks)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin.instance, nullptr);
    auto& p = *plugin.instance;
    const auto& params = p.getParameters();
    p.prepareToPlay (48000.0, 512);

    std::mt19937 rng (5);
    std::uniform_int_distribution<int> which (0, params.size() - 1);
    std::uniform_real_distribution<float> value (0.0f, 1.0f);
    std::uniform_int_distribution<int> sizes (16, 512);
    juce::AudioBuffer<float> buffer (channelsFor (p), 512);
    juce::MidiBuffer midi;

    for (int write = 0; write < 1000; ++write)
    {
        params[which (rng)]->setValueNotifyingHost (value (rng));
        const int n = sizes (rng);
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        buffer.clear();
        const auto in = noise ((size_t) n, (unsigned) write, 0.5f);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, in.data(), n);
        p.processBlock (buffer, midi);
        ASSERT_TRUE (allFinite (buffer)) << "after write " << write;
    }
    p.releaseResources();
}

TEST_P (PluginInHost, OpensShowsAndClosesItsRackWindow)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin.instance, nullptr);
    auto& p = *plugin.instance;
    ASSERT_TRUE (p.hasEditor());
    p.prepareToPlay (48000.0, 512);
    render (p, noise (4800, 3, 0.5f), 512);

    for (int round = 0; round < 2; ++round) // a second opening after the first window closed
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
        // The rack window opens at its smallest preset (no rack.xml in the test's home yet on
        // the first round; the size written on closing is the same).
        EXPECT_EQ (editor->getWidth(), 820);
        EXPECT_EQ (editor->getHeight(), 748);
        render (p, noise (4800, 4, 0.5f), 512);
        deliverQueuedMessages();
        editor->setVisible (false);
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }
    p.releaseResources();
}

/** The rack's preference file in the test's home: the size preset and the last window size
    every rack window of the user shares. */
juce::File rackPreferenceFile()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile (".config/Quillbrook/rack.xml");
}

/** One value of the rack's preference file; -1 when it is not there. */
int rackPreference (const juce::String& name)
{
    if (const auto xml = juce::parseXML (rackPreferenceFile()))
        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == name)
                return value->getIntAttribute ("val", -1);
    return -1;
}

/** How long the window tests wait for the display or the host's windows, in milliseconds. */
constexpr int kPatienceMs = 5000;
/** How long a menu or box may take to open after the one click that opens it, on a machine as
    loaded as a sanitizer build beside other work: a click is never given again, since a first
    press that was swallowed is a fault of its own. */
constexpr int kMenuPatienceMs = 3 * kPatienceMs;

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** A click of the display's pointer at `at` on the screen, as a hand gives it. */
void click (juce::Point<int> at)
{
    qb::test::pointer::moveTo (at.x, at.y);
    pump (100);
    qb::test::pointer::pressLeft();
    pump (150);
    qb::test::pointer::releaseLeft();
}

/** Runs the message loop until `done` holds (true) or `withinMs` pass (false), asking every
    `stepMs`. */
bool pumpUntil (const std::function<bool()>& done, int withinMs = kPatienceMs, int stepMs = 50)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) withinMs;
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pump (stepMs);
    }
    return true;
}

/** Runs the host's loop until the plug-ins have heard what the display had to tell them about
    the requests made until now and have answered, however long a loaded machine takes and by no
    guessed time: the host's requests synced (the display has then carried them out and sent its
    notices of them), two frames of a 60 Hz clock of the host's (JUCE's LV2 host lets a plug-in's
    UI read what it was sent at that rate; a VST3's reaches this loop as it comes), and then what
    all that queued. */
void letThePlugInsHearTheDisplay()
{
    syncHostDisplay();
    struct Frames final : juce::Timer
    {
        int count = 0;
        void timerCallback() override { ++count; }
    } frames;
    frames.startTimerHz (60);
    pumpUntil ([&frames] { return frames.count >= 2; }, kPatienceMs, 1);
    deliverQueuedMessages();
}

/** The chain's name below the header, from the rack window's top-left corner (the window lies at
    the screen's top-left corner): a click there opens the chain-preset menu. */
constexpr juce::Point<int> kChainName{150, 67};

/** Opens the chain-preset menu, rests the pointer on an item as a hand about to choose it, and
    has the host hide its window through `hide (true)`: the menu goes in answer to the display's
    notice of that, as soon as the plug-in has heard it, nothing is chosen (`changed` stays empty: no chain
   preset, no value), and a click where the menu was opens nothing of the plug-in's. Then `hide (false)` shows
   the window again. */
void expectTheChainMenuGoesWithTheWindow (const std::function<void (bool)>& hide,
                                          const std::function<std::vector<std::string>()>& changed)
{
    const auto before = qb::test::pointer::mappedTopLevels();
    std::optional<qb::test::pointer::WindowBox> menu;
    qb::test::pointer::moveTo (kChainName.x, kChainName.y);
    pump (150);
    qb::test::pointer::pressLeft();
    qb::test::pointer::releaseLeft();
    ASSERT_TRUE (pumpUntil ([&] { return (menu = qb::test::pointer::largestNewWindow (before)).has_value(); },
                            kMenuPatienceMs))
        << "the first click on the chain's name did not open the chain-preset menu";
    const juce::Point<int> item (menu->x + menu->width / 2, menu->y + menu->height / 3);
    qb::test::pointer::moveTo (item.x, item.y);
    pump (200);

    hide (true);
    letThePlugInsHearTheDisplay();
    EXPECT_FALSE (qb::test::pointer::largestNewWindow (before).has_value())
        << "the menu stayed on screen once the plug-in had heard that its window was hidden";

    qb::test::pointer::pressLeft();
    qb::test::pointer::releaseLeft();
    pump (400);
    EXPECT_FALSE (qb::test::pointer::largestNewWindow (before).has_value())
        << "a window of the plug-in's opened from the click where the menu was";
    EXPECT_TRUE (changed().empty()) << "a chain preset or a value reached the hidden window: "
                                    << ::testing::PrintToString (changed());
    hide (false);
    pump (400);
}

//==============================================================================
/** A host's audio thread: plays the first `playing` of its instances, a block of 512 samples
    each about every 10 ms (48 kHz in real time), until it is destroyed. */
class HostAudioThread final : private juce::Thread
{
public:
    explicit HostAudioThread (std::vector<juce::AudioPluginInstance*> toPlay)
        : juce::Thread ("host audio")
        , instances (std::move (toPlay))
        , playing ((int) instances.size())
    {
        startThread();
    }

    ~HostAudioThread() override { stopThread (5000); }

    /** Plays only the first `count` from now on: true once the thread has come round twice, so
        it no longer touches the others; false when it did not within a few seconds. */
    bool playOnlyTheFirst (int count)
    {
        playing = count;
        const int from = rounds.load();
        for (int waitedMs = 0; waitedMs < 5000; waitedMs += 5)
        {
            if (rounds.load() >= from + 2)
                return true;
            juce::Thread::sleep (5);
        }
        return false;
    }

private:
    static constexpr int kBlock = 512;

    void run() override
    {
        int widest = 2;
        for (auto* p : instances)
            widest = std::max (widest, channelsFor (*p));
        juce::AudioBuffer<float> buffer (widest, kBlock);
        juce::MidiBuffer midi;
        const auto input = noise ((size_t) kBlock, 9, 0.25f);
        while (!threadShouldExit())
        {
            for (int i = 0; i < playing.load(); ++i)
            {
                auto& p = *instances[(size_t) i];
                buffer.setSize (channelsFor (p), kBlock, false, false, true);
                buffer.clear();
                for (int ch = 0; ch < 2; ++ch)
                    buffer.copyFrom (ch, 0, input.data(), kBlock);
                p.processBlock (buffer, midi);
            }
            ++rounds;
            wait (10);
        }
    }

    std::vector<juce::AudioPluginInstance*> instances;
    std::atomic<int> playing;
    std::atomic<int> rounds{0};
};

/** Three instances of one format in one host process with their rack windows open at once, as
    on three tracks of a session, all played by the host's audio thread. The windows run on the
    plug-in's own copy of JUCE, out of this program's reach: the test watches them on the screen
    (the right part of each window's header, with its Bypass button) and clicks them with the
    display's pointer. They open at the Small size, at the screen's top-left corner, its
    bottom-right corner and its middle, the last on top; the watched parts of the first two stay
    uncovered. */
class RackWindowsInOneHost : public ::testing::TestWithParam<Format>
{
protected:
    static constexpr int kInstances = 3;

    void SetUp() override
    {
        if (!qb::test::pointer::available())
            GTEST_SKIP() << "needs a display with the XTEST extension";
        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
        if (screen.getWidth() < 1600 || screen.getHeight() < 1000)
            GTEST_SKIP() << "the windows are laid out on 1600 x 1000; the display is " << screen.toString();

        // Without a preference file every rack window opens Small (820 × 748).
        const auto file = rackPreferenceFile();
        hadPreferences = file.existsAsFile();
        preferences = file.loadFileAsString();
        file.deleteFile();

        std::vector<juce::AudioPluginInstance*> instances;
        for (int i = 0; i < kInstances; ++i)
        {
            plugins.push_back (load (GetParam()));
            ASSERT_NE (plugins.back().instance, nullptr);
            plugins.back().instance->prepareToPlay (48000.0, 512);
            instances.push_back (plugins.back().instance.get());
        }
        for (int i = 0; i < kInstances; ++i)
        {
            windows.emplace_back (plugins[(size_t) i].instance->createEditorIfNeeded());
            auto& window = *windows.back();
            const juce::Point<int> free (screen.getWidth() - window.getWidth(),
                                         screen.getHeight() - window.getHeight());
            const juce::Point<int> places[] = {{0, 0}, free, free / 2};
            window.setTopLeftPosition (places[i]);
            window.addToDesktop (0);
            window.setVisible (true);
        }
        pump (500);
        // Each window has the keyboard focus once, as a window manager gives it to a window that
        // opens (the bare virtual display has none; see pointer::focus): without it the first
        // LV2 window of a process sometimes stays black.
        for (const auto& window : windows)
            qb::test::pointer::focus (
                (unsigned long) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle());
        audio = std::make_unique<HostAudioThread> (instances);
        pump (500);
    }

    void TearDown() override
    {
        audio.reset();
        while (!windows.empty())
            closeLastWindow();
        for (auto& plugin : plugins)
            if (plugin.instance != nullptr)
                plugin.instance->releaseResources();
        plugins.clear();
        if (hadPreferences)
            rackPreferenceFile().replaceWithText (preferences);
        else
            rackPreferenceFile().deleteFile();
    }

    /** The pixels of the right part of window `i`'s header (48 high) on the screen. */
    std::vector<std::uint32_t> watchedPixels (size_t i) const
    {
        const auto bounds = windows[i]->getScreenBounds();
        const auto area = bounds.withHeight (48).withTrimmedLeft (bounds.getWidth() * 3 / 5);
        return qb::test::pointer::screenPixels (area.getX(), area.getY(), area.getWidth(), area.getHeight());
    }

    /** Switches the rack's Bypass from the host; true when window `i` shows it on the screen. */
    bool repaintsBypassFromTheHost (size_t i) const
    {
        auto* bypass = plugins[i].find ("rack.bypass");
        if (bypass == nullptr)
            return false;
        const auto before = watchedPixels (i);
        bypass->setValueNotifyingHost (bypass->getValue() < 0.5f ? 1.0f : 0.0f);
        return pumpUntil ([&] { return watchedPixels (i) != before; });
    }

    /** Clicks window `i`'s Bypass button (70 × 26 in the header, 11 from the top, its right edge
        78 from the window's) with the display's pointer; true when the host learns the change. */
    bool passesAClickOnBypassToTheHost (size_t i) const
    {
        auto* bypass = plugins[i].find ("rack.bypass");
        if (bypass == nullptr)
            return false;
        const bool wasOn = bypass->getValue() >= 0.5f;
        const auto button =
            windows[i]->getScreenBounds().getTopRight() + juce::Point<int> (-78 - 35, 11 + 13);
        qb::test::pointer::focus (
            (unsigned long) (juce::pointer_sized_uint) windows[i]->getPeer()->getNativeHandle());
        qb::test::pointer::moveTo (button.x, button.y);
        pump (100);
        qb::test::pointer::pressLeft();
        pump (150);
        qb::test::pointer::releaseLeft();
        return pumpUntil ([&] { return (bypass->getValue() >= 0.5f) != wasOn; });
    }

    /** Removes the last instance as a host does: the audio thread stops playing it, its window
        closes, then the instance goes. */
    void removeLastInstance()
    {
        ASSERT_TRUE (audio->playOnlyTheFirst ((int) plugins.size() - 1)) << "the audio thread stopped";
        closeLastWindow();
        plugins.back().instance->releaseResources();
        plugins.pop_back();
        pump (300);
    }

    void closeLastWindow()
    {
        windows.back()->setVisible (false);
        deliverQueuedMessages();
        windows.pop_back();
        pump (100);
    }

    std::vector<LoadedPlugin> plugins;
    std::vector<std::unique_ptr<juce::AudioProcessorEditor>> windows;
    std::unique_ptr<HostAudioThread> audio;
    bool hadPreferences = false;
    juce::String preferences;
};

TEST_P (RackWindowsInOneHost, RemovingOneInstanceLeavesTheOtherWindowsRepaintingAndTakingClicks)
{
    // What the test sees works while all three are there.
    for (size_t i = 0; i < windows.size(); ++i)
    {
        SCOPED_TRACE ("window " + std::to_string (i) + " before any removal");
        ASSERT_TRUE (repaintsBypassFromTheHost (i));
        ASSERT_TRUE (passesAClickOnBypassToTheHost (i));
    }

    removeLastInstance();

    for (size_t i = 0; i < windows.size(); ++i)
    {
        SCOPED_TRACE ("window " + std::to_string (i) + " after the last instance was removed");
        EXPECT_TRUE (repaintsBypassFromTheHost (i)) << "the window no longer repaints";
        EXPECT_TRUE (passesAClickOnBypassToTheHost (i)) << "the window no longer takes clicks";
    }
}

/** Counts everything an instance tells its host: parameter values, gestures and the changes
    the host hears of (under VST3 restartComponent, latency, parameter info, dirty state).
    Listens while it lives. */
struct EverythingTold final : juce::AudioProcessorListener
{
    explicit EverythingTold (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    ~EverythingTold() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++count; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { ++count; }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++count; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++count; }

    juce::AudioProcessor& processor;
    std::atomic<int> count{0};
};

TEST_P (RackWindowsInOneHost, RemovingOneInstanceHasTheOthersTellTheirHostNothing)
{
    // A host with thousands of controls per instance (Ardour) does work for every value, gesture
    // or change an instance reports; the others have no reason to report any when one goes.
    // Their windows are open: each lists every instance of the process and follows the removal.
    pump (500);
    std::vector<std::unique_ptr<EverythingTold>> told;
    for (size_t i = 0; i + 1 < plugins.size(); ++i)
        told.push_back (std::make_unique<EverythingTold> (*plugins[i].instance));
    pump (1000);
    for (size_t i = 0; i < told.size(); ++i)
        ASSERT_EQ (told[i]->count.load(), 0) << "instance " << i << " tells its host something while idle";

    removeLastInstance();
    pump (1500);
    for (size_t i = 0; i < told.size(); ++i)
        EXPECT_EQ (told[i]->count.load(), 0) << "instance " << i << " after the last instance was removed";

    // The counter hears what an instance tells: a click on its window's Bypass.
    ASSERT_TRUE (passesAClickOnBypassToTheHost (0));
    EXPECT_GT (told[0]->count.load(), 0);
}

INSTANTIATE_TEST_SUITE_P (Formats, RackWindowsInOneHost, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });

/** The rack window of a loaded plug-in in its own top-level window at the display's top-left
    corner, as a host's plug-in window holds it, driven with the display's real pointer: the
    window inside runs on the plug-in's own copy of JUCE, out of this program's reach but for
    the pointer. The preference file starts with Large, as another rack window of the user
    (another format's, say) left it, and is put back afterwards. Each step waits for what it
    expects as long as a loaded machine may take, and no longer. */
class RackWindowInHost : public ::testing::TestWithParam<Format>
{
protected:
    static constexpr juce::Point<int> kSmall{820, 748};
    static constexpr juce::Point<int> kLarge{1320, 988};
    /** Longer than the rack waits before it stores a new size (500 ms). */
    static constexpr int kSaveWaitMs = 1200;
    /** Longer than the rack waits for a host's answer to a size it asked for (2 s). */
    static constexpr int kAnswerWaitMs = 2500;

    void SetUp() override
    {
        if (!qb::test::pointer::available())
            GTEST_SKIP() << "needs a display with the XTEST extension";
        const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
        if (area.getWidth() < kLarge.x + 200 || area.getHeight() < kLarge.y)
            GTEST_SKIP() << "the display (" << area.toString() << ") cannot show the Large window";

        const auto file = rackPreferenceFile();
        hadPreferences = file.existsAsFile();
        preferences = file.loadFileAsString();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                           "  <VALUE name=\"editorWidth\" val=\"1320\"/>\n"
                                           "  <VALUE name=\"editorHeight\" val=\"988\"/>\n"
                                           "  <VALUE name=\"sizePreset\" val=\"2\"/>\n</PROPERTIES>\n"));

        plugin = load (GetParam());
        ASSERT_NE (plugin.instance, nullptr);
        ASSERT_TRUE (plugin.instance->hasEditor());
        plugin.instance->prepareToPlay (48000.0, 512);
        openWindow();
    }

    /** Opens the plug-in's window at the screen's top-left corner and waits until it is mapped
        and has the keyboard focus. */
    void openWindow()
    {
        window.reset (plugin.instance->createEditorIfNeeded());
        ASSERT_NE (window, nullptr);
        openedAt = windowSize();
        window->setTopLeftPosition (0, 0);
        window->addToDesktop (0);
        window->setVisible (true);
        // The window a person works in has the keyboard focus (see pointer::focus). Mapping the
        // window and handing it the focus both take the display a while, longer in the sanitizer
        // build: wait for each (a window the display has not mapped yet cannot take the focus).
        ASSERT_NE (window->getPeer(), nullptr);
        const auto handle = (unsigned long) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle();
        ASSERT_TRUE (pumpUntil (
            [handle]
            {
                const auto mapped = qb::test::pointer::mappedTopLevels();
                return std::any_of (mapped.begin(), mapped.end(),
                                    [handle] (const auto& w) { return w.id == handle; });
            }))
            << "the display maps the window";
        ASSERT_TRUE (pumpUntil (
            [this, handle]
            {
                if (window->getPeer()->isFocused())
                    return true;
                qb::test::pointer::focus (handle);
                return false;
            }))
            << "the window takes the keyboard focus";
    }

    void TearDown() override
    {
        closeWindow();
        if (plugin.instance != nullptr)
            plugin.instance->releaseResources();
        if (hadPreferences)
            rackPreferenceFile().replaceWithText (preferences);
        else
            rackPreferenceFile().deleteFile();
    }

    /** Closes the plug-in's window as a host does. */
    void closeWindow()
    {
        if (window == nullptr)
            return;
        window->setVisible (false);
        deliverQueuedMessages();
        window.reset();
        pump (100);
    }

    juce::Point<int> windowSize() const { return {window->getWidth(), window->getHeight()}; }

    /** Whether the screen shows a rack of size `rack` at the window's top-left corner, with the
        rest of the window in the rack's own background: the pixel in the header's top-right
        margin (12 wide, above the controls at 11) is that background; the hairline along the
        rack's right and bottom edges is left out. */
    bool screenShowsTheRackAt (juce::Point<int> rack) const
    {
        const auto bounds = window->getScreenBounds();
        const auto pixels = qb::test::pointer::screenPixels (bounds.getX(), bounds.getY(), bounds.getWidth(),
                                                             bounds.getHeight());
        if (pixels.size() != (size_t) bounds.getWidth() * (size_t) bounds.getHeight())
            return false;
        const auto at = [&] (int x, int y) { return pixels[(size_t) (y * bounds.getWidth() + x)]; };
        const auto background = at (rack.x - 5, 5);
        for (int y = 0; y < bounds.getHeight(); ++y)
            for (int x = 0; x < bounds.getWidth(); ++x)
                if ((x > rack.x || y > rack.y) && at (x, y) != background)
                    return false;
        return at (rack.x, rack.y / 2) != background && at (rack.x / 2, rack.y) != background;
    }

    /** The pixels of the window on the screen right of `x` (10 pixels clear of it, and of
        the window's right edge) that are not the background of the header's top-right margin. */
    int rackPixelsBeyond (int x) const
    {
        const auto bounds = window->getScreenBounds();
        const auto pixels = qb::test::pointer::screenPixels (bounds.getX(), bounds.getY(), bounds.getWidth(),
                                                             bounds.getHeight());
        if (pixels.size() != (size_t) bounds.getWidth() * (size_t) bounds.getHeight())
            return -1;
        const auto at = [&] (int px, int py) { return pixels[(size_t) (py * bounds.getWidth() + px)]; };
        const auto background = at (bounds.getWidth() - 5, 5);
        int others = 0;
        for (int py = 0; py < bounds.getHeight(); ++py)
            for (int px = x + 10; px < bounds.getWidth() - 10; ++px)
                if (at (px, py) != background)
                    ++others;
        return others;
    }

    /** The host window's size once it is `expected`, or whatever it is when waiting ends. */
    juce::Point<int> sizeOnceItIs (juce::Point<int> expected) const
    {
        pumpUntil ([&] { return windowSize() == expected; });
        return windowSize();
    }

    /** Drags the rack's corner grip (18 × 18 at the bottom-right of the rack, which is the
        window's unless the rack is `rackSize`) by `delta`, in steps as a hand moves. */
    void dragGrip (juce::Point<int> delta, std::optional<juce::Point<int>> rackSize = std::nullopt)
    {
        const auto corner = window->getScreenPosition() + rackSize.value_or (windowSize());
        const auto start = corner - juce::Point<int> (6, 6);
        qb::test::pointer::moveTo (start.x, start.y);
        pump (100);
        qb::test::pointer::pressLeft();
        pump (100);
        for (int step = 1; step <= 4; ++step)
        {
            qb::test::pointer::moveTo (start.x + delta.x * step / 4, start.y + delta.y * step / 4);
            pump (100);
        }
        qb::test::pointer::releaseLeft();
    }

    /** Opens the footer's size menu (116 × 20, 24 from the right edge, centred in the 23-high
        footer) and picks its `index`-th item (Small, Medium, Large) in the menu window that
        opened. The first click opens the menu, however long a loaded machine takes to show it. */
    void chooseSize (int index)
    {
        const auto before = qb::test::pointer::mappedTopLevels();
        std::optional<qb::test::pointer::WindowBox> menu;
        click (window->getScreenBounds().getBottomRight() - juce::Point<int> (24 + 42, 12));
        ASSERT_TRUE (pumpUntil ([&]
                                { return (menu = qb::test::pointer::largestNewWindow (before)).has_value(); },
                                kMenuPatienceMs))
            << "the first click on the size box did not open the size menu";
        // Three items of one height fill the menu but for a thin border; the pointer rests on
        // the item a moment before the click, as a hand does.
        const juce::Point<int> item (menu->x + menu->width / 2, menu->y + menu->height * (2 * index + 1) / 6);
        qb::test::pointer::moveTo (item.x, item.y);
        pump (200);
        click (item);
        EXPECT_TRUE (pumpUntil ([&] { return !qb::test::pointer::largestNewWindow (before).has_value(); }))
            << "the size menu stayed open";
    }

    LoadedPlugin plugin;
    std::unique_ptr<juce::AudioProcessorEditor> window;
    /** The window's size as the host first saw it, before showing it. */
    juce::Point<int> openedAt;
    bool hadPreferences = false;
    juce::String preferences;
};

TEST_P (RackWindowInHost, AMenuOpenWhenTheHostHidesItsWindowClosesAtOnceChoosingNothing)
{
    // A JUCE host hides its own window around the plug-in's and keeps the editor.
    std::vector<juce::String> values;
    for (auto* p : plugin.instance->getParameters())
        values.push_back (p->getCurrentValueAsText());
    const auto changed = [&]
    {
        std::vector<std::string> names;
        const auto& params = plugin.instance->getParameters();
        for (size_t i = 0; i < values.size(); ++i)
            if (params[(int) i]->getCurrentValueAsText() != values[i])
                names.push_back (std::to_string (i) + ": " +
                                 params[(int) i]->getCurrentValueAsText().toStdString());
        return names;
    };
    // The window opens at Small and takes its stored size once the display shows it; a press
    // within a double click's time of that resize, the pointer resting, is refused as one meant
    // for what lay there before. A person clicks on the window once it has opened.
    ASSERT_EQ (sizeOnceItIs (kLarge), kLarge) << "the size another window left";
    pump (juce::MouseEvent::getDoubleClickTimeout() + 100);
    expectTheChainMenuGoesWithTheWindow ([this] (bool hidden) { window->setVisible (!hidden); }, changed);
}

TEST_P (RackWindowInHost, TheHostFollowsTheSizesTheRackAsksForAndTheRackTakesTheSizesTheHostGives)
{
    EXPECT_EQ (sizeOnceItIs (kLarge), kLarge) << "the size another window left";

    // The size menu and the grip ask the host for a new size, smaller as well as larger.
    chooseSize (0);
    EXPECT_EQ (sizeOnceItIs (kSmall), kSmall) << "Small from the size menu";
    EXPECT_EQ (rackPreference ("sizePreset"), 0);
    dragGrip ({150, 60});
    EXPECT_EQ (sizeOnceItIs (kSmall + juce::Point<int> (150, 60)), kSmall + juce::Point<int> (150, 60))
        << "the grip dragged outwards";
    dragGrip ({-100, -40});
    EXPECT_EQ (sizeOnceItIs (kSmall + juce::Point<int> (50, 20)), kSmall + juce::Point<int> (50, 20))
        << "the grip dragged inwards";

    // A size the host gives (its window's edge dragged) is taken, not answered with another:
    // the rack saves it as its own once it has held for half a second. A person drags it a
    // moment after the grip, once the host has answered the grip's last request: a size the
    // host gives while the rack still waits for that answer is the answer, never the user's.
    pump (RackWindowInHost::kAnswerWaitMs);
    window->setSize (1100, 900);
    EXPECT_TRUE (pumpUntil (
        [] { return rackPreference ("editorWidth") == 1100 && rackPreference ("editorHeight") == 900; }))
        << "the rack saved " << rackPreference ("editorWidth") << " x " << rackPreference ("editorHeight");
    EXPECT_EQ (windowSize(), juce::Point<int> (1100, 900));

    // From there the menu is followed again, down to Small.
    chooseSize (0);
    EXPECT_EQ (sizeOnceItIs (kSmall), kSmall) << "Small from the size menu after the host's size";
}

TEST_P (RackWindowInHost, TheWindowFirstShowsAtTheSmallestSizeSoTheHostCanShrinkItToEverySize)
{
    // A host may keep the size it first sees as its window's minimum (Ardour 7 does, for both
    // formats).
    EXPECT_EQ (openedAt, kSmall) << "what the host saw first";
    EXPECT_EQ (sizeOnceItIs (kLarge), kLarge) << "the stored size, once shown";
    EXPECT_EQ (rackPreference ("editorWidth"), kLarge.x) << "opening stores nothing new";
    chooseSize (0);
    EXPECT_EQ (sizeOnceItIs (kSmall), kSmall);
}

TEST_P (RackWindowInHost, ASizeTheHostAnswersWithItsOwnLargerWindowIsKeptDrawnInsideIt)
{
    EXPECT_EQ (sizeOnceItIs (kLarge), kLarge) << "the size another window left";

    // Small from the menu, then the host sizes the plug-in to its own window again, as Ardour 7
    // does with an LV2's: the rack stays Small and stores Small with Small's size.
    chooseSize (0);
    EXPECT_EQ (sizeOnceItIs (kSmall), kSmall);
    window->setSize (kLarge.x, kLarge.y);
    pump (RackWindowInHost::kSaveWaitMs);
    EXPECT_EQ (windowSize(), kLarge) << "the host's window";
    EXPECT_EQ (rackPreference ("sizePreset"), 0);
    EXPECT_EQ (juce::Point<int> (rackPreference ("editorWidth"), rackPreference ("editorHeight")), kSmall)
        << "the rack's size, not the host's window";

    // The grip sits at the Small rack's corner: dragged from there in either direction it asks
    // the host for that size, and this host follows.
    dragGrip ({100, 40}, kSmall);
    EXPECT_EQ (sizeOnceItIs (kSmall + juce::Point<int> (100, 40)), kSmall + juce::Point<int> (100, 40))
        << "the grip dragged outwards from the rack's corner";
    window->setSize (kLarge.x, kLarge.y);
    pump (RackWindowInHost::kSaveWaitMs);
    dragGrip ({-60, -20}, kSmall + juce::Point<int> (100, 40));
    EXPECT_EQ (sizeOnceItIs (kSmall + juce::Point<int> (40, 20)), kSmall + juce::Point<int> (40, 20))
        << "the grip dragged inwards inside the host's larger window";
}

TEST_P (RackWindowInHost, AReopenedRackKeepsItsStoredSizeInsideTheHostsRestoredLargerWindow)
{
    EXPECT_EQ (sizeOnceItIs (kLarge), kLarge) << "the size another window left";
    chooseSize (0);
    EXPECT_EQ (sizeOnceItIs (kSmall), kSmall);
    pump (RackWindowInHost::kSaveWaitMs);
    ASSERT_EQ (rackPreference ("sizePreset"), 0);

    // The host closes the window and opens it again inside its own saved window, larger than
    // the rack: Ardour 7 does so for an LV2 in a reopened session.
    closeWindow();
    openWindow();
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_EQ (sizeOnceItIs (kSmall), kSmall) << "the stored size";
    constexpr juce::Point<int> kHostsWindow{1120, 902};
    window->setSize (kHostsWindow.x, kHostsWindow.y);
    pump (RackWindowInHost::kSaveWaitMs);
    EXPECT_EQ (windowSize(), kHostsWindow) << "the host's window";
    EXPECT_EQ (juce::Point<int> (rackPreference ("editorWidth"), rackPreference ("editorHeight")), kSmall)
        << "the rack's stored size, not the host's window";
    EXPECT_TRUE (pumpUntil ([this] { return screenShowsTheRackAt (kSmall); }))
        << "the rack drawn Small at the window's top-left, the rest of the window its background";

    // A drag of the host window's edge once the window has opened is the user's.
    pump (2000);
    window->setSize (1140, 920);
    EXPECT_TRUE (pumpUntil (
        [] { return rackPreference ("editorWidth") == 1140 && rackPreference ("editorHeight") == 920; }))
        << "the rack saved " << rackPreference ("editorWidth") << " x " << rackPreference ("editorHeight");
}

TEST_P (RackWindowInHost, AHostWindowResizedWhileTheRackOpensLeavesTheRackAtTheSizeChosenAndIsNotStored)
{
    EXPECT_EQ (sizeOnceItIs (kLarge), kLarge) << "the stored size, once shown";
    // Half a second after the window shows, the host's window is made wider than the rack
    // asked (a host restoring its saved window, which no user's drag can be told from while the
    // window opens): at 3 s, and after, the rack is still Large at the window's top-left, and
    // rack.xml keeps the size chosen.
    pump (300);
    const juce::Point<int> restored (kLarge.x + 150, kLarge.y);
    window->setSize (restored.x, restored.y);
    pump (2700);
    EXPECT_EQ (windowSize(), restored);
    // The window's part beyond the size chosen is the rack's plain background.
    int beyond = -1;
    EXPECT_TRUE (pumpUntil ([&] { return (beyond = rackPixelsBeyond (kLarge.x)) == 0; }))
        << beyond << " pixels of the rack's own beyond the size chosen";
    pump (1000);
    EXPECT_EQ (rackPixelsBeyond (kLarge.x), 0) << "the rack filled the host's window after its opening";
    EXPECT_EQ (juce::Point<int> (rackPreference ("editorWidth"), rackPreference ("editorHeight")), kLarge);
}

TEST_P (RackWindowInHost, EachReopenedInstanceComesBackAtTheSizeAndPanelItsSessionKept)
{
    EXPECT_EQ (sizeOnceItIs (kLarge), kLarge)
        << "a window without a session's size opens at the preference's";
    struct Row
    {
        const char* what;
        const char* window;
        juce::Point<int> size;
    };
    const Row rows[]{
        {"Small with the panel", "width=\"820\" height=\"748\" instancesOpen=\"1\"", {1040, 748}},
        {"Medium with the panel", "width=\"1120\" height=\"868\" instancesOpen=\"1\"", {1340, 868}},
        {"dragged, without it", "width=\"1211\" height=\"901\" instancesOpen=\"0\"", {1211, 901}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        closeWindow();
        const auto rack = rackBytesIn (GetParam(), savedState (plugin));
        ASSERT_TRUE (rack.has_value());
        const auto names = juce::String ("<QB_RACK_LABELS version=\"1\"><WINDOW version=\"1\" ") +
                           row.window + "/></QB_RACK_LABELS>";
        const auto restored = rack->replaced (qb::test::withRackNames (rack->bytes, names));
        plugin.instance->setStateInformation (restored.getData(), (int) restored.getSize());
        openWindow();
        ASSERT_FALSE (HasFatalFailure());
        EXPECT_EQ (openedAt, kSmall) << "what the host sees first";
        EXPECT_EQ (sizeOnceItIs (row.size), row.size);
        pump (RackWindowInHost::kSaveWaitMs);
        EXPECT_EQ (juce::Point<int> (rackPreference ("editorWidth"), rackPreference ("editorHeight")), kLarge)
            << "the preference stays what the user chose last";
        // And the session saved again keeps it.
        const auto again = rackBytesIn (GetParam(), savedState (plugin));
        ASSERT_TRUE (again.has_value());
        const auto kept = qb::test::rackNamesIn (again->bytes);
        ASSERT_NE (kept, nullptr);
        const auto* windowNames = kept->getChildByName ("WINDOW");
        ASSERT_NE (windowNames, nullptr);
        EXPECT_EQ (windowNames->getIntAttribute ("width") +
                       220 * windowNames->getIntAttribute ("instancesOpen"),
                   row.size.x);
    }
}

TEST_P (RackWindowInHost, ThePlugInWindowsSizeHintsAreTheSizeTheRackAsksFor)
{
    // GTK hosts read them through suil as the plug-in's minimum and natural size: once the host
    // has answered, the natural size is the size asked and there is no minimum to speak of, so a
    // host window dragged smaller is followed.
    const auto hintsAre = [this] (juce::Point<int> size)
    {
        const auto handle = (unsigned long) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle();
        const auto embedded = qb::test::pointer::embeddedWindowBelow (handle);
        const auto hints = qb::test::pointer::sizeHintsOf (embedded);
        const std::pair<int, int> asked (size.x, size.y);
        return embedded != 0 && hints.has_value() && hints->minimum == std::pair (1, 1) &&
               hints->base == asked && hints->maximum.has_value() && hints->maximum->first >= asked.first &&
               hints->maximum->second >= asked.second;
    };
    // What the window's hints are when they are not what was asked.
    const auto hintsNow = [this]
    {
        const auto handle = (unsigned long) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle();
        const auto hints = qb::test::pointer::sizeHintsOf (qb::test::pointer::embeddedWindowBelow (handle));
        const auto text = [] (const std::optional<std::pair<int, int>>& size) {
            return size.has_value() ? std::to_string (size->first) + " x " + std::to_string (size->second)
                                    : "none";
        };
        if (!hints.has_value())
            return std::string ("no hints");
        return "minimum " + text (hints->minimum) + ", base " + text (hints->base) + ", maximum " +
               text (hints->maximum);
    };
    EXPECT_EQ (sizeOnceItIs (kLarge), kLarge);
    EXPECT_TRUE (pumpUntil ([&] { return hintsAre (kLarge); })) << "Large: " << hintsNow();
    chooseSize (0);
    EXPECT_EQ (sizeOnceItIs (kSmall), kSmall);
    EXPECT_TRUE (pumpUntil ([&] { return hintsAre (kSmall); })) << "Small: " << hintsNow();
    dragGrip ({150, 60});
    const auto dragged = kSmall + juce::Point<int> (150, 60);
    EXPECT_EQ (sizeOnceItIs (dragged), dragged);
    EXPECT_TRUE (pumpUntil ([&] { return hintsAre (dragged); })) << "the grip dragged: " << hintsNow();
}

//==============================================================================
/** The rack window embedded as GTK hosts embed a plug-in's (jalv.gtk3 through suil, Ardour):
    the plug-in's own X window is moved into a top-level window of another connection, which
    holds the display's keyboard focus, and a person types through the display (XTEST). As a
    window manager that focuses the window a person clicks (openbox), the host takes the
    keyboard focus back after the first press of a double click, and it takes it back whenever
    it is asked to. The window opens Small (no preference file), with the factory chain: Color,
    EQ, Comp, Limit. */
class RackWindowInForeignHost : public ::testing::TestWithParam<Format>
{
protected:
    /** The Comp card's Ratio box in the Small rack, from the window's top-left corner (the host's
        window, and so the rack's, lies at the screen's top-left corner), and the inside of the box,
        where its text field draws as it opens. */
    static constexpr juce::Point<int> kRatioBox{491, 650};
    static constexpr int kBoxInsideX = 464, kBoxInsideY = 641, kBoxInsideWidth = 60, kBoxInsideHeight = 19;
    /** A spot of the Comp card next to the box that does nothing but select the card: a press there
        closes an open box as a click elsewhere does. */
    static constexpr juce::Point<int> kBesideTheBox{452, 615};
    /** X keysyms: the digits are their characters. */
    static constexpr unsigned long kReturn = 0xff0d, kEscape = 0xff1b, kTab = 0xff09;
    /** Longer than the rack waits for a host's answer to a size it asked for (2 s), and than the
        window's opening (2 s after it shows). */
    static constexpr int kAnswerWaitMs = 2500;
    /** The host's own bare window right of the rack's, as a host's window around a plug-in's
        (Ardour's mixer beside its plug-in windows, say) has one: a click there is the host's. */
    static constexpr int kBareWidth = 60;

    void SetUp() override
    {
        if (!qb::test::pointer::available())
            GTEST_SKIP() << "needs a display with the XTEST extension";
        const auto file = rackPreferenceFile();
        hadPreferences = file.existsAsFile();
        preferences = file.loadFileAsString();
        file.deleteFile();

        plugin = load (GetParam());
        ASSERT_NE (plugin.instance, nullptr);
        plugin.instance->prepareToPlay (48000.0, 512);
        showTheWindow (kBareWidth);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE (pumpUntil ([&] { return qb::test::pointer::focusedWindow() == host->window(); }))
            << "the host's window takes the keyboard focus";
        // An LV2 tells the host of a value as it plays.
        audio = std::make_unique<HostAudioThread> (
            std::vector<juce::AudioPluginInstance*>{plugin.instance.get()});
        pump (500);
        for (auto* p : plugin.instance->getParameters())
            before.push_back (p->getCurrentValueAsText());
    }

    void TearDown() override
    {
        audio.reset();
        host.reset();
        if (window != nullptr)
        {
            window->setVisible (false);
            deliverQueuedMessages();
            window.reset();
            pump (100);
        }
        if (plugin.instance != nullptr)
            plugin.instance->releaseResources();
        if (hadPreferences)
            rackPreferenceFile().replaceWithText (preferences);
        else
            rackPreferenceFile().deleteFile();
    }

    /** Opens the plug-in's window and takes it into the host's own window (`bareWidth` of the
        host's window left bare beside it) at `at` on the screen. */
    void showTheWindow (int bareWidth, juce::Point<int> at = {})
    {
        window.reset (plugin.instance->createEditorIfNeeded());
        ASSERT_NE (window, nullptr);
        // The test's own JUCE window only passes the plug-in's window on; it stays aside.
        window->setTopLeftPosition (760, 0);
        window->addToDesktop (0);
        window->setVisible (true);
        ASSERT_NE (window->getPeer(), nullptr);
        const auto handle = (unsigned long) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle();
        ASSERT_TRUE (
            pumpUntil ([&] { return (embedded = qb::test::pointer::embeddedWindowBelow (handle)) != 0; }))
            << "the plug-in's window inside the host's";
        host = std::make_unique<qb::test::pointer::ForeignHostWindow> (embedded, at.x, at.y, bareWidth);
    }

    /** Closes the window, gives the rack a session that kept its window as `windowAttributes`
        say (its WINDOW element's), and opens the window again in a host's window at `at`, with
        `bareWidth` of the host's own beside it. */
    void reopenWithSessionWindow (const char* windowAttributes, juce::Point<int> at = {}, int bareWidth = 0)
    {
        host.reset();
        window->setVisible (false);
        deliverQueuedMessages();
        window.reset();
        pump (100);
        const auto rack = rackBytesIn (GetParam(), savedState (plugin));
        ASSERT_TRUE (rack.has_value());
        const auto restored = rack->replaced (qb::test::withRackNames (
            rack->bytes, juce::String ("<QB_RACK_LABELS version=\"1\"><WINDOW version=\"1\" ") +
                             windowAttributes + "/></QB_RACK_LABELS>"));
        plugin.instance->setStateInformation (restored.getData(), (int) restored.getSize());
        showTheWindow (bareWidth, at);
    }

    /** Where the plug-in's window is on the screen, and its size, as text. */
    std::string embeddedBox() const
    {
        const auto box = qb::test::pointer::screenBoxOf (embedded).value_or (qb::test::pointer::WindowBox{});
        return std::to_string (box.x) + ", " + std::to_string (box.y) + ", " + std::to_string (box.width) +
               " x " + std::to_string (box.height);
    }

    /** Pumps messages for `ms`, adding each size the plug-in's window has (width, height) to
        `sizes` where it differs from the last one there. */
    void followSizes (std::vector<std::pair<int, int>>& sizes, int ms) const
    {
        const auto until = juce::Time::getMillisecondCounterHiRes() + ms;
        while (juce::Time::getMillisecondCounterHiRes() < until)
        {
            pump (20);
            const auto box = qb::test::pointer::screenBoxOf (embedded);
            if (box.has_value() && (sizes.empty() || sizes.back() != std::pair (box->width, box->height)))
                sizes.emplace_back (box->width, box->height);
        }
    }

    /** Pumps messages for `ms`, the host following the plug-in (never shrinking its window where
        it `growsOnly`) and the window manager whose `frame` holds it answering the host, adding
        each size the plug-in's window has to `sizes` and each place of the frame to `places`
        where it differs from the last one there. */
    void followFramed (const qb::test::pointer::WindowManagerFrame& frame,
                       std::vector<std::pair<int, int>>& sizes, std::vector<std::pair<int, int>>& places,
                       int ms, bool growsOnly = false) const
    {
        const auto until = juce::Time::getMillisecondCounterHiRes() + ms;
        while (juce::Time::getMillisecondCounterHiRes() < until)
        {
            host->followPlugIn (frame, growsOnly);
            frame.answerRequests();
            pump (20);
            const auto plugIn = qb::test::pointer::screenBoxOf (embedded);
            const auto framed = frame.box();
            if (!plugIn.has_value() || !framed.has_value())
                continue;
            if (sizes.empty() || sizes.back() != std::pair (plugIn->width, plugIn->height))
                sizes.emplace_back (plugIn->width, plugIn->height);
            if (places.empty() || places.back() != std::pair (framed->x, framed->y))
                places.emplace_back (framed->x, framed->y);
        }
    }

    /** Pairs as text: "(a, b) (c, d) ". */
    static std::string listed (const std::vector<std::pair<int, int>>& list)
    {
        std::string text;
        for (const auto& [a, b] : list)
            text.append ("(")
                .append (std::to_string (a))
                .append (", ")
                .append (std::to_string (b))
                .append (") ");
        return text;
    }

    /** Whether the plug-in's window is `size` with its top-left corner at `at` on the screen. */
    bool embeddedIs (juce::Point<int> at, juce::Point<int> size) const
    {
        const auto box = qb::test::pointer::screenBoxOf (embedded);
        return box.has_value() && box->x == at.x && box->y == at.y && box->width == size.x &&
               box->height == size.y;
    }

    /** The pixels of the host's window with its top-left corner at `corner` on the screen (the
        screen's corner unless said), `area` in size, that lie clear of a rack of `rack` drawn
        from the corner (4 pixels beyond its right or bottom edge) and are neither the rack's
        background nor the host's own black: what the rack draws of itself beyond that size. */
    static int rackPixelsBeyond (juce::Point<int> rack, juce::Point<int> area, juce::Point<int> corner = {})
    {
        const auto pixels = qb::test::pointer::screenPixels (corner.x, corner.y, area.x, area.y);
        if (pixels.size() != (size_t) area.x * (size_t) area.y)
            return -1;
        const auto at = [&] (int x, int y) { return pixels[(size_t) (y * area.x + x)] & 0xffffffu; };
        const auto background = at (rack.x - 5, 5);
        int others = 0;
        for (int y = 0; y < area.y; ++y)
            for (int x = 0; x < area.x; ++x)
                if ((x > rack.x + 4 || y > rack.y + 4) && at (x, y) != background && at (x, y) != 0)
                    ++others;
        return others;
    }

    /** Opens the box's text field with a double click, the host taking the keyboard focus back
        after the first press as a window manager does; returns `settleMs` after the second
        press, with the least time the display can have let pass between the two presses (from
        the first press taken to the second one sent), in milliseconds. */
    double openTheBox (int settleMs = 400) const
    {
        qb::test::pointer::moveTo (kRatioBox.x, kRatioBox.y);
        pump (150);
        qb::test::pointer::pressLeft();
        const auto firstPressed = juce::Time::getMillisecondCounterHiRes();
        qb::test::pointer::releaseLeft();
        pump (60);
        host->takeFocus();
        pump (60);
        const auto secondPressing = juce::Time::getMillisecondCounterHiRes();
        qb::test::pointer::pressLeft();
        qb::test::pointer::releaseLeft();
        pump (settleMs);
        return secondPressing - firstPressed;
    }

    /** What the plug-in says of its fields. */
    OpenFields fields() const
    {
        const auto now = openFieldsOf (GetParam());
        EXPECT_TRUE (now.has_value()) << "the plug-in does not say how many fields it opened";
        return now.value_or (OpenFields{});
    }

    /** What the display shows inside the box, the pointer over it. */
    std::vector<std::uint32_t> insideTheBox() const
    {
        qb::test::pointer::moveTo (kRatioBox.x, kRatioBox.y);
        pump (200);
        return qb::test::pointer::screenPixels (kBoxInsideX, kBoxInsideY, kBoxInsideWidth, kBoxInsideHeight);
    }

    /** Opens the box as openTheBox does, and says whether it opened, as the plug-in counts its
        fields (a box that opened and closed at once looks as closed as one that never opened),
        waiting as long as a loaded machine needs for the box to open. A double click whose two
        presses reached the display within JUCE's double-click time opens the box, or the test
        fails saying so: a press swallowed is a fault, never made good by clicking again. Only a
        loaded machine that let the test's own presses lie further apart than that time (a
        sanitizer build beside other work) made no double click at all; then, and only then, it
        is made again (three times at most), once nothing opened and no value changed. A box that
        opened and closed again at once is not tried again. */
    bool openTheBoxTryingAgainUnderLoad (int settleMs = 400) const
    {
        // What the test set before (a value typed earlier) stays as it is.
        const auto changedBefore = changedParameters();
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            const auto before = fields();
            const auto pressesApartMs = openTheBox (settleMs);
            const bool aDoubleClick = pressesApartMs < juce::MouseEvent::getDoubleClickTimeout();
            const auto opened = [&] { return fields().opened > before.opened; };
            if (aDoubleClick)
                pumpUntil (opened, kMenuPatienceMs);
            if (opened())
            {
                if (fields().openNow == 0)
                {
                    ADD_FAILURE() << "the box opened and closed again at once";
                    return false;
                }
                return true;
            }
            if (aDoubleClick)
            {
                ADD_FAILURE() << "a double click (presses " << pressesApartMs
                              << " ms apart at least) did not open the box";
                return false;
            }
            pump (600);
            if (fields().openNow != 0 || changedParameters() != changedBefore)
            {
                ADD_FAILURE() << "a box that never opened was open, or a value changed: "
                              << ::testing::PrintToString (changedParameters());
                return false;
            }
        }
        ADD_FAILURE() << "the test's own presses never came within a double click's time";
        return false;
    }

    /** Types `keys` (X keysyms), a moment apart as a hand does. */
    void type (std::initializer_list<unsigned long> keys) const
    {
        for (auto key : keys)
        {
            qb::test::pointer::typeKey (key);
            pump (60);
            host->answerRequests();
        }
    }

    /** Every parameter whose text differs from what it was before the test, as "index: text". */
    std::vector<std::string> changedParameters() const
    {
        std::vector<std::string> changed;
        const auto& params = plugin.instance->getParameters();
        for (size_t i = 0; i < before.size() && i < (size_t) params.size(); ++i)
            if (params[(int) i]->getCurrentValueAsText() != before[i])
                changed.push_back (std::to_string (i) + ": " +
                                   params[(int) i]->getCurrentValueAsText().toStdString());
        return changed;
    }

    /** The value the one changed parameter reads (the VST3 shows "4.0 : 1", JUCE's LV2 hosting
        the bare number); nothing unless exactly one changed. */
    static std::optional<double> onlyValue (const std::vector<std::string>& changed)
    {
        if (changed.size() != 1)
            return std::nullopt;
        return juce::String (changed.front().substr (changed.front().find (": ") + 2)).getDoubleValue();
    }

    LoadedPlugin plugin;
    std::unique_ptr<juce::AudioProcessorEditor> window;
    unsigned long embedded = 0;
    std::unique_ptr<qb::test::pointer::ForeignHostWindow> host;
    std::unique_ptr<HostAudioThread> audio;
    std::vector<juce::String> before;
    bool hadPreferences = false;
    juce::String preferences;
};

TEST_P (RackWindowInForeignHost, AReopenedWindowWhoseHostWindowWasMovedFitsTheRoomFromWhereItIsNow)
{
    // The session kept the window Large (1320 x 988, no panel); the host's window is moved, as a
    // window manager places it while it maps it, to where 900 remain to the screen's right
    // edge and 800 to its bottom edge: the plug-in's window inside hears nothing of that.
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    const int left = screen.getRight() - 900, top = screen.getBottom() - 800;
    reopenWithSessionWindow ("width=\"1320\" height=\"988\" instancesOpen=\"0\"");
    ASSERT_FALSE (HasFatalFailure());
    pump (300); // the plug-in's window has heard where it is now
    host->moveTo (left, top);

    // Once the window has opened, the rack reaches the screen's right and bottom edges from
    // there, and no further.
    const auto reachesTheEdges = [&]
    {
        const auto box = qb::test::pointer::screenBoxOf (embedded);
        return box.has_value() && box->x == left && box->x + box->width == screen.getRight() &&
               box->y == top && box->y + box->height == screen.getBottom();
    };
    EXPECT_TRUE (pumpUntil (reachesTheEdges)) << [&]
    {
        const auto box = qb::test::pointer::screenBoxOf (embedded).value_or (qb::test::pointer::WindowBox{});
        return "the plug-in's window at " + std::to_string (box.x) + ", " + std::to_string (box.y) + ", " +
               std::to_string (box.width) + " x " + std::to_string (box.height);
    }();
}

TEST_P (RackWindowInForeignHost, AReopenedRackStaysAtItsChosenSizeAtTheTopLeftOfTheHostsLargerRestoredWindow)
{
    // Ardour 7 with an LV2 reopens a session's plug-in window at the size its own window had
    // (1320 x 1022 and more, as it never shrinks), whatever the rack was set to: Small from the
    // size menu, or Medium once the panel that had widened Ardour's window was closed.
    constexpr juce::Point<int> kRestored{1400, 1000};
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    if (screen.getWidth() < kRestored.x || screen.getHeight() < kRestored.y)
        GTEST_SKIP() << "the display (" << screen.toString() << ") cannot show the host's window";
    struct Row
    {
        const char* what;
        const char* window;
        juce::Point<int> rack;
    };
    const Row rows[]{
        {"Small", "width=\"820\" height=\"748\" instancesOpen=\"0\"", {820, 748}},
        {"Medium after its panel was closed",
         "width=\"1120\" height=\"868\" instancesOpen=\"0\"",
         {1120, 868}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        reopenWithSessionWindow (row.window);
        ASSERT_FALSE (HasFatalFailure());
        host->resize (kRestored.x, kRestored.y);
        // Past the opening (2 s after the window shows) and the rack's wait for an answer.
        pump (kAnswerWaitMs + 1000);
        int beyond = -1;
        EXPECT_TRUE (pumpUntil ([&] { return (beyond = rackPixelsBeyond (row.rack, kRestored)) == 0; }, 2000))
            << beyond << " pixels of the rack's own drawn beyond its size; the plug-in's window at "
            << embeddedBox();
    }
}

TEST_P (RackWindowInForeignHost, AReopenedWindowPlacedAnewAfterItFirstShowedComesBackAtTheSizeChosen)
{
    // Qtractor with another instance's window open: the host's window first shows near the
    // screen's right edge, where the rack is fitted to the room, and is then placed where the
    // screen holds all of Large (by the window manager once it framed it, or by the host).
    constexpr juce::Point<int> kLarge{1320, 988};
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    if (screen.getWidth() < kLarge.x + 100 || screen.getHeight() < kLarge.y)
        GTEST_SKIP() << "the display (" << screen.toString() << ") cannot show the Large window";
    const juce::Point<int> nearTheEdge (screen.getRight() - 900, 0), placed (100, 0);
    reopenWithSessionWindow ("width=\"1320\" height=\"988\" instancesOpen=\"0\"", nearTheEdge);
    ASSERT_FALSE (HasFatalFailure());
    ASSERT_TRUE (pumpUntil (
        [&] {
            return embeddedIs (nearTheEdge, {900, kLarge.y});
        }))
        << "fitted to the room from near the edge; the plug-in's window at " << embeddedBox();
    host->moveTo (placed.x, placed.y);
    EXPECT_TRUE (pumpUntil ([&] { return embeddedIs (placed, kLarge); }))
        << "the plug-in's window at " << embeddedBox();
    // Where it stays, the rack stays.
    pump (kAnswerWaitMs);
    EXPECT_TRUE (embeddedIs (placed, kLarge)) << "the plug-in's window at " << embeddedBox();
}

TEST_P (RackWindowInForeignHost, AWindowOpenedNearTheScreensCornerSettlesInOneResizeAndStaysWhereItIsKept)
{
    // Ardour 7 with a VST3 near the screen's bottom-right corner, Large chosen: the host sizes
    // its window to the plug-in's, with more of its own beside it, and openbox pushes the grown
    // window back onto the screen in the same move. That push is no new place with more room:
    // the window settles in one resize and stays, until the user moves it.
    constexpr juce::Point<int> kLarge{1320, 988};
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    if (screen.getWidth() < kLarge.x + kBareWidth + 100 || screen.getHeight() < kLarge.y)
        GTEST_SKIP() << "the display (" << screen.toString() << ") cannot show the Large window";
    const juce::Point<int> nearTheCorner (screen.getRight() - 900, screen.getBottom() - 850);
    reopenWithSessionWindow ("width=\"1320\" height=\"988\" instancesOpen=\"0\"", nearTheCorner, kBareWidth);
    ASSERT_FALSE (HasFatalFailure());
    qb::test::pointer::WindowManagerFrame frame (host->window());

    // The plug-in's sizes and the frame's places from the host's showing on, the host following
    // the plug-in and the window manager answering the host.
    std::vector<std::pair<int, int>> sizes;
    std::vector<std::pair<int, int>> places;
    const auto follow = [&] (int ms) { followFramed (frame, sizes, places, ms); };

    // Its opening over and the host's answer in, the window has settled: one resize at the
    // host's place (after the smallest size it opens at and, maybe, a fit where the test's own
    // window first showed it), answered with one push of the frame back onto the screen at
    // most (none where the rack was fitted with the host's part beside it).
    follow (kAnswerWaitMs + 1000);
    EXPECT_LE (sizes.size(), 3u) << "the plug-in's sizes " << listed (sizes) << "; the frame at "
                                 << listed (places);
    EXPECT_LE (places.size(), 2u) << "the plug-in's sizes " << listed (sizes) << "; the frame at "
                                  << listed (places);
    const auto settledSize = sizes.back();
    const auto settledPlace = places.back();
    EXPECT_LE (settledPlace.first + settledSize.first + kBareWidth, screen.getRight());
    // Still for 10 s with no input at all.
    sizes = {settledSize};
    places = {settledPlace};
    follow (10000);
    EXPECT_EQ (sizes.size(), 1u) << "the plug-in's sizes " << listed (sizes);
    EXPECT_EQ (places.size(), 1u) << "the frame at " << listed (places);

    // The user moves it where the screen holds all of Large: it grows there in one resize.
    frame.moveTo (100, 0);
    sizes = {settledSize};
    places.clear();
    follow (kAnswerWaitMs + 3000);
    EXPECT_EQ (sizes.size(), 2u) << "the plug-in's sizes " << listed (sizes);
    EXPECT_EQ (sizes.back(), std::pair (kLarge.x, kLarge.y)) << "the plug-in's sizes " << listed (sizes);
    EXPECT_EQ (places.size(), 1u) << "the frame at " << listed (places);
}

TEST_P (RackWindowInForeignHost, APanelOpenedAndClosedAtTheScreensEdgesLeavesTheFramedWindowWhereAndAsItWas)
{
    // Ardour 7 under openbox, whose frame holds the host's window inside a 1-pixel border: the
    // user puts the Large window with the frame's right edge on the screen's, low enough for the
    // screen to hold less than Large's height, then opens and closes the Instances panel again
    // and again. The rack is fitted where the screen holds less, with the frame on the screen:
    // the window manager has no pixel to push back, so no cycle finds more room than the last,
    // the window stays where the user put it, and nothing of the fit is stored.
    constexpr juce::Point<int> kLarge{1320, 988};
    constexpr int kBorder = 1, kLowRoom = 900, kCycles = 3;
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    if (screen.getWidth() < kLarge.x + 2 * kBorder + 100 || screen.getHeight() < kLarge.y + 2 * kBorder)
        GTEST_SKIP() << "the display (" << screen.toString() << ") cannot show the Large window";
    struct Row
    {
        const char* what;
        bool growsOnly;
    };
    const Row rows[]{
        {"a host that sizes its window to the plug-in's (a VST3 in Ardour)", false},
        {"a host that never shrinks its window (an LV2 in Ardour)", true},
    };
    // Where the host puts the window back as the session opens (the frame where the host's
    // window was).
    const juce::Point<int> placed (screen.getRight() - kLarge.x - 2 * kBorder,
                                   screen.getBottom() - kLowRoom - 2 * kBorder);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        reopenWithSessionWindow ("width=\"1320\" height=\"988\" instancesOpen=\"0\"", placed);
        ASSERT_FALSE (HasFatalFailure());
        qb::test::pointer::WindowManagerFrame frame (host->window(), kBorder);
        std::vector<std::pair<int, int>> sizes, places;
        followFramed (frame, sizes, places, kAnswerWaitMs + 1000, row.growsOnly);
        const auto settled = sizes.back();
        EXPECT_EQ (settled, std::pair (kLarge.x, kLowRoom))
            << "fitted to the room below; the sizes " << listed (sizes) << "; the frame at "
            << listed (places);
        places = {places.back()};

        // The header's Instances button, 188 from the rack's right edge.
        const auto instancesButton = [&]
        {
            const auto box =
                qb::test::pointer::screenBoxOf (embedded).value_or (qb::test::pointer::WindowBox{});
            return juce::Point<int> (box.x + box.width - 188, box.y + 24);
        };
        std::vector<std::pair<int, int>> opened;
        for (int cycle = 0; cycle < kCycles; ++cycle)
        {
            click (instancesButton());
            followFramed (frame, sizes, places, 1500, row.growsOnly);
            opened.push_back (sizes.back());
            click (instancesButton());
            followFramed (frame, sizes, places, 1500, row.growsOnly);
        }
        EXPECT_EQ (opened, std::vector (kCycles, std::pair (kLarge.x, kLowRoom)))
            << "the panel's fit, each cycle; the sizes " << listed (sizes);
        EXPECT_EQ (sizes.back(), settled) << "the sizes " << listed (sizes);
        EXPECT_EQ (places, std::vector (1, std::pair (placed.x, placed.y)))
            << "the frame's places " << listed (places) << "; the sizes " << listed (sizes);

        // What the session and the preferences keep is what the user chose: Large, no panel.
        const auto rack = rackBytesIn (GetParam(), savedState (plugin));
        ASSERT_TRUE (rack.has_value());
        const auto kept = qb::test::rackNamesIn (rack->bytes);
        const auto* windowKept = kept != nullptr ? kept->getChildByName ("WINDOW") : nullptr;
        ASSERT_NE (windowKept, nullptr);
        EXPECT_EQ (std::pair (windowKept->getIntAttribute ("width"), windowKept->getIntAttribute ("height")),
                   std::pair (kLarge.x, kLarge.y));
        EXPECT_EQ (windowKept->getIntAttribute ("instancesOpen"), 0);
        EXPECT_EQ (rackPreference ("editorWidth"), -1) << "no size stored as chosen";
    }
}

TEST_P (RackWindowInForeignHost, AHostWindowKeptWiderThanTheRoomIsMovedWithoutTheRackResizing)
{
    // Ardour 7 with an LV2: its plug-in window never shrinks, and a session's window comes back
    // at the size it last had, wider than Large (as a VST3's window in Ardour holds its first
    // size). The user moves it to where the screen leaves less room than its width, and back: a
    // smaller rack would not make the host's window any smaller, so the rack stays as it is,
    // with no resize there and back (the plug-in's window shrunk for the host's to be covered
    // again).
    constexpr juce::Point<int> kLarge{1320, 988};
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    struct Row
    {
        const char* what;
        int hostWidth, roomLeft;
    };
    const Row rows[]{
        {"wider than the room left of the screen's edge", kLarge.x + 180, 1000},
        {"wider than the screen", screen.getWidth() + 100, 1000},
    };
    if (screen.getWidth() < rows[0].hostWidth || screen.getHeight() < kLarge.y)
        GTEST_SKIP() << "the display (" << screen.toString() << ") cannot show the host's window";
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        reopenWithSessionWindow ("width=\"1320\" height=\"988\" instancesOpen=\"0\"");
        ASSERT_FALSE (HasFatalFailure());
        host->resize (row.hostWidth, kLarge.y);
        // Past the opening and the rack's wait for an answer: the rack has settled in the
        // host's wider window.
        pump (kAnswerWaitMs + 1000);
        std::vector<std::pair<int, int>> sizes;
        followSizes (sizes, 200);
        ASSERT_EQ (sizes.size(), 1u) << "the rack settled before the moves; the plug-in's window at "
                                     << embeddedBox();
        // Each move followed long enough for the host's answer to a request and the rack's looks
        // at the host's window after it.
        host->moveTo (screen.getRight() - row.roomLeft, 0);
        followSizes (sizes, kAnswerWaitMs + 3000);
        host->moveTo (0, 0);
        followSizes (sizes, kAnswerWaitMs + 1000);
        EXPECT_EQ (sizes.size(), 1u) << "the plug-in's window's sizes " << ::testing::PrintToString (sizes);
        EXPECT_EQ (
            qb::test::pointer::screenBoxOf (host->window()).value_or (qb::test::pointer::WindowBox{}).width,
            row.hostWidth)
            << "the host's window keeps its size";
    }
}

TEST_P (RackWindowInForeignHost, ARackFittedInAHostWindowThatKeptItsSizeGrowsInsideItWhenMoved)
{
    // Ardour 7 with an LV2, Large, its window as large as the rack: moved to where 1000 remain to
    // the screen's right edge, the rack is fitted to that (all it can do before it knows the
    // host's window keeps its size), and the host's window stays as large. Moved on to where
    // 1150 remain, the rack grows to them inside that window: the plug-in's window is not
    // shrunk to 1150 for the host's window to be covered again.
    constexpr juce::Point<int> kLarge{1320, 988};
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    if (screen.getWidth() < kLarge.x + 100 || screen.getHeight() < kLarge.y)
        GTEST_SKIP() << "the display (" << screen.toString() << ") cannot show the Large window";
    reopenWithSessionWindow ("width=\"1320\" height=\"988\" instancesOpen=\"0\"");
    ASSERT_FALSE (HasFatalFailure());
    host->resize (kLarge.x, kLarge.y);
    pump (kAnswerWaitMs + 1000);
    ASSERT_TRUE (embeddedIs ({0, 0}, kLarge)) << "the plug-in's window at " << embeddedBox();
    const juce::Point<int> fitted (screen.getRight() - 1000, 0), grown (screen.getRight() - 1150, 0);
    host->moveTo (fitted.x, fitted.y);
    pump (kAnswerWaitMs + 3000);

    std::vector<std::pair<int, int>> sizes;
    followSizes (sizes, 100);
    host->moveTo (grown.x, grown.y);
    followSizes (sizes, kAnswerWaitMs + 3000);
    // One resize at most (none where the plug-in's window is as large as the host's already),
    // and never back to a size it left.
    EXPECT_LE (sizes.size(), 2u) << "the plug-in's window's sizes " << ::testing::PrintToString (sizes);
    EXPECT_GE (sizes.back().first, 1150)
        << "the plug-in's window's sizes " << ::testing::PrintToString (sizes);
    EXPECT_GT (rackPixelsBeyond ({1000, kLarge.y}, {1150, kLarge.y}, grown), 0)
        << "the rack grew to the room";
}

TEST_P (RackWindowInForeignHost, AWindowTheHostHidesAndShowsAgainElsewhereFitsTheRoomFromWhereItShows)
{
    // Ardour 7 with a VST3: a window closed with the window manager and opened again from the
    // mixer shows where it was moved to, near the screen's edges.
    constexpr juce::Point<int> kLarge{1320, 988};
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    if (screen.getWidth() < kLarge.x || screen.getHeight() < kLarge.y)
        GTEST_SKIP() << "the display (" << screen.toString() << ") cannot show the Large window";
    reopenWithSessionWindow ("width=\"1320\" height=\"988\" instancesOpen=\"0\"");
    ASSERT_FALSE (HasFatalFailure());
    ASSERT_TRUE (pumpUntil ([&] { return embeddedIs ({0, 0}, kLarge); })) << embeddedBox();
    pump (kAnswerWaitMs);

    const juce::Point<int> shownAt (screen.getRight() - 900, screen.getBottom() - 800);
    qb::test::pointer::setMapped (host->window(), false);
    pump (300);
    host->moveTo (shownAt.x, shownAt.y);
    pump (300);
    qb::test::pointer::setMapped (host->window(), true);
    EXPECT_TRUE (pumpUntil (
        [&] {
            return embeddedIs (shownAt, {900, 800});
        }))
        << "the plug-in's window at " << embeddedBox();
}

TEST_P (RackWindowInForeignHost,
        AHostWindowDraggedSmallerAsSuilSizesThePlugInsIsFollowedAndNeverCentredPastItsCorner)
{
    // jalv.gtk3 through suil: the host's window dragged outwards, then inwards step by step down
    // past the smallest rack; suil sizes the plug-in's window to the host's within the plug-in's
    // size hints and centres it there (past the corner where the hints' minimum is larger).
    if (GetParam() != Format::lv2)
        GTEST_SKIP() << "suil embeds an LV2's window";
    pump (kAnswerWaitMs); // the window has opened
    const juce::Point<int> steps[]{{1100, 900}, {1000, 850}, {900, 800}, {820, 748}, {760, 700}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE (std::to_string (step.x) + " x " + std::to_string (step.y));
        host->allocateAsSuil (step.x, step.y);
        EXPECT_TRUE (embeddedIs ({0, 0}, step)) << "the plug-in's window at " << embeddedBox();
        pump (400); // a hand's next step
    }
}

TEST_P (RackWindowInForeignHost, AValueTypedIntoABoxReachesTheHostAndEscapeLeavesItAsItWas)
{
    // Return sets what was typed; the keyboard then goes back to the host's window.
    ASSERT_TRUE (openTheBoxTryingAgainUnderLoad());
    type ({'4', kReturn});
    EXPECT_TRUE (pumpUntil ([this] { return onlyValue (changedParameters()) == 4.0; }))
        << "changed: " << ::testing::PrintToString (changedParameters());
    EXPECT_TRUE (pumpUntil (
        [this]
        {
            host->answerRequests();
            return !qb::test::pointer::isWithin (qb::test::pointer::focusedWindow(), embedded);
        }))
        << "the keyboard stayed with the plug-in's window once its field closed";

    // Escape leaves the value as it was.
    ASSERT_TRUE (openTheBoxTryingAgainUnderLoad());
    type ({'7', kEscape});
    pump (500);
    EXPECT_EQ (onlyValue (changedParameters()), 4.0)
        << "changed: " << ::testing::PrintToString (changedParameters());
}

TEST_P (RackWindowInForeignHost, AnOpenBoxLeavesTheKeyboardWhereTheUserMovedItAndTakesNoKeysTypedThere)
{
    // The user opens the box, then clicks the host's own window, then another program's: the
    // keyboard stays where it went, the box closes as the focus leaves (its value as it was), and
    // keys typed for the other program change nothing here. Nobody is asked to take the focus.
    qb::test::pointer::moveTo (kBesideTheBox.x, kBesideTheBox.y);
    pump (100);
    qb::test::pointer::pressLeft();
    qb::test::pointer::releaseLeft();
    const auto closed = insideTheBox(); // the Comp card selected, as the double click selects it
    ASSERT_TRUE (openTheBoxTryingAgainUnderLoad());
    qb::test::pointer::OtherProgramWindow other (900, 100, 300, 200);
    pump (100);

    /** True when the keyboard focus stays on `window` for a second, the plug-in's loop running. */
    const auto staysOn = [] (unsigned long window)
    {
        for (int i = 0; i < 20; ++i)
        {
            pump (50);
            if (qb::test::pointer::focusedWindow() != window)
                return false;
        }
        return true;
    };

    host->takeFocus();
    EXPECT_TRUE (staysOn (host->window()))
        << "the keyboard left the host's window for " << qb::test::pointer::focusedWindow();
    EXPECT_TRUE (insideTheBox() == closed) << "the box stays open once the focus went to the host";

    // The pointer goes with the user to the other program, and the keys with the focus.
    qb::test::pointer::moveTo (1000, 200);
    other.focus();
    EXPECT_TRUE (staysOn (other.window()))
        << "the keyboard left the other program's window for " << qb::test::pointer::focusedWindow();
    for (auto key : {(unsigned long) '5', kReturn, (unsigned long) '6', kReturn})
    {
        qb::test::pointer::typeKey (key);
        pump (60);
    }
    EXPECT_TRUE (staysOn (other.window()))
        << "the keyboard left the other program's window for " << qb::test::pointer::focusedWindow();
    EXPECT_TRUE (changedParameters().empty())
        << "changed: " << ::testing::PrintToString (changedParameters());
    EXPECT_EQ (host->takeFocusRequests(), 0) << "the host's window was asked to take the focus";
    EXPECT_EQ (other.takeFocusRequests(), 0) << "the other program's window was asked to take the focus";
}

TEST_P (RackWindowInForeignHost, AnOpenBoxClosesAtOnceWhenTheHostsWindowIsClickedSoonAfterItOpened)
{
    // The user opens the box with a double click, then clicks a bare spot of the host's window
    // a moment later (Ardour's mixer): the window manager gives the host's window the keyboard
    // focus as the press comes. The box closes within a frame or so, every time, its value as it
    // was, and the keyboard stays with the host. CI repeats each moment 4 times; by hand
    // QB_HOST_REPEATS=20 repeats it 20 times.
    const auto repeats = repeatsOr (4);
    const juce::Point<int> bareSpot (window->getWidth() + kBareWidth / 2, 300);
    for (const int afterMs : {250, 500, 700})
    {
        SCOPED_TRACE ("clicked " + std::to_string (afterMs) + " ms after the box opened");
        int stayedOpen = 0;
        for (int i = 0; i < repeats; ++i)
        {
            ASSERT_TRUE (openTheBoxTryingAgainUnderLoad (afterMs));
            qb::test::pointer::moveTo (bareSpot.x, bareSpot.y);
            host->takeFocus();
            qb::test::pointer::pressLeft();
            qb::test::pointer::releaseLeft();
            // A frame of the rack's 30 Hz, and the events' way on a loaded machine.
            if (!pumpUntil ([this] { return fields().openNow == 0; }, 250, 10))
                ++stayedOpen;
            pump (300);
            ASSERT_EQ (fields().openNow, 0u) << "the box stayed open, on try " << i;
            EXPECT_EQ (qb::test::pointer::focusedWindow(), host->window()) << "the keyboard left the host";
        }
        EXPECT_EQ (stayedOpen, 0) << "of " << repeats << " the box stayed open past a frame";
        EXPECT_TRUE (changedParameters().empty())
            << "changed: " << ::testing::PrintToString (changedParameters());
    }
}

TEST_P (RackWindowInForeignHost, ABoxStaysOpenForTheDigitWhenTheHostsFocusWindowTakesTheKeysAsItOpens)
{
    // Ardour's plug-in window (GTK 2) gives the keyboard focus to the focus window it keeps
    // outside itself (one pixel at -1, -1) as the press that opened a box ends; on a busy machine
    // that comes once the box has opened. It is the host's window that holds the rack's, so the
    // box takes the focus back, stays open and gets the digit typed next.
    ASSERT_TRUE (openTheBoxTryingAgainUnderLoad (60));
    host->takeFocusToItsFocusWindow();
    pump (400);
    ASSERT_EQ (fields().openNow, 1u) << "the box closed as the host's focus window took the keys";
    type ({'7', kReturn});
    ASSERT_TRUE (pumpUntil ([this] { return onlyValue (changedParameters()) == 7.0; }))
        << "changed: " << ::testing::PrintToString (changedParameters());
}

TEST_P (RackWindowInForeignHost, TabFromTheEqHeadersScaleBoxLeavesTheKeysWithTheOutGainKnob)
{
    // The rack opens on its EQ: Tab from the header's Scale box goes on to the Out Gain knob,
    // which shows the keys are its own; they are not handed back to the host then.
    static constexpr juce::Point<int> kScaleBox{396, 138};
    qb::test::pointer::moveTo (kScaleBox.x, kScaleBox.y);
    pump (150);
    qb::test::pointer::pressLeft();
    qb::test::pointer::releaseLeft();
    qb::test::pointer::pressLeft();
    qb::test::pointer::releaseLeft();
    ASSERT_TRUE (pumpUntil ([this] { return fields().openNow == 1; })) << "the Scale box did not open";
    const auto asked = host->takeFocusRequests();
    type ({kTab});
    ASSERT_TRUE (pumpUntil ([this] { return fields().openNow == 0; })) << "Tab left the box open";
    pump (300);
    EXPECT_EQ (host->takeFocusRequests(), asked) << "the keys were handed back to the host";
    EXPECT_NE (qb::test::pointer::focusedWindow(), host->window()) << "the keyboard went to the host";
    EXPECT_TRUE (changedParameters().empty())
        << "changed: " << ::testing::PrintToString (changedParameters());
}

TEST_P (RackWindowInForeignHost, ANameTypedAtOnceAfterSaveAsIsSavedWhole)
{
    // The chain presets box (the header's second row), its menu and Save as…, the menu's item
    // above its last (items 26 high inside a border of 5). The user types the name at once, a
    // fast hand's keys 40 ms apart, the pointer resting over the rack. As a window manager does,
    // the dialog's window gets the keyboard focus only once it is framed, some keys later: until
    // then the keys go where the focus was, the host's window, and so to the rack's under the
    // pointer. Return then saves what was typed, all of it (Qtractor saved "Vox").
    constexpr juce::Point<int> kChainPresets{225, 67};
    const auto before = qb::test::pointer::mappedTopLevels();
    std::optional<qb::test::pointer::WindowBox> menu;
    qb::test::pointer::moveTo (kChainPresets.x, kChainPresets.y);
    pump (150);
    qb::test::pointer::pressLeft();
    qb::test::pointer::releaseLeft();
    ASSERT_TRUE (pumpUntil ([&] { return (menu = qb::test::pointer::largestNewWindow (before)).has_value(); },
                            kMenuPatienceMs))
        << "the first click on the chain presets box did not open its menu";
    pump (300);
    const juce::Point<int> saveAs (menu->x + menu->width / 2, menu->y + menu->height - 5 - 26 - 13);
    qb::test::pointer::moveTo (saveAs.x, saveAs.y);
    pump (200);
    qb::test::pointer::pressLeft();
    qb::test::pointer::releaseLeft();
    // The menu's window goes, the dialog's comes.
    auto withTheMenu = before;
    withTheMenu.push_back (*menu);
    std::optional<qb::test::pointer::WindowBox> dialog;
    ASSERT_TRUE (
        pumpUntil ([&] { return (dialog = qb::test::pointer::largestNewWindow (withTheMenu)).has_value(); },
                   kPatienceMs, 5))
        << "the Save as dialog did not come up";
    // The window manager leaves the keyboard focus where it was until it has framed the dialog's
    // window (the plug-in heard that it has not the focus); the pointer rests over the rack, off
    // the dialog (below it or above it).
    pump (100);
    host->takeFocus();
    const auto belowTheDialog = dialog->y + dialog->height + 20;
    qb::test::pointer::moveTo (saveAs.x, belowTheDialog < 700 ? belowTheDialog : dialog->y - 20);
    pump (100);
    const unsigned long keys[]{'M', 'y', ' ', 'V', 'o', 'x'};
    for (size_t i = 0; i < std::size (keys); ++i)
    {
        qb::test::pointer::typeKey (keys[i]);
        pump (40);
        if (i == 2)
        {
            ASSERT_TRUE (pumpUntil ([&] { return qb::test::pointer::focusOnceViewable (dialog->id); },
                                    kPatienceMs, 10))
                << "the dialog did not take the keyboard focus";
        }
    }
    qb::test::pointer::typeKey (kReturn);
    const auto folder =
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    const auto saved = [&folder]
    {
        std::vector<std::string> names;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*.qbrackpreset"))
            names.push_back (f.getFileNameWithoutExtension().toStdString());
        return names;
    };
    EXPECT_TRUE (pumpUntil ([&] { return !saved().empty(); })) << "nothing was saved";
    EXPECT_EQ (saved(), std::vector<std::string>{"My Vox"});
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*.qbrackpreset"))
        f.deleteFile();
    // A dialog left open (nothing saved) goes with the window.
    qb::test::pointer::typeKey (kEscape);
    pump (200);
}

TEST_P (RackWindowInForeignHost, AMenuOpenWhenTheHostUnmapsItsWindowClosesAtOnceChoosingNothing)
{
    // As Ardour hides a closed plug-in window: its top-level window unmapped, the editor kept;
    // twice, the second time once the window shows again.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        expectTheChainMenuGoesWithTheWindow ([this] (bool hidden)
                                             { qb::test::pointer::setMapped (host->window(), !hidden); },
                                             [this] { return changedParameters(); });
        host->takeFocus();
        pump (200);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, RackWindowInForeignHost, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });

/** Two instances of one format in one host process, each rack window in a top-level window of
    a foreign host (as two plug-in windows of Qtractor or Ardour are), driven with the display's
    real pointer and wheel. Both run on the plug-in's one copy of JUCE, which knows the windows
    only by what the display tells it. */
class RackWindowsInForeignHosts : public ::testing::TestWithParam<Format>
{
protected:
    /** Places in the Small rack, from the window's top-left corner: the EQ card's Out Gain knob,
        a bare spot of the footer, where a click changes nothing, and the Comp card's Ratio box. */
    static constexpr juce::Point<int> kEqOutGain{269, 646}, kBareFooter{413, 736}, kRatioBox{491, 650};

    void SetUp() override
    {
        if (!qb::test::pointer::available())
            GTEST_SKIP() << "needs a display with the XTEST extension";
        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
        if (screen.getWidth() < 1600 || screen.getHeight() < 1000)
            GTEST_SKIP() << "the windows are laid out on 1600 x 1000; the display is " << screen.toString();
        const auto file = rackPreferenceFile();
        hadPreferences = file.existsAsFile();
        preferences = file.loadFileAsString();
        file.deleteFile();

        std::vector<juce::AudioPluginInstance*> instances;
        for (int i = 0; i < 2; ++i)
        {
            plugins.push_back (load (GetParam()));
            ASSERT_NE (plugins.back().instance, nullptr);
            plugins.back().instance->prepareToPlay (48000.0, 512);
            instances.push_back (plugins.back().instance.get());
        }
        for (auto& plugin : plugins)
        {
            windows.emplace_back (plugin.instance->createEditorIfNeeded());
            auto& window = *windows.back();
            // The test's own JUCE windows only pass the plug-in's windows on; the hosts' cover them.
            window.setTopLeftPosition (700, 200);
            window.addToDesktop (0);
            window.setVisible (true);
            ASSERT_NE (window.getPeer(), nullptr);
            const auto handle =
                (unsigned long) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
            unsigned long embedded = 0;
            ASSERT_TRUE (
                pumpUntil ([&] { return (embedded = qb::test::pointer::embeddedWindowBelow (handle)) != 0; }))
                << "the plug-in's window inside the host's";
            hosts.push_back (std::make_unique<qb::test::pointer::ForeignHostWindow> (
                embedded, 0, 250 * (int) hosts.size()));
            pump (300);
        }
        audio = std::make_unique<HostAudioThread> (instances);
        pump (500);
        for (auto& plugin : plugins)
        {
            before.emplace_back();
            values.emplace_back();
            for (auto* p : plugin.instance->getParameters())
            {
                before.back().push_back (p->getCurrentValueAsText());
                values.back().push_back (p->getValue());
            }
        }
    }

    void TearDown() override
    {
        audio.reset();
        hosts.clear();
        while (!windows.empty())
        {
            windows.back()->setVisible (false);
            deliverQueuedMessages();
            windows.pop_back();
            pump (100);
        }
        for (auto& plugin : plugins)
            if (plugin.instance != nullptr)
                plugin.instance->releaseResources();
        plugins.clear();
        if (hadPreferences)
            rackPreferenceFile().replaceWithText (preferences);
        else
            rackPreferenceFile().deleteFile();
    }

    /** Every parameter of instance `i` whose text differs from what it was before the test, as
        "index: text". */
    std::vector<std::string> changedParameters (size_t i) const
    {
        std::vector<std::string> changed;
        const auto& params = plugins[i].instance->getParameters();
        for (size_t p = 0; p < before[i].size() && p < (size_t) params.size(); ++p)
            if (params[(int) p]->getCurrentValueAsText() != before[i][p])
                changed.push_back (std::to_string (p) + ": " +
                                   params[(int) p]->getCurrentValueAsText().toStdString());
        return changed;
    }

    /** Clicks `place` inside window `i`, its host taking the keyboard focus as a window manager
        gives it to the window clicked. */
    void click (size_t i, juce::Point<int> place) const
    {
        const auto at = hostPlaces[i] + place;
        qb::test::pointer::moveTo (at.x, at.y);
        pump (150);
        hosts[i]->takeFocus();
        qb::test::pointer::pressLeft();
        pump (100);
        qb::test::pointer::releaseLeft();
        pump (300);
    }

    /** Double-clicks `place` inside window `i`, its host taking the keyboard focus as a window
        manager gives it to the window clicked (with the first press), then waits 400 ms. The
        presses reach the display 120 ms apart: the test sleeps between them rather than pumping
        messages, which a loaded machine (a sanitizer build beside other work) can keep busy for
        longer than a double click's time. The window reads them later as they came. */
    void doubleClick (size_t i, juce::Point<int> place) const
    {
        const auto at = hostPlaces[i] + place;
        qb::test::pointer::moveTo (at.x, at.y);
        pump (150);
        qb::test::pointer::pressLeft();
        hosts[i]->takeFocus();
        qb::test::pointer::releaseLeft();
        std::this_thread::sleep_for (std::chrono::milliseconds (120));
        qb::test::pointer::pressLeft();
        qb::test::pointer::releaseLeft();
        pump (400);
    }

    /** What the plug-in says of its fields. */
    OpenFields fields() const
    {
        const auto now = openFieldsOf (GetParam());
        EXPECT_TRUE (now.has_value()) << "the plug-in does not say how many fields it opened";
        return now.value_or (OpenFields{});
    }

    /** Points at `place` inside window `i` and turns the wheel two notches, a moment apart. */
    void wheel (size_t i, juce::Point<int> place) const
    {
        const auto at = hostPlaces[i] + place;
        qb::test::pointer::moveTo (at.x - 20, at.y);
        pump (100);
        qb::test::pointer::moveTo (at.x, at.y);
        pump (300);
        for (int notch = 0; notch < 2; ++notch)
        {
            qb::test::pointer::turnWheel (1);
            pump (100);
        }
    }

    /** Moves window `i`'s host to `place`. */
    void placeHost (size_t i, juce::Point<int> place)
    {
        hostPlaces[i] = place;
        hosts[i]->moveTo (place.x, place.y);
        pump (300);
    }

    std::vector<LoadedPlugin> plugins;
    std::vector<std::unique_ptr<juce::AudioProcessorEditor>> windows;
    std::vector<std::unique_ptr<qb::test::pointer::ForeignHostWindow>> hosts;
    juce::Point<int> hostPlaces[2]{{0, 0}, {0, 250}};
    std::unique_ptr<HostAudioThread> audio;
    std::vector<std::vector<juce::String>> before;
    std::vector<std::vector<float>> values;
    bool hadPreferences = false;
    juce::String preferences;
};

TEST_P (RackWindowsInForeignHosts,
        TheWheelTurnsTheKnobUnderThePointerInTheWindowItIsOverWhicheverWasClickedLast)
{
    // The second host's window, opened below the first, is moved by its title bar; then a click
    // in one window and the wheel over the other's knob, where it lies apart from the clicked
    // window or over it (its host raised above the other).
    struct Case
    {
        const char* name;
        juce::Point<int> secondHost;
        size_t clicked, wheeled;
    };
    const Case cases[] = {
        {"side by side, wheel over the second", {780, 252}, 0, 1},
        {"side by side, wheel over the first", {780, 252}, 1, 0},
        // The second, raised, covers the first's right part, its knob too; the first's footer
        // spot lies bare.
        {"the second over the first, wheel over the second", {440, 60}, 0, 1},
        // The first, raised, covers the second's top left, its knob too; the second's footer
        // spot lies bare below it.
        {"the first over the second, wheel over the first", {200, 100}, 1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        placeHost (1, c.secondHost);
        // Both above the test's own windows, the one wheeled on top.
        hosts[c.clicked]->raise();
        hosts[c.wheeled]->raise();
        pump (200);

        click (c.clicked, kBareFooter);
        ASSERT_EQ (changedParameters (0), std::vector<std::string>()) << "the click changed the first";
        ASSERT_EQ (changedParameters (1), std::vector<std::string>()) << "the click changed the second";

        wheel (c.wheeled, kEqOutGain);
        EXPECT_TRUE (pumpUntil ([&] { return !changedParameters (c.wheeled).empty(); }))
            << "the knob under the pointer did not turn";
        pump (300);
        EXPECT_EQ (changedParameters (c.wheeled).size(), 1u)
            << ::testing::PrintToString (changedParameters (c.wheeled));
        EXPECT_EQ (changedParameters (c.clicked), std::vector<std::string>())
            << "the wheel turned a control of the window clicked last";

        // Back to where the case started, for the next.
        for (size_t i = 0; i < plugins.size(); ++i)
        {
            const auto& params = plugins[i].instance->getParameters();
            for (size_t p = 0; p < before[i].size(); ++p)
                if (params[(int) p]->getCurrentValueAsText() != before[i][p])
                    params[(int) p]->setValueNotifyingHost (values[i][p]);
        }
        pump (300);
        ASSERT_EQ (changedParameters (0), std::vector<std::string>());
        ASSERT_EQ (changedParameters (1), std::vector<std::string>());
    }
}

TEST_P (RackWindowsInForeignHosts, ADoubleClickOnAnotherInstancesBoxOpensItWhileABoxOfTheFirstIsOpen)
{
    // Side by side. A box open in the first window; a double click on the second's: the first's
    // closes as its window loses the keyboard (its value as it was) and the second's opens, the
    // first time. What is typed then goes to the second's.
    placeHost (1, {780, 252});
    hosts[0]->raise();
    hosts[1]->raise();
    pump (200);
    const auto start = fields();
    // Each double click is judged once the plug-in says a box opened (and, for the second, that
    // the first's closed), however long a loaded machine takes to deliver it.
    const auto openedWithOneOpen = [this] (size_t opened)
    {
        return pumpUntil (
            [&]
            {
                const auto now = fields();
                return now.opened == opened && now.openNow == 1u;
            });
    };
    doubleClick (0, kRatioBox);
    openedWithOneOpen (start.opened + 1);
    ASSERT_EQ (fields().opened, start.opened + 1) << "the first window's box did not open";
    ASSERT_EQ (fields().openNow, 1u);

    doubleClick (1, kRatioBox);
    openedWithOneOpen (start.opened + 2);
    EXPECT_EQ (fields().opened, start.opened + 2) << "the second window's box did not open";
    EXPECT_EQ (fields().openNow, 1u) << "the first window's box did not close, or the second's did";
    for (auto key : {(unsigned long) '4', (unsigned long) 0xff0d /* Return */})
    {
        qb::test::pointer::typeKey (key);
        pump (60);
        hosts[1]->answerRequests();
    }
    EXPECT_TRUE (pumpUntil ([this] { return changedParameters (1).size() == 1; }))
        << "the second: " << ::testing::PrintToString (changedParameters (1));
    if (const auto second = changedParameters (1); second.size() == 1)
    {
        const auto changed = second.front();
        EXPECT_EQ (juce::String (changed.substr (changed.find (": ") + 2)).getDoubleValue(), 4.0) << changed;
    }
    EXPECT_EQ (changedParameters (0), std::vector<std::string>()) << "the first";
    EXPECT_EQ (fields().openNow, 0u);
}

INSTANTIATE_TEST_SUITE_P (Formats, RackWindowsInForeignHosts, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });

TEST_P (PluginInHost, TheHostsOwnBypassAndRozuBypassEachPlayTheInputDelayedByTheLatency)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin.instance, nullptr);
    auto& p = *plugin.instance;
    plugin.set ("eq.b00_active", 1.0f);
    plugin.set ("eq.b00_gain", 0.8f);
    prepareWithLatency (plugin);
    const int latency = p.getLatencySamples();
    ASSERT_GT (latency, 0);

    // VST3 hosts switch "Rozu: Bypass" itself; an LV2 host has its own enabled port, and then
    // "Rozu: Bypass" must still work on its own.
    auto* hostBypass = p.getBypassParameter();
    auto* rozuBypass = plugin.find ("rack.bypass");
    ASSERT_NE (hostBypass, nullptr);
    ASSERT_NE (rozuBypass, nullptr);
    EXPECT_EQ (hostBypass == rozuBypass, GetParam() == Format::vst3);

    const auto input = noise (48000, 3, 0.25f);
    const auto delayedInputDiffers = [&] (const std::vector<float>& out, size_t from)
    {
        for (auto i = from; i < out.size(); ++i)
            if (out[i] != input[i - (size_t) latency])
                return true;
        return false;
    };
    for (auto* bypass : {hostBypass, rozuBypass})
    {
        SCOPED_TRACE (bypass == hostBypass ? "the host's bypass" : "Rozu: Bypass");
        bypass->setValueNotifyingHost (1.0f);
        auto out = render (p, input, 512);
        const size_t glided = 4800 + 2 * 512; // the 10 ms glide, begun within a block
        for (auto i = glided; i < out.size(); ++i)
            ASSERT_EQ (out[i], input[i - (size_t) latency]) << "first difference at sample " << i;

        bypass->setValueNotifyingHost (0.0f);
        out = render (p, input, 512);
        EXPECT_TRUE (delayedInputDiffers (out, glided)) << "still bypassed";
    }
    p.releaseResources();
}

TEST_P (PluginInHost, DigitalSilenceInGivesExactZerosOutWithColorsTubeAtASteadyDrive)
{
    // Silence-detecting hosts and digital-black checks look for exact zeros; the rack's table of
    // chains is walked in DigitalSilenceTest (rack_engine_tests), this is one of its rows
    // through the built bundle.
    auto plugin = load (GetParam());
    ASSERT_NE (plugin.instance, nullptr);
    auto& p = *plugin.instance;
    plugin.set ("rack.power.color", 1.0f);
    plugin.set ("color.style", 0.5f); // Tube
    plugin.set ("color.drive", 0.1f);
    p.prepareToPlay (48000.0, 512);
    const auto out = render (p, std::vector<float> (24000, 0.0f), 512);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.0f) << "at sample " << i;
    p.releaseResources();
}

/** JUCE's LV2 hosting saves and restores the plug-in's state in every prepareToPlay, between
    the plug-in's preparation and its first block; the VST3 plays from its preparation. The same
    instance plays the same in either format from its first sample: the rack fades from nothing
    that was never heard, at the latency it reports. 0 dBFS noise, 48 kHz, blocks of 512; the
    values are set before preparing, as a host restoring a session sets them. */
TEST (PluginInBothFormats, TheSameInstancePlaysBitIdenticallyFromTheFirstSampleInEitherFormat)
{
    struct Row
    {
        const char* label;
        std::vector<std::pair<const char*, float>> values; // normalised
    };
    const Row rows[] = {
        {"the default chain", {}},
        {"Color's Preamp powered (its oversampler's latency)", {{"rack.power.color", 1.0f}}},
        {"Comp powered with a 5 ms lookahead",
         {{"rack.power.comp", 1.0f}, {"comp.lookahead_ms", 5.0f / 15.0f}}},
        {"the rack bypassed", {{"rack.bypass", 1.0f}}},
    };
    const auto in = noise (24000, 7, 1.0f);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        std::vector<float> out[2];
        int latency[2]{};
        for (const auto f : {Format::vst3, Format::lv2})
        {
            auto plugin = load (f);
            ASSERT_NE (plugin.instance, nullptr);
            for (const auto& [id, value] : row.values)
                plugin.set (id, value);
            plugin.instance->prepareToPlay (48000.0, 512);
            out[(int) f] = render (*plugin.instance, in, 512);
            // The latency reaches the host through the message thread (VST3) or the next block
            // (LV2): play silence until it has held for a few of the plug-in's timer periods.
            for (int round = 0, held = 0, last = -1; round < 100 && held < 5; ++round)
            {
                juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
                render (*plugin.instance, std::vector<float> (512, 0.0f), 512);
                const int now = plugin.instance->getLatencySamples();
                held = now == last ? held + 1 : 0;
                last = now;
            }
            latency[(int) f] = plugin.instance->getLatencySamples();
            plugin.instance->releaseResources();
        }
        EXPECT_EQ (latency[0], latency[1]) << "the latency each format reports once it holds";
        size_t first = out[0].size();
        float largest = 0.0f;
        for (size_t i = 0; i < out[0].size(); ++i)
            if (out[0][i] != out[1][i])
            {
                first = std::min (first, i);
                largest = std::max (largest, std::abs (out[0][i] - out[1][i]));
            }
        EXPECT_EQ (first, out[0].size()) << "the formats differ from sample " << first << ", by up to "
                                         << juce::Decibels::gainToDecibels (largest) << " dBFS";
    }
}

//==============================================================================
// Edits in the rack window and the host's session.

/** Counts what a host takes for a change of its session, on the thread that plays the blocks:
    under LV2 the plug-in's state:StateChanged (JUCE's host reports it as a change of
    non-parameter state), under VST3 the parameter edits themselves. Listens while it lives. */
struct SessionChanges final : juce::AudioProcessorListener
{
    explicit SessionChanges (LoadedPlugin& p)
        : plugin (p)
    {
        plugin.instance->addListener (this);
    }
    ~SessionChanges() override { plugin.instance->removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        count += plugin.kind == Format::vst3 ? 1 : 0;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        count += plugin.kind == Format::lv2 && details.nonParameterStateChanged ? 1 : 0;
    }

    LoadedPlugin& plugin;
    std::atomic<int> count{0};
};

TEST_P (RackWindowInHost, AnEditInTheWindowTellsTheHostItsSessionChangedAndAnIdleWindowTellsNothing)
{
    // Plays blocks as a host does (an LV2 plug-in speaks to its host only from its blocks) and
    // runs the message loop, for `milliseconds` or until `done` holds.
    const auto play = [&] (int milliseconds, const std::function<bool()>& done)
    {
        const std::vector<float> silence (512, 0.0f);
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (juce::Time::getMillisecondCounter() < end && !done())
        {
            render (*plugin.instance, silence, 512);
            pump (20);
        }
    };
    const auto never = [] { return false; };

    EXPECT_EQ (sizeOnceItIs (kLarge), kLarge);
    play (500, never); // the values an LV2 plug-in announces after it starts playing
    SessionChanges changes (plugin);
    play (1500, never);
    EXPECT_EQ (changes.count.load(), 0) << "an idle window";

    // The header's "Bypass" pill (a toggle of "Rozu: Bypass"), clicked on and off again.
    constexpr juce::Point<int> kHeaderBypass{1207, 24}; // the centre of its 70 × 26
    const auto bypass = window->getScreenPosition() + kHeaderBypass;
    auto* hostBypass = plugin.find ("rack.bypass");
    ASSERT_NE (hostBypass, nullptr);
    for (const bool on : {true, false})
    {
        SCOPED_TRACE (on ? "on" : "off");
        changes.count = 0;
        click (bypass);
        play (kPatienceMs, [&] { return changes.count.load() > 0 && (hostBypass->getValue() > 0.5f) == on; });
        EXPECT_EQ (hostBypass->getValue() > 0.5f, on) << "the click did not reach the pill";
        EXPECT_GT (changes.count.load(), 0) << "the host was not told of the edit";
        play (300, never);
        changes.count = 0;
        play (1000, never);
        EXPECT_EQ (changes.count.load(), 0) << "told again while idle after the edit";
    }
}

/** Counts what JUCE's hosting reports of the marks a plug-in gives its host, on any thread: a
    change of non-parameter state is a VST3 plug-in's setDirty or an LV2 plug-in's
    state:StateChanged, both of which mark the host's session as modified; a change of program
    and parameter info, what a VST3 host reports after any restartComponent. Listens while it
    lives. */
struct HostMarks final : juce::AudioProcessorListener
{
    explicit HostMarks (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    ~HostMarks() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        dirty += details.nonParameterStateChanged ? 1 : 0;
        restarts += details.programChanged || details.parameterInfoChanged ? 1 : 0;
    }

    juce::AudioProcessor& processor;
    std::atomic<int> dirty{0}, restarts{0};
};

TEST_P (RackWindowInHost, EverySizeAndPanelChosenMarksTheHostsSessionWithinASecondStoppedOrPlaying)
{
    // What the session keeps of the window changes no parameter: a VST3 host is told all the
    // same (its setDirty), within a second, whether it plays or not. An LV2 window's edits are
    // told as any edit (StoppedLv2HostTest, and the session edit notice's table).
    if (GetParam() == Format::lv2)
        GTEST_SKIP() << "VST3 only";
    EXPECT_EQ (sizeOnceItIs (kLarge), kLarge) << "the size another window left";
    pump (juce::MouseEvent::getDoubleClickTimeout() + 100);
    HostMarks marks (*plugin.instance);
    const auto wait = [&] (int milliseconds, const std::function<bool()>& done)
    { return pumpUntil (done, milliseconds, 20); };
    for (const bool playing : {false, true})
    {
        SCOPED_TRACE (playing ? "playing" : "stopped");
        std::unique_ptr<HostAudioThread> audio;
        if (playing)
            audio = std::make_unique<HostAudioThread> (
                std::vector<juce::AudioPluginInstance*>{plugin.instance.get()});
        wait (500, [] { return false; });

        // The header's Instances button, 188 from the window's right edge.
        const auto instancesButton = [&]
        { return window->getScreenPosition() + juce::Point<int> (windowSize().x - 188, 24); };
        struct Edit
        {
            const char* label;
            std::function<void()> make;
        };
        const Edit edits[] = {
            {"Medium chosen", [&] { chooseSize (1); }},
            {"Large chosen", [&] { chooseSize (2); }},
            {"the Instances panel opened", [&] { click (instancesButton()); }},
            {"the Instances panel closed", [&] { click (instancesButton()); }},
        };
        for (const auto& edit : edits)
        {
            SCOPED_TRACE (edit.label);
            marks.dirty = 0;
            edit.make();
            const auto madeAt = juce::Time::getMillisecondCounter();
            EXPECT_TRUE (wait (1000, [&] { return marks.dirty.load() > 0; }))
                << "the host was not told within a second";
            EXPECT_LE (juce::Time::getMillisecondCounter() - madeAt, 1100u);
            // The window settles at the size chosen; that is not told again.
            wait (1500, [] { return false; });
            marks.dirty = 0;
            wait (1000, [] { return false; });
            EXPECT_EQ (marks.dirty.load(), 0) << "told again while idle after the edit";
        }
    }
}

TEST_P (PluginInHost, ARestoredSessionPreparedAndPlayedMarksNothingForTheHost)
{
    // A session saved with the names the user gave and the window's size, reopened in a fresh
    // instance: the restore, the preparation and the blocks played are the host's own doing.
    auto first = load (GetParam());
    ASSERT_NE (first.instance, nullptr);
    first.instance->prepareToPlay (48000.0, 512);
    render (*first.instance, std::vector<float> (512, 0.0f), 512);
    const auto rack = rackBytesIn (GetParam(), savedState (first));
    ASSERT_TRUE (rack.has_value()) << "no rack state found in the host's";
    const auto restored = rack->replaced (qb::test::withRackNames (
        rack->bytes,
        qb::test::kRenamedRackNames.replace (
            "</QB_RACK_LABELS>", "<WINDOW version=\"1\" width=\"1120\" height=\"868\" instancesOpen=\"1\"/>"
                                 "</QB_RACK_LABELS>")));
    first.instance->releaseResources();

    auto second = load (GetParam());
    ASSERT_NE (second.instance, nullptr);
    pump (300);
    HostMarks marks (*second.instance);
    second.instance->setStateInformation (restored.getData(), (int) restored.getSize());
    second.instance->prepareToPlay (48000.0, 512);
    for (int block = 0; block < 100; ++block)
    {
        render (*second.instance, std::vector<float> (512, 0.0f), 512);
        pump (10);
    }
    EXPECT_EQ (marks.dirty.load(), 0) << "the host was told its session changed";
    // Only JUCE's VST3 wrapper's own restartComponent (kParamValuesChanged) as the host sets the
    // controller's state, for the host to read the values again.
    EXPECT_EQ (marks.restarts.load(), GetParam() == Format::vst3 ? 1 : 0)
        << "the host was asked to restart the plug-in";
    EXPECT_EQ (qb::test::differencesFromRenamedRack (
                   qb::test::rackNamesIn (rackBytesIn (GetParam(), savedState (second))->bytes).get()),
               "")
        << "the names did not come back";
    second.instance->releaseResources();
}

TEST (PluginInLv2Host, TheDescriptionNamesValuesInTheirOwnUnitsListsNoPresetAndAValidAuthor)
{
    auto lv2 = load (Format::lv2);
    auto vst3 = load (Format::vst3);
    ASSERT_NE (lv2.instance, nullptr);
    ASSERT_NE (vst3.instance, nullptr);

    std::map<juce::String, juce::AudioProcessorParameter*> vst3ByName;
    for (auto* p : vst3.instance->getParameters())
        vst3ByName[p->getName (1024)] = p;

    // The LV2 host shows the name of the nearest named value; the plug-in reads the value the
    // host sends in its own units. Both must agree with what the plug-in calls that value.
    int named = 0;
    for (auto* p : lv2.instance->getParameters())
    {
        const auto names = p->getAllValueStrings();
        if (names.isEmpty() || p == lv2.instance->getBypassParameter())
            continue;
        const auto it = vst3ByName.find (p->getName (1024));
        ASSERT_NE (it, vst3ByName.end()) << p->getName (1024);
        ++named;
        const int n = names.size();
        for (int i = 0; i < n; ++i)
        {
            const auto v = (float) i / (float) (n - 1);
            ASSERT_EQ (p->getText (v, 1024), it->second->getText (v, 1024))
                << p->getName (1024) << ", value " << i << " of " << n;
        }
    }
    EXPECT_GT (named, 1000);

    EXPECT_EQ (lv2.instance->getNumPrograms(), 0);
    const auto dsp = juce::File (QB_TEST_LV2_BUNDLE).getChildFile ("dsp.ttl").loadFileAsString();
    EXPECT_TRUE (dsp.contains ("foaf:name \"Quillbrook\""));
    EXPECT_FALSE (dsp.contains ("foaf:mbox <>"));
}

TEST (PluginInLv2Host, TheUiDescriptionLetsTheHostResizeTheRackWindow)
{
    // JUCE's LV2 hosting keeps the user from resizing the window when the UI's description
    // names ui:noUserResize, also among its extension data; other hosts may read it so too.
    const auto ui = juce::File (QB_TEST_LV2_BUNDLE).getChildFile ("ui.ttl").loadFileAsString();
    EXPECT_TRUE (ui.contains ("ui:resize"));
    EXPECT_FALSE (ui.contains ("noUserResize")) << ui;

    auto lv2 = load (Format::lv2);
    ASSERT_NE (lv2.instance, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (lv2.instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->isResizable());
    deliverQueuedMessages();
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
}

/** Counts, per parameter index, the value changes a host parameter reports to its listeners. */
struct ValueReports final : juce::AudioProcessorParameter::Listener
{
    explicit ValueReports (const LoadedPlugin& p)
        : plugin (p)
    {
        for (auto* param : plugin.instance->getParameters())
            param->addListener (this);
    }
    ~ValueReports() override
    {
        for (auto* param : plugin.instance->getParameters())
            param->removeListener (this);
    }
    void parameterValueChanged (int index, float) override { reported.insert (index); }
    void parameterGestureChanged (int, bool) override {}

    /** How many of the plug-in's own parameters (not the host's enabled port) reported. */
    int ours() const
    {
        int n = 0;
        for (auto index : reported)
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (
                    plugin.instance->getParameters()[index]))
                n += hosted->getParameterID().startsWith ("des:" QB_TEST_LV2_URI) ? 1 : 0;
        return n;
    }

    const LoadedPlugin& plugin;
    std::set<int> reported;
};

TEST (PluginInLv2Host, TheHostLearnsEveryValueAfterInstantiationAndAfterAStateRestore)
{
    auto first = load (Format::lv2);
    ASSERT_NE (first.instance, nullptr);
    {
        // The plug-in sends its values (patch:Set) with the first block it plays.
        ValueReports reports (first);
        first.instance->prepareToPlay (48000.0, 256);
        render (*first.instance, std::vector<float> (256, 0.0f), 256);
        EXPECT_EQ (reports.ours(), kNumHostParameters);
    }
    first.set ("eq.b00_freq", 0.3f);
    first.set ("comp.threshold_db", 0.25f);
    render (*first.instance, std::vector<float> (256, 0.0f), 256);
    juce::MemoryBlock state;
    first.instance->getStateInformation (state);

    // A host that restores a session: every value is reported again, changed or not, and the
    // host then holds the values of the saved instance.
    auto second = load (Format::lv2);
    ASSERT_NE (second.instance, nullptr);
    second.instance->prepareToPlay (48000.0, 256);
    render (*second.instance, std::vector<float> (256, 0.0f), 256);
    ValueReports reports (second);
    second.instance->setStateInformation (state.getData(), (int) state.getSize());
    render (*second.instance, std::vector<float> (256, 0.0f), 256);
    EXPECT_EQ (reports.ours(), kNumHostParameters);
    for (const char* id : {"eq.b00_freq", "comp.threshold_db", "eq.b00_gain"})
        EXPECT_NEAR (second.find (id)->getValue(), first.find (id)->getValue(), 1.0e-5f) << id;
}

//==============================================================================
/** A host tearing the rack window down in whatever order it likes. A plug-in lives with its
    host's X error handler (this program's fails the running test on any error of the plug-in's
    connection, tests/support/DisplayConnection.h), and a GTK host ends on an error it did not
    expect: none of the plug-in's may reach it, whether the host destroys its own window first
    (the plug-in's window goes with it, and the rack's requests about its parents and JUCE's own
    about its window then fail) or closes the editor the usual way, at any moment of the
    window's opening (the fit on screen comes at its end, 2 s after it first shows). */
class RackWindowTornDown : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        if (!qb::test::pointer::available())
            GTEST_SKIP() << "needs a display with the XTEST extension";
    }

    /** Loads an instance and opens its window as a host's top-level window. */
    void open()
    {
        plugin = load (GetParam());
        ASSERT_NE (plugin.instance, nullptr);
        window.reset (plugin.instance->createEditorIfNeeded());
        ASSERT_NE (window, nullptr);
        window->setTopLeftPosition (0, 0);
        window->addToDesktop (0);
        window->setVisible (true);
        ASSERT_NE (window->getPeer(), nullptr);
        hostWindow = (unsigned long) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle();
    }

    bool mapped() const
    {
        const auto windows = qb::test::pointer::mappedTopLevels();
        return std::any_of (windows.begin(), windows.end(),
                            [this] (const auto& w) { return w.id == hostWindow; });
    }

    /** Removes the instance: its window, then the instance itself; the host's own window is
        first destroyed on the server when `windowFirst`. Then runs events a while, so that an
        error reported late (for a request made during the teardown) reaches the handler. */
    void remove (bool windowFirst)
    {
        if (windowFirst)
            qb::test::pointer::destroyWindow (hostWindow);
        else
            window->setVisible (false);
        deliverQueuedMessages();
        window.reset();
        plugin.instance.reset();
        plugin = {};
        pump (300);
    }

    LoadedPlugin plugin;
    std::unique_ptr<juce::AudioProcessorEditor> window;
    unsigned long hostWindow = 0;
};

TEST_P (RackWindowTornDown, TheHostsWindowDestroyedUnderTheOpenWindowGivesTheHostNoXError)
{
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        open();
        ASSERT_TRUE (pumpUntil ([this] { return mapped(); })) << "the display maps the window";
        pump (200);
        // The host destroys its window first, then runs on for a while with the editor open.
        qb::test::pointer::destroyWindow (hostWindow);
        pump (2000);
        remove (false);
    }
}

TEST_P (RackWindowTornDown, AnInstanceRemovedAtAnyMomentOfItsWindowsOpeningGivesTheHostNoXError)
{
    for (const bool windowFirst : {true, false})
        for (const int ms : {0, 50, 700, 1500, 1950, 2050})
        {
            SCOPED_TRACE (
                juce::String (windowFirst ? "the host's window destroyed first, " : "closed first, ") +
                juce::String (ms) + " ms after opening");
            open();
            if (ms > 0)
                pump (ms);
            remove (windowFirst);
        }
}

INSTANTIATE_TEST_SUITE_P (Formats, RackWindowTornDown, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });

/** The rack window in a foreign host's window that the window manager moves (a drag of its title
    bar, a keyboard move, a tiling), the pointer resting inside the rack: the rack's own layout
    does not move, so the user's next click, made once the pointer has gone to a control at its
    new place, acts. */
class RackWindowMovedInForeignHost : public RackWindowInForeignHost
{
protected:
    /** The chain preset's next arrow in the Small rack, from the window's top-left corner. */
    static constexpr juce::Point<int> kNextChain{423, 67};
    /** Where the pointer rests, on the screen: inside the rack at both of the host window's
        places (the screen's top-left corner, and (200, 100)). */
    static constexpr juce::Point<int> kRest{600, 300};

    /** The name of the chain preset the rack says it shows, as its host keeps it. */
    std::string chainPreset() const
    {
        const auto rack = rackBytesIn (GetParam(), savedState (const_cast<LoadedPlugin&> (plugin)));
        const auto names = rack.has_value() ? qb::test::rackNamesIn (rack->bytes) : nullptr;
        const auto* preset = names != nullptr ? names->getChildByName ("CHAIN_PRESET") : nullptr;
        return preset != nullptr ? preset->getStringAttribute ("name").toStdString() : std::string();
    }

    /** Moves the pointer from `from` to `to` (screen) in `steps` even steps `stepMs` apart, as a
        hand does. */
    static void glide (juce::Point<int> from, juce::Point<int> to, int steps, int stepMs)
    {
        for (int i = 1; i <= steps; ++i)
        {
            const auto at = from + (to - from) * i / steps;
            qb::test::pointer::moveTo (at.x, at.y);
            pump (stepMs);
        }
    }
};

TEST_P (RackWindowMovedInForeignHost, AClickOnAButtonAfterTheHostWindowMovedUnderTheRestingPointerActs)
{
    const juce::Point<int> places[]{{200, 100}, {0, 0}};
    host->takePressesFirst();
    int acted = 0;
    for (int trial = 0; trial < 10; ++trial)
    {
        SCOPED_TRACE ("trial " + std::to_string (trial));
        const auto place = places[trial % 2];
        qb::test::pointer::moveTo (kRest.x, kRest.y);
        pump (300);
        host->moveTo (place.x, place.y);
        pump (300);
        const auto before = chainPreset();
        // Onto the arrow in 8 steps over 320 ms, then a click.
        glide (kRest, place + kNextChain, 8, 40);
        qb::test::pointer::pressLeft();
        qb::test::pointer::passPressOn();
        pump (60);
        qb::test::pointer::releaseLeft();
        if (pumpUntil ([&] { return chainPreset() != before; }))
            ++acted;
        // The next trial's click stands alone.
        pump (600);
    }
    EXPECT_EQ (acted, 10) << "of 10 clicks on the arrow after the window moved";
}

TEST_P (RackWindowMovedInForeignHost, MenusOpenAtTheirControlsAfterTheHostWindowMovedOrWasShownElsewhere)
{
    // A window manager moves the host's window under the resting pointer, or places it elsewhere
    // while the host keeps it hidden and shows it there again: the plug-in's window inside is
    // told nothing of either. Each menu is the first opened after its move, by a press that
    // crossed into no other window on its way.
    struct Path
    {
        const char* what;
        std::function<void (juce::Point<int>)> put;
    };
    const Path paths[]{
        {"the host's window moved", [&] (juce::Point<int> p) { host->moveTo (p.x, p.y); }},
        {"the host's window hidden, placed elsewhere and shown again",
         [&] (juce::Point<int> p)
         {
             qb::test::pointer::setMapped (host->window(), false);
             pump (200);
             host->moveTo (p.x, p.y);
             pump (200);
             qb::test::pointer::setMapped (host->window(), true);
             pump (200);
             host->takeFocus();
         }},
    };
    // The chain's name (its menu opens below it) and the footer's size box (116 x 20, 24 from the
    // right edge), from the rack window's corner; each menu opens beside what it was opened from.
    struct Control
    {
        const char* what;
        juce::Point<int> at;
        int within;
    };
    const Control controls[]{{"the chain's name", kChainName, 20},
                             {"the size box", {window->getWidth() - 24 - 42, window->getHeight() - 12}, 20}};
    const juce::Point<int> places[]{{200, 100}, {0, 0}};
    for (const auto& path : paths)
        for (const auto& control : controls)
            for (const auto place : places)
            {
                SCOPED_TRACE (std::string (path.what) + " to " + place.toString().toStdString() + ", " +
                              control.what);
                qb::test::pointer::moveTo (kRest.x, kRest.y);
                pump (300);
                path.put (place);
                ASSERT_TRUE (pumpUntil (
                    [&]
                    {
                        const auto box = qb::test::pointer::screenBoxOf (embedded);
                        return box.has_value() && box->x == place.x && box->y == place.y;
                    }))
                    << "the host's window is not where the window manager put it";
                pump (300);
                const auto shown = qb::test::pointer::mappedTopLevels();
                const auto at = place + control.at;
                glide (kRest, at, 8, 40);
                qb::test::pointer::pressLeft();
                pump (60);
                qb::test::pointer::releaseLeft();
                std::optional<qb::test::pointer::WindowBox> menu;
                ASSERT_TRUE (pumpUntil (
                    [&] { return (menu = qb::test::pointer::largestNewWindow (shown)).has_value(); }))
                    << "no menu opened";
                const juce::Rectangle<int> box (menu->x, menu->y, menu->width, menu->height);
                EXPECT_LE (juce::roundToInt (box.getConstrainedPoint (at).getDistanceFrom (at)),
                           control.within)
                    << "the menu opened at " << box.toString() << " for a press at " << at.toString();
                // A press on the control again closes the menu and does nothing else.
                pump (400);
                qb::test::pointer::pressLeft();
                pump (60);
                qb::test::pointer::releaseLeft();
                ASSERT_TRUE (
                    pumpUntil ([&] { return !qb::test::pointer::largestNewWindow (shown).has_value(); }))
                    << "the menu stayed open";
                pump (600);
            }
}

INSTANTIATE_TEST_SUITE_P (Formats, RackWindowMovedInForeignHost,
                          ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });

INSTANTIATE_TEST_SUITE_P (Formats, PluginInHost, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
INSTANTIATE_TEST_SUITE_P (Formats, RackWindowInHost, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });

} // namespace
