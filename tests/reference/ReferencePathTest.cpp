// The two forms of every vector pass: the AVX2 form and the baseline form, which QB_ROZU_BASELINE_SIMD=1
// forces on a processor that has AVX2. This program renders every reference case in-process, then
// runs itself again as a child with the variable set, which renders the same cases and writes
// them out raw; the two must be the same bits, case by case. CTest also runs the recorded-output
// guard a second time with the variable set (tests/reference/CMakeLists.txt), so both paths stay
// within 1e-6 of the recording.

#include "foundation/dsp/VectorMath.h"
#include "tests/reference/ReferenceRender.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iomanip>
#include <iostream>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qb::test::reference
{
namespace
{
constexpr const char* kBaselineVariable = dsp::kBaselineSimdVariable;
constexpr const char* kRendersVariable = "QB_REFERENCE_RENDERS_FILE";
constexpr const char* kChildTest = "ReferencePaths.DISABLED_WritesEveryCaseRawForTheOtherPath";
constexpr int kMagic = 0x51425241; // "QBRA"

std::string thisProgram()
{
    char path[4096] = {};
    const auto n = ::readlink ("/proc/self/exe", path, sizeof (path) - 1);
    return n > 0 ? std::string (path, (size_t) n) : std::string();
}

/** Every case of every subject, by "subject/case". */
using Renders = std::map<std::string, Render>;

/** What the child reports: its renders and how the passes it loaded were answered. */
struct ChildRun
{
    dsp::Avx2Answers answers;
    bool hadAvx2 = true;
    Renders renders;
};

std::optional<ChildRun> readChildRun (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (!in.openedOk() || in.readInt() != kMagic)
        return std::nullopt;
    ChildRun run;
    run.hadAvx2 = in.readBool();
    run.answers.wide = in.readInt();
    run.answers.baseline = in.readInt();
    const auto count = in.readInt();
    for (int k = 0; k < count && !in.isExhausted(); ++k)
    {
        const auto name = in.readString().toStdString();
        Render r;
        r.channels = in.readInt();
        r.frames = in.readInt();
        if (r.channels < 1 || r.channels > 2 || r.frames < 1 || r.frames > (1 << 22))
            return std::nullopt;
        r.samples.resize ((size_t) r.channels * (size_t) r.frames);
        const auto bytes = (int) (r.samples.size() * sizeof (float));
        if (in.read (r.samples.data(), bytes) != bytes)
            return std::nullopt;
        run.renders.emplace (name, std::move (r));
    }
    if ((int) run.renders.size() != count)
        return std::nullopt;
    return run;
}

/** Runs this program's child case with the baseline forced; its exit status (-1 when it did not
    start) and its output in `log`. */
int runChildOnTheBaselinePath (const juce::File& renders, const juce::File& log)
{
    const auto setHere = [] (const char* entry, const char* name)
    { return std::strncmp (entry, name, std::strlen (name)) == 0 && entry[std::strlen (name)] == '='; };
    std::vector<std::string> variables;
    for (char** e = environ; *e != nullptr; ++e)
        if (!setHere (*e, kBaselineVariable) && !setHere (*e, kRendersVariable))
            variables.emplace_back (*e);
    variables.push_back (std::string (kBaselineVariable) + "=1");
    variables.push_back (std::string (kRendersVariable) + "=" + renders.getFullPathName().toStdString());

    std::vector<std::string> arguments{thisProgram(), "--gtest_also_run_disabled_tests",
                                       std::string ("--gtest_filter=") + kChildTest};
    std::vector<char*> argv, envp;
    for (auto& a : arguments)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    for (auto& v : variables)
        envp.push_back (v.data());
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    const auto logPath = log.getFullPathName().toStdString();
    posix_spawn_file_actions_addopen (&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    pid_t pid = -1;
    const auto started = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    if (started != 0)
        return -1;
    int status = 0;
    if (::waitpid (pid, &status, 0) != pid)
        return -1;
    return status;
}

TEST (ReferencePaths, TheBaselinePathGivesTheBitsOfTheAvx2PathInEveryCase)
{
    // Counted before this test asks itself: the answers the passes were given at load.
    const auto here = dsp::avx2Answers();
    if (!dsp::processorHasAvx2())
        GTEST_SKIP() << "the processor has no AVX2: there is only the baseline path to run";
    if (!dsp::hasAvx2())
        GTEST_SKIP() << kBaselineVariable << "=1 is set: this run has only the baseline path";

    // This process loaded on the AVX2 path: every pass that asked was given the wide form.
    EXPECT_GT (here.wide, 0);
    EXPECT_EQ (here.baseline, 0);

    const auto renders = juce::File::createTempFile (".raw");
    const auto log = juce::File::createTempFile (".log");
    const auto status = runChildOnTheBaselinePath (renders, log);
    const auto childOutput = log.loadFileAsString();
    log.deleteFile();
    ASSERT_TRUE (status != -1 && WIFEXITED (status) && WEXITSTATUS (status) == 0)
        << "the baseline run failed (status " << status << "):\n"
        << childOutput;
    const auto child = readChildRun (renders);
    renders.deleteFile();
    ASSERT_TRUE (child.has_value()) << "the baseline run wrote no readable renders:\n" << childOutput;

    // The switch took: the child saw no AVX2, and the same passes asked there and were all given
    // the baseline form.
    EXPECT_FALSE (child->hadAvx2);
    EXPECT_EQ (child->answers.wide, 0);
    EXPECT_EQ (child->answers.baseline, here.wide);

    std::cout << "passes chosen at load: " << here.wide << " AVX2 here, " << child->answers.baseline
              << " baseline with " << kBaselineVariable << "=1\n";
    std::cout << std::left << std::setw (10) << "subject" << std::right << std::setw (7) << "cases"
              << std::setw (11) << "identical"
              << "  largest difference (case)\n";
    int compared = 0;
    for (const auto& subject : subjects())
    {
        int cases = 0, identical = 0;
        double largest = 0.0;
        std::string where;
        for (const auto& c : casesFor (subject))
        {
            const auto name = subject + "/" + c.name;
            SCOPED_TRACE (name);
            Render wide;
            const auto result = render (subject, c, wide);
            ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
            const auto found = child->renders.find (name);
            ASSERT_NE (found, child->renders.end()) << "the baseline run did not render it";
            const auto& baseline = found->second;

            const bool sameBits = wide.channels == baseline.channels && wide.frames == baseline.frames &&
                                  std::memcmp (wide.samples.data(), baseline.samples.data(),
                                               wide.samples.size() * sizeof (float)) == 0;
            const auto d = compare (wide, baseline);
            ++cases;
            ++compared;
            identical += sameBits ? 1 : 0;
            if (!sameBits && (d.largest > largest || where.empty()))
            {
                largest = d.largest;
                where = c.name;
            }

            EXPECT_TRUE (sameBits) << "largest difference " << d.largest << " at channel " << d.channel
                                   << ", frame " << d.frame << ": AVX2 " << wide.channel (d.channel)[d.frame]
                                   << ", baseline " << baseline.channel (d.channel)[d.frame];
        }
        std::cout << std::left << std::setw (10) << subject << std::right << std::setw (7) << cases
                  << std::setw (11) << identical << "  " << largest
                  << (where.empty() ? "" : " (" + where + ")") << "\n";
    }
    EXPECT_EQ (compared, (int) child->renders.size());
}

// Run only as the child of the test above, with the baseline forced: renders every case and
// writes it raw into the file the parent names.
TEST (ReferencePaths, DISABLED_WritesEveryCaseRawForTheOtherPath)
{
    const char* path = std::getenv (kRendersVariable);
    ASSERT_NE (path, nullptr) << "run by ReferencePaths.TheBaselinePathGivesTheBitsOfTheAvx2PathInEveryCase";

    const auto answers = dsp::avx2Answers(); // those given at load, as the parent counts them
    Renders renders;
    for (const auto& subject : subjects())
        for (const auto& c : casesFor (subject))
        {
            Render r;
            const auto result = render (subject, c, r);
            ASSERT_TRUE (result.wasOk()) << subject << "/" << c.name << ": " << result.getErrorMessage();
            renders.emplace (subject + "/" + c.name, std::move (r));
        }

    const juce::File file (juce::String::fromUTF8 (path));
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    out.writeInt (kMagic);
    out.writeBool (dsp::hasAvx2());
    out.writeInt (answers.wide);
    out.writeInt (answers.baseline);
    out.writeInt ((int) renders.size());
    for (const auto& [name, r] : renders)
    {
        out.writeString (juce::String (name));
        out.writeInt (r.channels);
        out.writeInt (r.frames);
        out.write (r.samples.data(), r.samples.size() * sizeof (float));
    }
    out.flush();
    ASSERT_FALSE (out.getStatus().failed());
}
} // namespace
} // namespace qb::test::reference
