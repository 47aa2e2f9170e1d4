// The Limit editor as the rack shows it, on a real rack window put on the desktop (a virtual
// display), driven by a mouse whose events JUCE dispatches itself (PeerMouse): a right press on
// any control solos the delta and changes nothing the host could see, while a left press still
// edits. Values and gestures are read from the rack's own host parameters.

#include "modules/limit/QuillbrookLimitAudioProcessor.h"
#include "modules/limit/ui/LimitEditor.h"
#include "tests/foundation/ui/PeerMouse.h"
#include "tests/rack/editor/ModuleInRackFixture.h"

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
