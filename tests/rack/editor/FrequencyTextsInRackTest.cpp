// Every frequency a user reads in the rack is written one way (qb::ui::units::hertz: "850 Hz",
// "4.20 kHz", "12.5 kHz"): the text of every frequency parameter of every kind as the rack's host
// parameters give it (which hosts and the cards show), and the module cards' chips, which read
// back what they show. Frequency parameters are found by their texts, so one added later is
// walked too. On a real rack window put on the desktop (a virtual display).

#include "foundation/text/UnitTexts.h"
#include "modules/eq/ParameterIds.h"
#include "modules/eq/ParameterLayout.h"
#include "modules/eq/Snapshot.h"
#include "modules/eq/ui/QuillbrookEqEditor.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/rack/editor/RackWindowFixture.h"
#include "tests/support/TestSettings.h"

#include <algorithm>
#include <utility>

namespace
{
using qb::rack::schema::ModuleType;
using qb::ui::units::hertz;

class FrequencyTextsInRack : public qb::test::RackWindowTest
{
protected:
    void SetUp() override
    {
        RackWindowTest::SetUp();
        if (!qb::test::hasDisplay())
            GTEST_SKIP() << "needs a display";
        open();
        editor->addToDesktop (0);
    }

    static bool hasDigit (const juce::String& text) { return text.containsAnyOf ("0123456789"); }
};
} // namespace

TEST_F (FrequencyTextsInRack, EveryFrequencyParameterReadsAsTheOneFormatterWritesAndTypedBackGivesTheSameText)
{
    int walked = 0;
    for (auto* raw : processor->getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (raw);
        if (p == nullptr)
            continue;
        bool frequency = false;
        for (const float v : {0.0f, 0.5f, 1.0f})
            frequency = frequency || p->getText (v, 0).endsWith ("Hz");
        if (!frequency)
            continue;
        ++walked;
        for (const float v : {0.0f, 0.003f, 0.1f, 0.25f, 0.5f, 0.75f, 0.97f, 1.0f})
        {
            const auto text = p->getText (v, 0);
            if (!hasDigit (text))
                continue; // a word for an end of the range ("Off")
            SCOPED_TRACE ((p->getName (64) + " at " + juce::String (v)).toStdString());
            const auto plain = p->convertFrom0to1 (v);
            EXPECT_EQ (text, hertz (plain));
            const auto back = p->convertFrom0to1 (p->getValueForText (text));
            EXPECT_EQ (hertz (back), text) << "typed back";
        }
    }
    // Each of the 72 places holds every kind's frequencies: the EQ's 24 bands alone give 8 × 24.
    EXPECT_GT (walked, 8 * 24);
}

TEST_F (FrequencyTextsInRack, ACardChipShowsAFrequencyAsTheBandPanelDoesAndReadsItBack)
{
    // The EQ's card follows the selected band: its chip is the band's frequency.
    const auto live = processor->liveOrder();
    const auto found =
        std::find_if (live.begin(), live.end(), [] (const auto& i) { return i.type == ModuleType::Eq; });
    const auto eqId = found != live.end() ? *found : add (ModuleType::Eq);
    const auto setBand = [&] (int band, const char* part, float plain)
    {
        auto& p = hostParameter (eqId, qb::plugin::bandParamId (band, part));
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    };
    // Module kinds whose card chip is a frequency: the EQ (a selected band) and the Image.
    const auto imageId = add (ModuleType::Image);
    for (const auto& [identity, chipId] :
         {std::pair{eqId, qb::plugin::bandParamId (2, qb::plugin::kBandFreqPart)},
          std::pair{imageId, juce::String ("monoHz")}})
        for (const float hz : {120.0f, 1500.0f, 4197.0f, 12345.0f})
        {
            SCOPED_TRACE ((chipId + " at " + juce::String (hz)).toStdString());
            focus (identity);
            if (identity == eqId)
            {
                setBand (2, qb::plugin::kBandTypePart, (float) qb::Bell);
                setBand (2, qb::plugin::kBandActivePart, 1.0f);
                setBand (2, qb::plugin::kBandFreqPart, hz);
                tick();
                auto* eq = dynamic_cast<qb::ui::QuillbrookEqEditor*> (body().editorFor (eqId));
                ASSERT_NE (eq, nullptr);
                auto& curve = eq->getCurveView();
                curve.tick();
                const auto at = curve.getNodePosition (2);
                curve.mouseDown (
                    qb::test::mouseEventOn (curve, juce::ModifierKeys::leftButtonModifier, 1, false, at));
                curve.mouseUp (
                    qb::test::mouseEventOn (curve, juce::ModifierKeys::leftButtonModifier, 1, false, at));
            }
            else
            {
                auto& p = hostParameter (identity, chipId);
                p.setValueNotifyingHost (p.convertTo0to1 (juce::jmin (hz, 500.0f)));
            }
            qb::test::pumpMessages (30); // the chip follows its parameter through the message queue
            tick();
            tick();
            auto& cell = card (identity);
            ASSERT_EQ (cell.binding.chipId, chipId);
            auto& p = hostParameter (identity, chipId);
            const auto shown = cell.chip.getTextFromValue (cell.chip.getValue());
            EXPECT_EQ (shown, hertz (p.convertFrom0to1 (p.getValue())));
            EXPECT_EQ (hertz (cell.chip.getValueFromText (shown)), shown) << "typed back";
        }
}
