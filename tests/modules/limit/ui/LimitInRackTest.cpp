// The Limit editor as the rack shows it, on a real rack window put on the desktop (a virtual
// display), driven by a mouse whose events JUCE dispatches itself (PeerMouse): a right press on
// any control solos the delta and changes nothing the host could see, while a left press still
// edits; the In column's meter and trim each read against the marks of their own scale while a
// signal plays through the rack. Values and gestures are read from the rack's own host parameters.

#include "modules/limit/QuillbrookLimitAudioProcessor.h"
#include "modules/limit/ui/ColumnGeometry.h"
#include "modules/limit/ui/LimitEditor.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/foundation/ui/PeerMouse.h"
#include "tests/rack/editor/ModuleInRackFixture.h"
#include "tests/support/Signals.h"

#include <algorithm>
#include <cmath>
#include <functional>

using namespace qb::limit::ui;

namespace
{
constexpr auto kLeft = juce::ModifierKeys::leftButtonModifier;
constexpr auto kRight = juce::ModifierKeys::rightButtonModifier;

const char* const kLimitIds[] = {"in_gain",      "threshold",   "out_ceiling", "link", "release",
                                 "auto_release", "stereo_link", "style",       "hq"};

class LimitInRack : public qb::test::ModuleInRackTest<LimitEditor, qb::rack::schema::ModuleType::Limit>
{
protected:
    void SetUp() override
    {
        ModuleInRackTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        limit = moduleEditor;
        // Off the factory defaults, so a reset would show as a change.
        for (const auto& [parameterId, value] :
             {std::pair{"release", 250.0f}, {"stereo_link", 60.0f}, {"in_gain", 3.0f}})
        {
            auto& p = hostParameter (id, parameterId);
            p.setValueNotifyingHost (p.convertTo0to1 (value));
        }
    }

    qb::limit::QuillbrookLimitAudioProcessor& limitProcessor()
    {
        return dynamic_cast<qb::limit::QuillbrookLimitAudioProcessor&> (limit->processor);
    }

    /** Every Limit value the host sees, and which A/B side is live. */
    std::vector<float> hostState()
    {
        std::vector<float> values;
        for (const auto* parameterId : kLimitIds)
            values.push_back (hostParameter (id, parameterId).getValue());
        values.push_back (limitProcessor().abActiveIsA() ? 1.0f : 0.0f);
        return values;
    }

    LimitEditor* limit = nullptr;
};
} // namespace

