// The band dots: their opacity rule, coverage within a band (the larger wins) and between bands
// (integer source-over), what a pass erases and leaves, and the touched list at a large scale.

#include "modules/image/ui/StereoFieldDots.h"
#include "tests/foundation/ui/PaintProbe.h"

#include <gtest/gtest.h>

#include <cmath>

using qb::image::ui::FieldBand;
using qb::image::ui::FieldGeometry;
using qb::image::ui::StereoFieldDots;

namespace
{
const juce::Colour kAccent{0xFF22D3EE};

/** The pixel the dots' source-over gives over `dst` for one band at integer alpha `a`. */
juce::PixelARGB over (juce::PixelARGB dst, int a)
{
    const auto src = [a] (int channel) { return (a * channel + 127) / 255; };
    const auto mix = [a] (int s, int d) { return (juce::uint8) std::min (255, s + d * (256 - a) / 256); };
    juce::PixelARGB p;
    p.setARGB (mix (a, dst.getAlpha()), mix (src (kAccent.getRed()), dst.getRed()),
               mix (src (kAccent.getGreen()), dst.getGreen()), mix (src (kAccent.getBlue()), dst.getBlue()));
    return p;
}

juce::PixelARGB pixelAt (const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    return *reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
}

struct DotsFixture : ::testing::Test
{
    StereoFieldDots dots;
    StereoFieldDots::Jitter jitter = StereoFieldDots::makeJitter();
    StereoFieldDots::Bands bands{};
    FieldGeometry geometry = FieldGeometry::of ({0.0f, 0.0f, 448.0f, 194.0f});

    juce::Image pass (float s, float peak = 1.0f, float brightness = 1.0f)
    {
        return qb::test::paintInto ((int) std::ceil (448.0f * s), (int) std::ceil (194.0f * s),
                                    [&] (juce::Graphics& g)
                                    {
                                        g.addTransform (juce::AffineTransform::scale (s));
                                        dots.draw (g, geometry, s, peak, brightness, bands, 20000.0f, jitter,
                                                   kAccent);
                                    });
    }

    /** One audible band at `hz`: balance from the two levels, the given correlation. */
    void setBand (int index, float hz, float left, float right, float correlation = 1.0f)
    {
        bands[(size_t) index] = {hz, left * left + right * right, left, right, correlation};
    }
};
} // namespace

TEST (StereoFieldDotOpacity, FollowsTheLevelBelowTheLoudestBand)
{
    EXPECT_FLOAT_EQ (StereoFieldDots::bandAlpha (4.0f, 4.0f, 0.8f), 0.8f);
    EXPECT_NEAR (StereoFieldDots::bandAlpha (0.04f, 4.0f, 1.0f), std::pow (0.5f, 1.2f), 1.0e-5f); // −20 dB
    EXPECT_NEAR (StereoFieldDots::bandAlpha (0.04f, 4.0f, 1.0f), 0.435f, 0.001f);
    EXPECT_EQ (StereoFieldDots::bandAlpha (4.0e-4f, 4.0f, 1.0f), 0.0f); // −40 dB
    EXPECT_EQ (StereoFieldDots::bandAlpha (0.0f, 4.0f, 1.0f), 0.0f);
}

TEST_F (DotsFixture, ABandWithoutLevelOnEitherSideDrawsNothing)
{
    bands[10] = {500.0f, 1.0f, 0.0f, 0.0f, 1.0f}; // energy, but no left or right level
    const auto image = pass (1.0f);
    EXPECT_TRUE (dots.dirtyArea().isEmpty());
    EXPECT_TRUE (qb::test::isBlank (image));
    EXPECT_TRUE (qb::test::isBlank (dots.image()));
}

