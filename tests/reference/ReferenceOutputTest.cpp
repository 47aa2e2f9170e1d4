// Reference outputs: every kind (and the whole rack) renders its table of settings from
// ReferenceRender.cpp and must match the recorded output sample by sample within 1e-6 of full
// scale, the bound a change meant to keep the sound may move it by (a reordered sum, a vector
// kernel). A failure names the case, the channel and the frame of the largest difference.
//
// After a change that is meant to alter the sound, regenerate the data with
//     build/tools/reference-output/regenerate_reference_outputs tests/reference/data
// and say in the commit why the sound changed.

#include "tests/reference/ReferenceRender.h"

#include <gtest/gtest.h>

namespace qb::test::reference
{
namespace
{
// 1e-6 of full scale against today's output, less the half grid step (2^-23) by which the
// recording may already stand off it (see ReferenceData.cpp).
constexpr double kTolerance = 1.0e-6 - 0.5 / 4194304.0;

juce::File dataFolder()
{
    return juce::File (QB_REFERENCE_DATA_DIR);
}

class ReferenceOutput : public ::testing::TestWithParam<std::string>
{
};

TEST_P (ReferenceOutput, EveryCaseMatchesItsRecordingSampleBySample)
{
    const auto& subject = GetParam();
    const auto recording = readRecording (recordingFile (dataFolder(), subject));
    ASSERT_TRUE (recording.has_value()) << "no readable recording for " << subject;

    const auto cases = casesFor (subject);
    ASSERT_FALSE (cases.empty());
    EXPECT_EQ (recording->entries.size(), cases.size()) << "the case table and the recording differ";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (subject + "/" + c.name);
        const auto* expected = recording->find (c.name);
        ASSERT_NE (expected, nullptr) << "case not recorded";

        Render actual;
        const auto result = render (subject, c, actual);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

        const auto d = compare (*expected, actual);
        EXPECT_LE (d.largest, kTolerance)
            << "channel " << d.channel << ", frame " << d.frame << ": expected "
            << (d.largest < 1.0e30 ? expected->channel (d.channel)[d.frame] : 0.0f) << ", got "
            << (d.largest < 1.0e30 ? actual.channel (d.channel)[d.frame] : 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P (Subjects, ReferenceOutput, ::testing::ValuesIn (subjects()),
                          [] (const ::testing::TestParamInfo<std::string>& test) { return test.param; });

TEST (ReferenceData, ARecordingRoundTripsOnItsGridAndATruncatedOneIsRefused)
{
    Recording r;
    Render render;
    render.channels = 2;
    render.frames = 4;
    render.samples = {0.5f,
                      -0.25f,
                      1.0e-30f,
                      0.123456789f,
                      3.0f,
                      -300.0f,
                      std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()};
    r.entries.push_back ({"case", render});

    const auto file = juce::File::createTempFile (".ref");
    ASSERT_TRUE (writeRecording (file, r));
    const auto back = readRecording (file);
    ASSERT_TRUE (back.has_value());
    const auto* read = back->find ("case");
    ASSERT_NE (read, nullptr);
    ASSERT_EQ (read->samples.size(), render.samples.size());
    for (size_t i = 0; i < 6; ++i) // on the grid: within half a step of 2^-22
        EXPECT_NEAR (read->samples[i], render.samples[i], 1.2e-7) << i;
    EXPECT_EQ (read->samples[5], -300.0f); // off the grid: kept exactly
    EXPECT_EQ (read->samples[6], std::numeric_limits<float>::infinity());
    EXPECT_TRUE (std::isnan (read->samples[7]));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    bytes.setSize (bytes.getSize() / 2);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    EXPECT_FALSE (readRecording (file).has_value());
    file.deleteFile();
}

TEST (ReferenceData, CompareFindsTheLargestDifferenceAndTreatsNaNAsInfinite)
{
    Render a, b;
    a.channels = b.channels = 1;
    a.frames = b.frames = 3;
    a.samples = {0.0f, 1.0f, 2.0f};
    b.samples = {0.0f, 1.5f, 2.25f};
    const auto d = compare (a, b);
    EXPECT_DOUBLE_EQ (d.largest, 0.5);
    EXPECT_EQ (d.frame, 1);

    b.samples[2] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE (std::isinf (compare (a, b).largest));
    b.frames = 2;
    EXPECT_TRUE (std::isinf (compare (a, b).largest));
}
} // namespace
} // namespace qb::test::reference