TEST_F (LimitInRack, ARightPressOnAnyControlSolosTheDeltaAndChangesNothing)
{
    auto& e = *limit;
    auto& cluster = e.controlCluster();
    struct Case
    {
        const char* label;
        std::function<juce::Component&()> target;
        std::function<void (qb::test::PeerMouse&, juce::Component&)>
            act; // presses and holds the right button
    };
    const auto drag = [] (qb::test::PeerMouse& mouse, juce::Component& c)
    {
        const auto centre = c.getLocalBounds().toFloat().getCentre();
        mouse.press (c, kRight, centre);
        mouse.dragTo (c, centre.translated (-20.0f, -60.0f));
    };
    const auto pressAtLeftEnd = [] (qb::test::PeerMouse& mouse, juce::Component& c)
    { mouse.press (c, kRight, juce::Point<float> (4.0f, (float) c.getHeight() / 2.0f)); };
    const auto doubleClick = [] (qb::test::PeerMouse& mouse, juce::Component& c)
    {
        mouse.click (c, kRight);
        mouse.press (c, kRight); // held: the second press of a double-click
    };
    const auto press = [] (qb::test::PeerMouse& mouse, juce::Component& c) { mouse.press (c, kRight); };
    const auto clickThenPress = [] (qb::test::PeerMouse& mouse, juce::Component& c)
    {
        mouse.click (c, kRight);
        mouse.pause();
        mouse.press (c, kRight); // the copy button's confirming second click
    };
    const Case cases[] = {
        {"Release knob, dragged", [&]() -> juce::Component& { return cluster.releaseKnob(); }, drag},
        {"Release knob, double-clicked", [&]() -> juce::Component& { return cluster.releaseKnob(); },
         doubleClick},
        {"Stereo Link slider, at its left end and dragged",
         [&]() -> juce::Component& { return cluster.stereoLinkSlider(); },
         [&] (qb::test::PeerMouse& mouse, juce::Component& c)
         {
             pressAtLeftEnd (mouse, c);
             mouse.dragTo (c, {10.0f, (float) c.getHeight() / 2.0f});
         }},
        {"Stereo Link slider, double-clicked",
         [&]() -> juce::Component& { return cluster.stereoLinkSlider(); }, doubleClick},
        {"Auto pill", [&]() -> juce::Component& { return cluster.autoButton(); }, press},
        {"Style box", [&]() -> juce::Component& { return cluster.styleBox(); }, press},
        {"Link pill", [&]() -> juce::Component& { return e.linkButton(); }, press},
        {"HQ box", [&]() -> juce::Component& { return e.hqBox(); }, press},
        {"A/B flip", [&]() -> juce::Component& { return e.abCompareStrip().getFlipButton(); }, press},
        {"A/B copy, clicked twice", [&]() -> juce::Component& { return e.abCompareStrip().getCopyButton(); },
         clickThenPress},
        {"In fader, dragged", [&]() -> juce::Component& { return e.inputColumn(); }, drag},
        {"Out fader, double-clicked", [&]() -> juce::Component& { return e.outputColumn(); }, doubleClick},
        {"gain-reduction meter", [&]() -> juce::Component& { return e.grMeter(); }, press},
    };

    qb::test::HostLog host (*processor);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto before = hostState();
        host.clear();
        {
            qb::test::PeerMouse mouse (*editor);
            auto& target = c.target();
            c.act (mouse, target);
            EXPECT_TRUE (limitProcessor().deltaSolo.load()) << "held";
            EXPECT_TRUE (e.isDeltaHeld());
            mouse.release();
            EXPECT_FALSE (limitProcessor().deltaSolo.load()) << "released";
        }
        EXPECT_EQ (hostState(), before);
        EXPECT_TRUE (host.writes.empty()) << host.writes.size() << " writes";
        EXPECT_TRUE (host.gestures.empty()) << host.gestures.size() << " gestures";
        EXPECT_FALSE (cluster.styleBox().isPopupActive());
        EXPECT_FALSE (e.hqBox().isPopupActive());
        EXPECT_FALSE (e.abCompareStrip().isArmed());
    }
}

TEST_F (LimitInRack, ALeftPressStillEditsWithoutSoloing)
{
    auto& e = *limit;
    auto& release = hostParameter (id, "release");
    auto& autoRelease = hostParameter (id, "auto_release");
    const auto releaseBefore = release.getValue();
    const auto autoBefore = autoRelease.getValue();
    qb::test::HostLog host (*processor);
    {
        qb::test::PeerMouse mouse (*editor);
        auto& knob = e.controlCluster().releaseKnob();
        const auto centre = knob.getLocalBounds().toFloat().getCentre();
        mouse.press (knob, kLeft, centre);
        mouse.dragTo (knob, centre.translated (0.0f, -60.0f));
        EXPECT_FALSE (limitProcessor().deltaSolo.load());
        mouse.release();
        mouse.pause();
        mouse.click (e.controlCluster().autoButton(), kLeft);
    }
    EXPECT_GT (release.getValue(), releaseBefore);
    EXPECT_NE (autoRelease.getValue(), autoBefore);
    EXPECT_EQ (host.gesturesOf (release), "[]");
    EXPECT_EQ (host.gesturesOf (autoRelease), "[]");
}

