// The De-Ess waveform view: columns over four seconds at the view's width, the reduction overlay's
// strength, silence and the processing-display rule, repaints only when something visible moved,
// and a scrolled picture that matches one drawn afresh.

#include "modules/deess/ui/WaveformView.h"
#include "foundation/ui/InterfaceIds.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/modules/deess/ui/DeEssUiFixture.h"

using deess::ui::WaveformView;
namespace waveform = deess::ui::waveform;

namespace
{
struct WaveformFixture : qb::test::DeEssUiFixture
{
    qb::ui::RefreshClock clock;
    juce::Component parent; // carries the processing-display property
    std::unique_ptr<WaveformView> view;

    void SetUp() override
    {
        DeEssUiFixture::SetUp();
        view = std::make_unique<WaveformView> (*proc, theme, clock);
        parent.setBounds (0, 0, 700, 300);
        parent.setVisible (true);
        parent.addAndMakeVisible (*view);
        view->setBounds (4, 32, 400, 246);
    }

    void TearDown() override { view.reset(); }

    /** Samples one column covers at the processor's rate. */
    double samplesPerColumn() const { return view->columns().columnLength() * rate; }
};
} // namespace

TEST_F (WaveformFixture, ColumnsFollowTheWidthAndAlwaysSpanFourSeconds)
{
    EXPECT_EQ (view->columns().size(), 400);
    EXPECT_NEAR (samplesPerColumn(), 480.0, 1e-9);

    struct Row
    {
        int width, columns;
    } rows[] = {{60, 100}, {100, 100}, {644, 644}, {2000, 2000}, {3000, 2000}};
    for (const auto& r : rows)
    {
        view->setSize (r.width, 246);
        EXPECT_EQ (view->columns().size(), r.columns) << r.width;
        EXPECT_NEAR (view->columns().columnLength() * r.columns, 4.0, 1e-12) << r.width;
    }

    prepare (44100.0);
    view->setSize (400, 246);
    EXPECT_NEAR (samplesPerColumn(), 441.0, 1e-9);
}

TEST_F (WaveformFixture, EachColumnHoldsItsSamplesPeakAndLargestReductionAndWideningKeepsTheNewestAtTheRight)
{
    set ("threshold_db", -60.0f);
    feed (0.0f, 1.0);
    auto loud = qb::test::noise ((int) (0.25 * rate), 5, 0.5f);
    run (loud);
    feed (0.0f, 0.1);
    tick (clock);

    const auto& columns = view->columns();
    auto loudest = 0.0f;
    auto reduced = 0.0f;
    for (int i = 0; i < columns.size(); ++i)
    {
        loudest = std::max (loudest, columns[i].peak);
        reduced = std::max (reduced, columns[i].reductionDb);
    }
    EXPECT_NEAR (loudest, 0.5f, 0.01f); // the mono input's peak (both channels carry the noise)
    EXPECT_GT (reduced, 1.0f);

    // The loud quarter second ended 0.1 s ago: about 10 columns from the right edge at 10 ms each.
    std::vector<float> before;
    for (int i = 0; i < columns.size(); ++i)
        before.push_back (columns[i].peak);
    EXPECT_LT (columns[columns.size() - 5].peak, waveform::kSilentPeak);
    EXPECT_GT (columns[columns.size() - 15].peak, 0.3f);

    view->setSize (800, 246);
    ASSERT_EQ (columns.size(), 800);
    for (int i = 0; i < 400; ++i)
    {
        EXPECT_EQ (columns[i].peak, 0.0f);
        EXPECT_EQ (columns[400 + i].peak, before[(size_t) i]);
    }
}

