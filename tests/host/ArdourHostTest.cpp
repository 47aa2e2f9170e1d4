// QB Rozu in a real DAW: Debian's Ardour 7, driven headless by its Lua interpreter
// (ardour7-lua) on the dummy audio backend, in a private HOME. One session with a stereo
// track playing a 1 kHz sine at -12 dBFS (a take recorded from the backend, then overwritten:
// the interpreter cannot import files). For each format the plug-in goes on the track, EQ 1
// band 0 (a bell at 1 kHz) to +6 dB; the session is exported, saved with snapshots for
// "Rozu: Bypass" and for the host's own bypass, re-opened and exported again. Every export is
// a 32-bit float WAV without dither, so outputs compare sample by sample.
//
// Ardour 7.3's headless export sometimes crashes or hangs on its own (also with no plug-in
// in the session, more often on a loaded machine): a run that ends by a signal or does not
// finish is tried again, up to kAttempts times, and every retry is reported. A script error
// fails at once. Skipped when Ardour is not installed (scripts/setup.sh installs it).

#include "tests/host/Processes.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
constexpr int kAttempts = 8;
constexpr double kRunSeconds = 60.0;  // one Ardour run; a normal one takes about 5 s
constexpr double kToleranceDb = 0.02; // the bell's gain at its own frequency, after settling
const juce::String kExportPreset = "5e0c1a8e-3f4b-4a57-9d52-6c1e2b7f9a31";
const juce::File kArdourLua ("/usr/bin/ardour7-lua");
const juce::File kVst3Scanner ("/usr/lib/ardour7/ardour-vst3-scanner");

enum class Format
{
    lv2,
    vst3
};

const char* formatName (Format f)
{
    return f == Format::lv2 ? "LV2" : "VST3";
}

void PrintTo (Format f, std::ostream* os)
{
    *os << formatName (f);
}

juce::File findProgram (const juce::String& name)
{
    for (const auto& folder : juce::StringArray::fromTokens (
             juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin"), ":", ""))
        if (auto candidate = juce::File::createFileWithoutCheckingPath (folder).getChildFile (name);
            candidate.existsAsFile())
            return candidate;
    return {};
}

/** The lines of `text` that start with `prefix`, without it. */
juce::StringArray linesStartingWith (const juce::String& text, const juce::String& prefix)
{
    juce::StringArray found;
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.startsWith (prefix))
            found.add (line.substring (prefix.length()));
    return found;
}

/** Warnings, errors and anything about automation or the plug-in that Ardour printed, but
    for its own start-up notes (MP3 encoders it lacks, the fallback MIDI synth). */
juce::StringArray complaintsIn (const juce::String& output)
{
    juce::StringArray complaints;
    for (const auto& line : juce::StringArray::fromLines (output))
    {
        const auto lower = line.toLowerCase();
        if (line.startsWith ("DONE ") || line.startsWith ("VALUE ") || line.startsWith ("AUTOMATABLE "))
            continue;
        if (lower.contains ("encoder is not available") ||
            lower.contains ("falling back to reasonable synth"))
            continue;
        for (const char* word : {"warning", "error", "ignored", "automat", "rozu", "quillbrook"})
            if (lower.contains (word))
            {
                complaints.add (line);
                break;
            }
    }
    return complaints;
}

/** Both channels of the one WAV file in `folder`. */
juce::AudioBuffer<float> readExport (const juce::File& folder)
{
    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.wav");
    if (files.size() != 1)
    {
        ADD_FAILURE() << "expected one WAV file in " << folder.getFullPathName();
        return {};
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::FileInputStream (files[0]), true));
    if (reader == nullptr || reader->numChannels != 2 || !reader->usesFloatingPointData)
    {
        ADD_FAILURE() << files[0].getFullPathName() << " is not a stereo float WAV";
        return {};
    }
    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

/** Level of a channel in dB, without the first and last 100 ms (declick, fades, settling). */
double levelDb (const juce::AudioBuffer<float>& audio, int channel)
{
    const int edge = 4800;
    const int n = audio.getNumSamples() - 2 * edge;
    return n > 0 ? juce::Decibels::gainToDecibels ((double) audio.getRMSLevel (channel, edge, n), -200.0)
                 : -200.0;
}

/** The first sample where two renders differ, or -1 when they are identical. */
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return 0;
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return i;
    return -1;
}