TEST_F (LimitInRack, TheInputMeterAndTheTrimEachReadAgainstTheirOwnScale)
{
    // Only the Limit processes: what reaches it is the rack's input, at a level the test knows.
    for (const auto& module : processor->liveOrder())
        setPower (module, module == id);
    auto& trim = hostParameter (id, "in_gain");
    trim.setValueNotifyingHost (trim.convertTo0to1 (0.0f));
    processor->prepareToPlay (48000.0, 512);
    tick();
    // Preparing may have given the rack new module instances, and the window a new editor.
    auto* shown = dynamic_cast<LimitEditor*> (body().editorFor (id));
    ASSERT_NE (shown, nullptr);
    ASSERT_TRUE (shown->isShowing());
    auto& in = shown->inputColumn();
    auto& clock = shown->refreshClock();
    double now = 100000.0;
    clock.setTimeSource ([&now] { return now; });
    const auto play = [&] (float amplitude)
    {
        const auto tone = qb::test::sine (750.0, 48000.0, 512 * 3 * 45, amplitude);
        juce::AudioBuffer<float> buffer (processor->getTotalNumInputChannels(), 512);
        juce::MidiBuffer midi;
        for (size_t pos = 0, block = 0; pos + 512 <= tone.size(); pos += 512, ++block)
        {
            buffer.clear();
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, tone.data() + pos, 512);
            processor->processBlock (buffer, midi);
            if (block % 3 == 2) // about 1/30 s
            {
                now += 1000.0 / 30.0;
                clock.tick();
            }
        }
    };

    using namespace qb::limit::ui;
    const auto track = column::track();
    const auto& theme = shown->theme();
    // Marks on the meter's side (right of the track) and on the thumb's side (left of it, clear of
    // the thumb's 32 px).
    const auto meterTickAt = [&] (const juce::Image& image, int y) {
        return qb::test::countInked (image, {track.getRight() + 5, y - 3, 2, 7}) > 0;
    };
    const auto meterLabelAt = [&] (const juce::Image& image, int y)
    {
        return qb::test::countInked (
                   image, {track.getRight() + 8, y - 4, column::kWidth - track.getRight() - 8, 8}, 60) > 0;
    };
    const auto trimTickAt = [&] (const juce::Image& image, int y) {
        return qb::test::countInked (image, {track.getX() - 7, y - 3, 2, 7}) > 0;
    };
    /** The top of the meter's fill: up the track from its bottom (past the thumb's rows) to the
        last row that is not the empty track. A peak line held above it is not part of it. */
    const auto fillTop = [&] (const juce::Image& image)
    {
        const auto thumbY = column::yForDb (in.currentValue(), column::kTrimScale);
        int top = track.getBottom() - 2;
        for (int y = top - 1; y > track.getY(); --y)
        {
            if (std::abs (y - thumbY) <= 8)
                continue;
            if (qb::test::colourDistance (image.getPixelAt (track.getX() + 4, y), theme.backgroundRaised) <
                20)
                break;
            top = y;
        }
        return top;
    };

    for (const auto levelDb : {-6.0f, -12.0f, -18.0f, -24.0f})
    {
        SCOPED_TRACE (juce::String (levelDb) + " dBFS in, trim 0 dB");
        play ((float) qb::test::dbToGain (levelDb));
        ASSERT_NEAR (in.smoothedLevelDb(), levelDb, 0.2f);
        const auto image = qb::test::paintComponent (in);
        const auto top = fillTop (image);
        EXPECT_NEAR (top, column::yForDb (levelDb, column::kLevelScale), 2) << "the fill reads the level";
        // Beside the fill's top is a mark of the meter's own dBFS scale, labelled; the trim's
        // marks, on the thumb's side, lie elsewhere.
        EXPECT_TRUE (meterTickAt (image, top)) << "no meter mark at the fill's top, y " << top;
        EXPECT_TRUE (meterLabelAt (image, top)) << "no meter label at the fill's top, y " << top;
        EXPECT_FALSE (trimTickAt (image, top)) << "the fill's top reads against a trim mark, y " << top;
    }

    // The trim reads against its own marks: at +6 dB the thumb's line sits on the "+6" trim mark.
    trim.setValueNotifyingHost (trim.convertTo0to1 (6.0f));
    play ((float) qb::test::dbToGain (-18.0f));
    const auto image = qb::test::paintComponent (in);
    const auto thumbY = column::yForDb (6.0f, column::kTrimScale);
    // The thumb's accent line (1.6 px, anti-aliased) crosses the track there.
    const auto line = image.getPixelAt (track.getCentreX(), thumbY);
    EXPECT_LT (qb::test::colourDistance (line, theme.accent), qb::test::colourDistance (line, theme.panel));
    EXPECT_TRUE (trimTickAt (image, thumbY));
}