TEST (WaveformOverlay, GrowsFromAFifthOfADecibelToFullStrengthAtEight)
{
    struct Row
    {
        float reductionDb, alpha;
    } rows[] = {{0.0f, 0.0f}, {0.1f, 0.0f}, {0.15f, 0.0f}, {4.075f, 0.475f}, {8.0f, 0.95f}, {20.0f, 0.95f}};
    for (const auto& r : rows)
        EXPECT_NEAR (waveform::overlayAlpha (r.reductionDb), r.alpha, 1e-6f) << r.reductionDb;
    EXPECT_EQ (waveform::overlayAlpha (std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST_F (WaveformFixture, FourSecondsOfSilenceShowNoSignalAndAnOffDisplayIsClearedWithoutText)
{
    EXPECT_TRUE (view->showsNoSignal()); // nothing arrived yet
    feed (0.5f, 0.5);
    tick (clock);
    EXPECT_FALSE (view->showsNoSignal());

    for (int i = 0; i < 3 * 30; ++i)
    {
        feed (0.0f, 1.0 / 30.0);
        tick (clock);
    }
    EXPECT_FALSE (view->showsNoSignal()); // the loud half second is still in view
    for (int i = 0; i < 2 * 30; ++i)
    {
        feed (0.0f, 1.0 / 30.0);
        tick (clock);
    }
    EXPECT_TRUE (view->showsNoSignal());
    const auto silent = qb::test::paintComponent (*view);
    // "No signal" is centred in the top half, over the half-amplitude line (row 61): rows above it.
    const auto textArea = juce::Rectangle<int> (150, 52, 100, 8);
    EXPECT_GT (qb::test::countMarked (silent, textArea, theme.backgroundRaised, 40), 10);

    feed (0.5f, 0.5);
    tick (clock);
    parent.getProperties().set (qb::ui::processingDisplayProperty, false);
    feed (0.5f, 0.2);
    tick (clock);
    EXPECT_TRUE (view->columns().isBlank());
    EXPECT_EQ (proc->waveformFifo.numReady(), 0); // still drained
    EXPECT_FALSE (view->showsNoSignal());
    const auto off = qb::test::paintComponent (*view);
    EXPECT_EQ (qb::test::countMarked (off, textArea, theme.backgroundRaised, 40), 0);
}

TEST_F (WaveformFixture, TicksRepaintOnlyWhenSomethingVisibleMoved)
{
    auto& repaints = qb::test::recordRepaints (parent);
    tick (clock, 3);
    repaints.clear();
    feed (0.0f, 0.5); // silence scrolling past silence
    tick (clock, 10);
    EXPECT_EQ (repaints.count(), 0);

    feed (0.3f, 0.05);
    tick (clock);
    EXPECT_EQ (repaints.count(), 1);
    EXPECT_EQ (repaints.area(), view->getBounds());

    for (int i = 0; i < 5 * 30; ++i) // until the last loud column has scrolled out
    {
        feed (0.0f, 1.0 / 30.0);
        tick (clock);
    }
    repaints.clear();
    feed (0.0f, 0.2);
    tick (clock, 5);
    EXPECT_EQ (repaints.count(), 0);

    parent.getProperties().set (qb::ui::processingDisplayProperty, false); // the text goes
    tick (clock);
    EXPECT_EQ (repaints.count(), 1);
    tick (clock, 5);
    EXPECT_EQ (repaints.count(), 1);
}

TEST_F (WaveformFixture, AScrolledPictureLooksLikeOneDrawnAfresh)
{
    set ("threshold_db", -50.0f);
    const auto signal = qb::test::sibilantSpeech (3.0, rate);
    const auto slice = (size_t) (rate / 30.0);
    for (size_t start = 0; start + slice <= signal.size(); start += slice)
    {
        run (std::vector<float> (signal.begin() + (long) start, signal.begin() + (long) (start + slice)));
        tick (clock);
        qb::test::paintComponent (*view); // each paint scrolls the picture and draws the newest columns
    }
    const auto scrolled = qb::test::paintComponent (*view);
    view->sendLookAndFeelChange(); // draws everything again
    const auto fresh = qb::test::paintComponent (*view);
    EXPECT_FALSE (qb::test::differ (scrolled, fresh));

    // The envelope is lit where the de-esser acted: some pixel carries the accent.
    auto lit = 0;
    for (int x = 0; x < fresh.getWidth(); ++x)
        lit += qb::test::colourDistance (fresh.getPixelAt (x, fresh.getHeight() / 2 - 2),
                                         theme.backgroundRaised) > 100;
    EXPECT_GT (lit, 5);
}
