// The EQ's own editor inside the rack window, on a real rack (a new rack focuses its EQ): it is
// the embedded editor, edits the EQ, its card follows the band selected in it, takes the rack's
// theme, writes the band-control choice to rack.xml through the shared value, ends a held
// audition when the rack focuses another module, and never writes eq.xml. HOME points at a
// temporary folder; ticks are called directly.

#include "foundation/ui/BrandFolder.h"
#include "modules/eq/QuillbrookEqAudioProcessor.h"
#include "modules/eq/ui/QuillbrookEqEditor.h"
#include "rack/editor/RackEditorBody.h"
#include "rack/editor/RackEditorCell.h"
#include "rack/editor/RackPrefs.h"
#include "rack/editor/RackV3Editor.h"
#include "rack/engine/RackV3Processor.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
using qb::rack::schema::Identity;
using qb::rack::schema::ModuleType;

TEST (EqInRack, TheEqEditorEditsInTheRackStoresItsDockChoiceInRackXmlAndNeverWritesEqXml)
{
    qb::test::TemporaryHome home;
    ASSERT_TRUE (home.ok());
    const auto eqXml = qb::ui::brandFolder().getChildFile ("eq.xml");
    ASSERT_TRUE (qb::ui::brandFolder().createDirectory());
    ASSERT_TRUE (eqXml.replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"metersVisible\" "
                                        "val=\"0\"/></PROPERTIES>\n"));
    const auto eqXmlBefore = eqXml.loadFileAsString();
    const auto eqXmlTime = eqXml.getLastModificationTime();

    qb::rack::RackV3Processor rack;
    rack.prepareToPlay (48000.0, 512);
    const Identity eqId{ModuleType::Eq, 1};
    ASSERT_TRUE (rack.focusModule (eqId));
    juce::int64 now = juce::Time::currentTimeMillis() + 10'000'000;
    {
        qb::rack::ui::RackV3Editor window (rack);
        window.clock = [&now] { return now; };
        window.showing = [] { return true; };
        const auto tick = [&]
        {
            now += 33;
            window.timerCallback();
        };
        // The host gives the window its size once it has opened (a size given while it opens is
        // kept out of the rack: RackArea).
        tick();
        now += qb::rack::ui::RackV3Editor::kOpeningMs;
        tick();
        window.setSize (1320, 988);
        window.setVisible (true);
        tick();

        auto* eq = dynamic_cast<qb::ui::QuillbrookEqEditor*> (window.body().editorFor (eqId));
        ASSERT_NE (eq, nullptr) << "the rack embeds the EQ's own editor";
        EXPECT_TRUE (eq->isVisible());
        EXPECT_TRUE (eq->areViewsActive());
        EXPECT_TRUE (eq->getAnalyzerView().holdsCapture());
        EXPECT_FALSE (eq->getMeterPanel().isVisible()) << "the stored meters choice is read";
        EXPECT_GE (eq->getWidth(), 800);

        // A click on empty plot space makes a band through the rack's parameters.
        auto& curve = eq->getCurveView();
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        const juce::Point<float> at (300.0f, 150.0f);
        curve.mouseDown (qb::test::mouseEventOn (curve, left, 1, false, at));
        curve.mouseUp (qb::test::mouseEventOn (curve, left, 1, false, at));
        const int band = curve.getSelectedBand();
        ASSERT_GE (band, 0);
        curve.tick();
        EXPECT_TRUE (curve.isNodeActive (band));

        // The EQ's card follows the band selected in its editor within one rack tick.
        const auto eqCard = [&]() -> const qb::rack::ui::RackV3Editor::Impl::Cell&
        {
            for (auto& cell : window.body().cells)
                if (cell->identity == eqId)
                    return *cell;
            throw std::runtime_error ("no EQ card");
        };
        // The knob sets a band's gain, or its Q for a type without gain.
        const auto expectCardOn = [&] (int selected, const char* knobPart, const char* knobCaption)
        {
            SCOPED_TRACE ("band " + juce::String (selected));
            ASSERT_EQ (eq->selectedBand(), selected);
            tick();
            EXPECT_EQ (eqCard().binding.knobId, qb::plugin::bandParamId (selected, knobPart));
            EXPECT_EQ (eqCard().binding.chipId, qb::plugin::bandParamId (selected, "freq"));
            EXPECT_EQ (eqCard().knobCaption.getText(), knobCaption);
            EXPECT_EQ (eqCard().chipCaption.getText(), "Freq");
        };
        ASSERT_EQ (band, 0);
        expectCardOn (0, "q", "Q");                    // near the plot's low end a new band is a high pass
        for (const float x : {450.0f, 600.0f, 750.0f}) // three more bands; the newest is selected
        {
            const juce::Point<float> p (x, 150.0f);
            curve.mouseDown (qb::test::mouseEventOn (curve, left, 1, false, p));
            curve.mouseUp (qb::test::mouseEventOn (curve, left, 1, false, p));
        }
        expectCardOn (3, "gain", "Gain"); // a bell
        curve.tick();
        const auto first = curve.getNodePosition (0);
        curve.mouseDown (qb::test::mouseEventOn (curve, left, 1, false, first));
        curve.mouseUp (qb::test::mouseEventOn (curve, left, 1, false, first));
        expectCardOn (0, "q", "Q");
        curve.escapeLatch(); // clears the selection: the card goes back to Out Gain
        tick();
        EXPECT_EQ (eqCard().binding.knobId, "out_gain");
        curve.mouseDown (qb::test::mouseEventOn (curve, left, 1, false, first));
        curve.mouseUp (qb::test::mouseEventOn (curve, left, 1, false, first));

        // The band-controls button writes the rack's shared value, which the rack stores.
        eq->getAnalyzerView().getPopover().bandControlsButton.triggerClick();
        qb::test::pumpMessages (40);
        tick();
        EXPECT_TRUE (eq->isDocked());
        EXPECT_TRUE (eq->isDockShown());
        EXPECT_TRUE (qb::rack::ui::RackPrefs (qb::ui::brandFolder()).eqBandControlsDocked());
        EXPECT_EQ (eq->getBandDock().getShownBand(), band);

        // The rack's theme reaches the EQ editor.
        window.body().settingsMenuCallback() (5); // Neutral
        EXPECT_EQ (eq->getTheme(), qb::ui::Theme::forId (qb::ui::ThemeId::neutral, false));

        // A held audition ends when the rack shows another module (the mouse-up never comes).
        curve.tick();
        const auto node = curve.getNodePosition (band);
        curve.mouseDown (
            qb::test::mouseEventOn (curve, juce::ModifierKeys::rightButtonModifier, 1, false, node));
        auto* processor = dynamic_cast<qb::plugin::QuillbrookEqAudioProcessor*> (eq->getAudioProcessor());
        ASSERT_NE (processor, nullptr);
        EXPECT_EQ (processor->auditionBand(), band);
        ASSERT_TRUE (rack.focusModule (rack.liveOrder().front() == eqId ? rack.liveOrder().back()
                                                                        : rack.liveOrder().front()));
        tick();
        EXPECT_FALSE (eq->isVisible());
        EXPECT_FALSE (eq->areViewsActive());
        EXPECT_EQ (processor->auditionBand(), -1);
        EXPECT_FALSE (eq->getAnalyzerView().holdsCapture());
    }
    rack.releaseResources();

    EXPECT_EQ (eqXml.loadFileAsString(), eqXmlBefore);
    EXPECT_EQ (eqXml.getLastModificationTime(), eqXmlTime);
}
} // namespace