//==============================================================================
/** One private HOME holding Ardour's settings and copies of both bundles, one recorded
    session with the test signal and its export without the plug-in, shared by both formats. */
class InArdour : public ::testing::TestWithParam<Format>
{
public:
    static void SetUpTestSuite()
    {
        skipReason.clear();
        if (!kArdourLua.existsAsFile() || !kVst3Scanner.existsAsFile())
            skipReason = "Ardour 7 is not installed (Debian package ardour, which scripts/setup.sh installs)";
        else if (findProgram ("sox") == juce::File())
            skipReason = "sox is not installed (scripts/setup.sh installs it)";
#if defined(__SANITIZE_ADDRESS__)
        // Bundles built with AddressSanitizer load only into a program that has its runtime, and
        // Ardour's programs preloaded with it hang at their exit (in a system library's
        // finaliser, with any plug-in): the sanitizer build hosts the bundles in plugin_host_tests.
        else
            skipReason = "the bundles of an AddressSanitizer build cannot be hosted by Ardour";
#endif
        if (skipReason.isNotEmpty())
        {
            std::cout << "Ardour test skipped: " << skipReason << "\n"; // CTest's skip marker
            return;
        }

        root = juce::File::createTempFile ("qb-ardour");
        home = root.getChildFile ("home");
        if (!home.getChildFile (".config/ardour7/export").createDirectory())
        {
            ADD_FAILURE() << "cannot make a private HOME in " << root.getFullPathName();
            return;
        }
        ready = prepareHome() && createSession();
    }

    static void TearDownTestSuite()
    {
        if (root != juce::File())
            root.deleteRecursively();
    }

protected:
    void SetUp() override
    {
        if (skipReason.isNotEmpty())
            GTEST_SKIP() << skipReason;
        ASSERT_TRUE (ready) << "the shared Ardour session could not be made";
    }

    /** Runs the session script on `sessionFolder`; "" and the output when it ran to its end. */
    static juce::String runSession (const juce::File& sessionFolder, const juce::String& snapshot,
                                    Format format, const juce::StringArray& steps,
                                    const std::function<void()>& beforeEachAttempt = {})
    {
        std::vector<std::string> args{kArdourLua.getFullPathName().toStdString(),
                                      script ("session.lua").toStdString(),
                                      sessionFolder.getFullPathName().toStdString(),
                                      snapshot.toStdString(),
                                      formatName (format),
                                      pluginId (format).toStdString()};
        for (const auto& s : steps)
            args.push_back (s.toStdString());
        return runArdour ("session.lua " + snapshot + " " + steps.joinIntoString (" "), args,
                          beforeEachAttempt);
    }

    static juce::String pluginId (Format format)
    {
        return format == Format::lv2 ? juce::String (QB_TEST_LV2_URI) : juce::String ("QB Rozu");
    }

    static juce::String script (const char* name)
    {
        return juce::File (QB_TEST_ARDOUR_SCRIPTS).getChildFile (name).getFullPathName();
    }

    static inline juce::String skipReason;
    static inline bool ready = false;
    static inline juce::File root, home;
    static inline juce::AudioBuffer<float> dry;

private:
    /** Runs one Ardour program; retried when Ardour itself crashes or hangs. Returns its
        output; a failed run is reported (ADD_FAILURE) and returns with "FAILED" first. */
    static juce::String runArdour (const juce::String& label, const std::vector<std::string>& args,
                                   const std::function<void()>& beforeEachAttempt = {})
    {
        const std::map<std::string, std::string> environment{{"HOME", home.getFullPathName().toStdString()}};
        for (int attempt = 1; attempt <= kAttempts; ++attempt)
        {
            if (beforeEachAttempt)
                beforeEachAttempt();
            const auto log = root.getNonexistentChildFile ("ardour", ".log");
            const auto end = qb::test::runProcess (args, environment, log, kRunSeconds);
            const auto output = log.loadFileAsString();
            if (end.succeeded())
                return output;
            if (end.finished && end.exited)
            {
                ADD_FAILURE() << "Ardour " << label << " " << end.describe() << ":\n" << output;
                return "FAILED\n" + output;
            }
            std::cout << "[ RETRY    ] Ardour " << label << " " << end.describe() << " (attempt " << attempt
                      << " of " << kAttempts << ")\n";
        }
        ADD_FAILURE() << "Ardour " << label << " never ran to its end in " << kAttempts << " attempts";
        return "FAILED\n";
    }

