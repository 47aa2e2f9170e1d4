// The plain menu field on an EQ band's choice parameters: follows its parameter, writes a pick as
// one complete gesture, and never applies a late pick to a parameter it was not opened for.

#include "modules/eq/ui/PlainMenuField.h"
#include "modules/eq/ui/BandControlRules.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/modules/eq/ui/EqUiFixture.h"

using qb::ui::PlainMenuField;

namespace
{
/** A field whose menu is captured instead of shown. */
class CapturingField final : public PlainMenuField
{
public:
    using PlainMenuField::PlainMenuField;

    void presentMenu (juce::PopupMenu menu, const juce::PopupMenu::Options&,
                      std::function<void (int)> onResult) override
    {
        ++menusShown;
        lastMenu = std::move (menu);
        pick = std::move (onResult);
    }

    int menusShown = 0;
    juce::PopupMenu lastMenu;
    std::function<void (int)> pick;
};

class PlainMenuFieldTest : public qb::eqtest::EqUiTest
{
protected:
    void SetUp() override
    {
        EqUiTest::SetUp();
        field = std::make_unique<CapturingField> (qb::ui::model::kTypeNames);
        field->setBounds (0, 0, 90, 20);
        gestures.clear();
    }

    juce::RangedAudioParameter* typeOf (int b)
    {
        return processor->parameterForControl (qb::plugin::bandParamId (b, "type"));
    }
    void clickField() { field->mouseUp (qb::test::mouseEventOn (*field)); }

    std::unique_ptr<CapturingField> field;
};

TEST_F (PlainMenuFieldTest, ShowsAndFollowsTheBoundChoice)
{
    setBand (0, "type", 3.0f);
    field->bind (typeOf (0), nullptr);
    EXPECT_EQ (field->getSelectedIndex(), 3);

    setBand (0, "type", 5.0f); // automation, on the message thread
    EXPECT_EQ (field->getSelectedIndex(), 5);

    field->bind (nullptr, nullptr);
    EXPECT_EQ (field->getSelectedIndex(), -1);
    EXPECT_FALSE (field->isBound());
}

TEST_F (PlainMenuFieldTest, APickIsOneCompleteGestureAndTheTickedPickChangesNothing)
{
    field->bind (typeOf (0), nullptr);
    clickField();
    ASSERT_EQ (field->menusShown, 1);
    EXPECT_EQ (field->lastMenu.getNumItems(), 8);

    field->pick (1); // "Bell": already chosen
    EXPECT_EQ (gestures.begins, 0);
    field->pick (6); // "Notch"
    EXPECT_EQ (band (0, "type"), 5.0f);
    EXPECT_EQ (gestures.of ("b00_type"), std::make_pair (1, 1));
    field->pick (0); // dismissed
    EXPECT_EQ (band (0, "type"), 5.0f);
}

TEST_F (PlainMenuFieldTest, ALatePickGoesNowhereButToTheParameterTheMenuWasOpenedFor)
{
    field->bind (typeOf (0), nullptr);
    clickField();
    auto pick = field->pick;
    field->bind (typeOf (1), nullptr);
    pick (4);
    EXPECT_EQ (band (0, "type"), 0.0f);
    EXPECT_EQ (band (1, "type"), 0.0f);

    clickField();
    pick = field->pick;
    field.reset(); // the owner is destroyed while its menu is open
    pick (4);
    EXPECT_EQ (band (1, "type"), 0.0f);
    EXPECT_EQ (gestures.begins, 0);
}

TEST_F (PlainMenuFieldTest, DisabledUnboundOrDraggedOutsideOpensNothing)
{
    clickField(); // unbound
    field->bind (typeOf (0), nullptr);
    field->mouseUp (qb::test::mouseEventOn (*field, {}, 1, true, juce::Point{200.0f, 10.0f}));
    field->setEnabled (false);
    clickField();
    EXPECT_EQ (field->menusShown, 0);

    // Disabled text and chevron are drawn at alpha 0.4.
    field->textColour = juce::Colours::white;
    field->arrowColour = juce::Colours::white;
    const auto image = qb::test::paintComponent (*field);
    int strongest = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            strongest = std::max (strongest, (int) image.getPixelAt (x, y).getAlpha());
    EXPECT_GT (strongest, 0);
    EXPECT_LE (strongest, 103);
}

} // namespace