TEST_F (DotsFixture, OverlappingDotsOfOneBandTakeTheLargerCoverage)
{
    for (const auto order : {0, 1})
    {
        dots.beginPass (8, 8, 1.0f);
        // Column cover 0.47 and 0.784 of the same pixel, full rows: 120 and 200.
        const float firstX = order == 0 ? 0.53f : 0.216f;
        const float secondX = order == 0 ? 0.216f : 0.53f;
        dots.addDot ({firstX, 0.0f}, 2.4f);
        dots.addDot ({secondX, 0.0f}, 2.4f);
        dots.compositeBand (kAccent, 1.0f);
        dots.endPass();
        EXPECT_EQ (pixelAt (dots.image(), 0, 0).getAlpha(), 200) << order;
    }
}

TEST_F (DotsFixture, BandsCompoundByIntegerSourceOver)
{
    dots.beginPass (8, 8, 1.0f);
    dots.addDot ({1.0f, 1.0f}, 2.4f); // covers pixel (2, 2) fully
    dots.compositeBand (kAccent, 0.6f);
    dots.addDot ({1.5f, 1.5f}, 2.4f);
    dots.compositeBand (kAccent, 0.7f);
    dots.endPass();

    juce::PixelARGB empty;
    empty.setARGB (0, 0, 0, 0);
    const auto first = over (empty, (int) (255 * 0.6f + 0.5f));
    const auto expected = over (first, (int) (255 * 0.7f + 0.5f));
    EXPECT_EQ (pixelAt (dots.image(), 2, 2).getNativeARGB(), expected.getNativeARGB());
    EXPECT_EQ (dots.dirtyArea(), juce::Rectangle<int>::leftTopRightBottom (1, 1, 4, 4));
}

TEST_F (DotsFixture, APassErasesWhatThePreviousOneWrote)
{
    setBand (20, 1000.0f, 0.5f, 0.3f, 0.2f);
    pass (2.0f);
    const auto first = dots.dirtyArea();
    ASSERT_FALSE (first.isEmpty());
    EXPECT_FALSE (qb::test::isBlank (dots.image()));

    bands = {}; // nothing drawable
    const auto image = pass (2.0f);
    EXPECT_TRUE (dots.dirtyArea().isEmpty());
    EXPECT_TRUE (qb::test::isBlank (dots.image()));
    EXPECT_TRUE (qb::test::isBlank (image));
}

TEST_F (DotsFixture, DotsStayInsideTheImageAtThePlotsCorners)
{
    setBand (0, 35.0f, 1.0f, 0.0f, -1.0f); // fully left, anti-phase spread: reaches the edge
    setBand (39, 20000.0f, 0.0f, 1.0f, -1.0f);
    pass (1.0f);
    const auto size = StereoFieldDots::pixelSizeFor ({404.0f, 168.0f}, 1.0f);
    EXPECT_EQ (dots.image().getBounds(), juce::Rectangle<int> (0, 0, size.x, size.y));
    EXPECT_TRUE (dots.image().getBounds().contains (dots.dirtyArea()));
    EXPECT_GT (dots.dirtyArea().getWidth(), 300); // both edges
}

TEST_F (DotsFixture, AtScaleFiveABandsPixelsAllFitTheTouchedList)
{
    for (int i = 0; i < 40; i += 3)
        setBand (i, 40.0f * std::pow (1.17f, (float) i), 0.6f, 0.4f, -0.5f);
    pass (5.0f);
    EXPECT_GE (dots.touchedCapacity(), (size_t) (40 * 13 * 13)); // 40 · (⌈2.4 · 5⌉ + 1)²
    EXPECT_EQ (dots.image().getWidth(), StereoFieldDots::pixelSizeFor ({404.0f, 168.0f}, 5.0f).x);

    // A new scale makes a new image: nothing left to erase from the old one.
    pass (2.0f);
    EXPECT_EQ (dots.image().getWidth(), StereoFieldDots::pixelSizeFor ({404.0f, 168.0f}, 2.0f).x);
    EXPECT_FALSE (dots.dirtyArea().isEmpty());
}