    static bool prepareHome()
    {
        // The dummy backend is hidden in release builds; no limit on automatable parameters
        // per plug-in (Ardour's default, 512, leaves 3664 of ours not automatable).
        const auto config = home.getChildFile (".config/ardour7");
        bool ok = config.getChildFile ("config").replaceWithText (
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>\n"
            "    <Option name=\"hide-dummy-backend\" value=\"0\"/>\n"
            "    <Option name=\"limit-n-automatables\" value=\"0\"/>\n"
            "  </Config>\n</Ardour>\n");
        ok = ok &&
             config.getChildFile ("export/qb-float.preset")
                 .replaceWithText (
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ExportPreset id=\"" + kExportPreset +
                     "\" name=\"QB float\">\n"
                     // Ardour's own 32-bit float WAV format: no dither, no normalising.
                     "  <ExportFormat id=\"20b4ab09-6452-4cb3-bd66-b921cdbd2942\"/>\n"
                     "  <ExportFilename>\n    <Folder relative=\"1\" path=\"export\"/>\n"
                     "    <Field name=\"label\" enabled=\"1\"/>\n  </ExportFilename>\n</ExportPreset>\n");

        const juce::File lv2 (QB_TEST_LV2_BUNDLE);
        const auto vst3 = juce::File (QB_TEST_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
        const auto lv2Copy = home.getChildFile (".lv2").getChildFile (lv2.getFileName());
        const auto vst3Copy = home.getChildFile (".vst3").getChildFile (vst3.getFileName());
        ok = ok && lv2Copy.createDirectory() && lv2.copyDirectoryTo (lv2Copy) && vst3Copy.createDirectory() &&
             vst3.copyDirectoryTo (vst3Copy);

        // Ardour's scanner indexes a VST3 bundle for later sessions; Ardour trusts the index
        // only when it is strictly newer than the plug-in, so the copy is dated an hour back.
        for (const auto& f : vst3Copy.findChildFiles (juce::File::findFiles, true))
            f.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));
        const auto log = root.getChildFile ("vst3-scanner.log");
        const auto end = qb::test::runProcess (
            {kVst3Scanner.getFullPathName().toStdString(), vst3Copy.getFullPathName().toStdString()},
            {{"HOME", home.getFullPathName().toStdString()}, {"LD_LIBRARY_PATH", "/usr/lib/ardour7"}}, log,
            60.0);
        if (!end.succeeded())
            ADD_FAILURE() << "Ardour's VST3 scanner " << end.describe() << ":\n" << log.loadFileAsString();
        return ok && end.succeeded();
    }

    static bool createSession()
    {
        const auto session = root.getChildFile ("session");
        const auto output = runSession (session, "rozu", Format::lv2, {"record:1.0"},
                                        [session] { session.deleteRecursively(); });
        const auto length = linesStartingWith (output, "LENGTH ");
        const auto sources = linesStartingWith (output, "SOURCE ");
        if (length.size() != 1 || sources.size() != 2)
        {
            ADD_FAILURE() << "no stereo take recorded:\n" << output;
            return false;
        }

        // The take becomes the test signal, sample for sample as long.
        const auto sox = findProgram ("sox").getFullPathName().toStdString();
        for (const auto& source : sources)
        {
            const auto end =
                qb::test::runProcess ({sox, "-n", "-r", "48000", "-c", "1", "-b", "32", "-e",
                                       "floating-point", source.toStdString(), "synth",
                                       (length[0] + "s").toStdString(), "sine", "1000", "vol", "0.25"},
                                      {}, root.getChildFile ("sox.log"), 60.0);
            if (!end.succeeded())
            {
                ADD_FAILURE() << "sox " << end.describe();
                return false;
            }
        }

        // The dry reference: the same session rendered by Ardour without the plug-in.
        const auto folder = root.getChildFile ("dry");
        runSession (session, "rozu", Format::lv2, {"wait:200", "export:" + folder.getFullPathName()},
                    [folder] { folder.deleteRecursively(); });
        dry = readExport (folder);
        return dry.getNumSamples() > 0;
    }
};

//==============================================================================
TEST_P (InArdour, PlaysSavesAndReopensWithTheSameSoundAndBothBypassesGiveTheDrySignal)
{
    const auto format = GetParam();
    const bool lv2 = format == Format::lv2;
    const auto session = root.getChildFile (formatName (format));
    const auto exports = root.getChildFile (juce::String (formatName (format)) + "-exports");
    const auto pristine = root.getChildFile ("session");

    // LV2 parameters take the parameter's own units, VST3 ones are normalised (-30...+30 dB).
    const juce::String on = "1", plus6Db = lv2 ? "6" : "0.6";
    const auto edit =
        runSession (session, "rozu", format,
                    {"insert", "set:EQ 1: Band 0 Active=" + on, "set:EQ 1: Band 0 Gain=" + plus6Db,
                     "wait:200", "export:" + exports.getChildFile ("before").getFullPathName(), "save",
                     "set:Rozu: Bypass=1", "wait:200", "snapshot:rozu-bypass", "set:Rozu: Bypass=0",
                     "host-bypass:on", "wait:200", "snapshot:host-bypass"},
                    [&]
                    {
                        session.deleteRecursively();
                        exports.deleteRecursively();
                        pristine.copyDirectoryTo (session);
                    });
    ASSERT_FALSE (edit.startsWith ("FAILED"));

    const auto reopened = runSession (session, "rozu", format,
                                      {"wait:200", "count", "show:EQ 1: Band 0 Gain",
                                       "export:" + exports.getChildFile ("after").getFullPathName()},
                                      [&] { exports.getChildFile ("after").deleteRecursively(); });
    ASSERT_FALSE (reopened.startsWith ("FAILED"));
    for (const char* snapshot : {"rozu-bypass", "host-bypass"})
    {
        const auto folder = exports.getChildFile (snapshot);
        ASSERT_FALSE (runSession (session, snapshot, format,
                                  {"wait:200", "export:" + folder.getFullPathName()},
                                  [folder] { folder.deleteRecursively(); })
                          .startsWith ("FAILED"));
    }

    const auto before = readExport (exports.getChildFile ("before"));
    const auto after = readExport (exports.getChildFile ("after"));
    ASSERT_EQ (before.getNumSamples(), dry.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (levelDb (before, ch) - levelDb (dry, ch), 6.0, kToleranceDb) << "channel " << ch;
    EXPECT_EQ (firstDifference (before, after), -1) << "the re-opened session sounds different";
    for (const char* snapshot : {"rozu-bypass", "host-bypass"})
        EXPECT_EQ (firstDifference (readExport (exports.getChildFile (snapshot)), dry), -1)
            << snapshot << " is not the dry signal";

    // What Ardour shows after re-opening: every parameter automatable, no complaint.
    EXPECT_EQ (linesStartingWith (reopened, "AUTOMATABLE ").joinIntoString (","), "4177");
    const auto complaints = complaintsIn (reopened);
    EXPECT_TRUE (complaints.isEmpty()) << complaints.size() << " lines, the first:\n"
                                       << complaints[0] << "\n"
                                       << complaints[complaints.size() - 1];

    // Ardour 7.3 keeps no value of an LV2 parameter (a plug-in property) and takes none from
    // the plug-in: it shows 0 there whatever the plug-in holds. VST3 values it reads back.
    const auto shown = linesStartingWith (reopened, "VALUE EQ 1: Band 0 Gain=");
    ASSERT_EQ (shown.size(), 1);
    if (!lv2)
    {
        EXPECT_NEAR (shown[0].getDoubleValue(), 0.6, 1.0e-6);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, InArdour, ::testing::Values (Format::lv2, Format::vst3),
                          [] (const auto& info) { return std::string (formatName (info.param)); });

} // namespace
