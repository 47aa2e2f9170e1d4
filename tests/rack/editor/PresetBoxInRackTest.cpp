// The preset boxes of the module editors that have one (Color, Attack) as the rack shows them, on
// a real rack window put on the desktop (a virtual display): a box names the preset whose values
// the module holds, also after the session was stored and recalled (a restart) or a value was
// moved back, and no name once the values differ from every preset; choosing any item from its
// popup, the one shown included, loads it. The popup is driven with its keys (Down, Return) as a
// user can; the values are read from the rack's host parameters.

#include "modules/attack/ui/AttackEditor.h"
#include "modules/color/ui/ColorEditor.h"
#include "tests/foundation/ui/PeerMouse.h"
#include "tests/rack/editor/RackWindowFixture.h"
#include "tests/rack/editor/WindowManagerAtoms.h"
#include "tests/support/TestSettings.h"

namespace
{
using qb::test::kLeft;

class PresetBoxInRackTest : public qb::test::RackWindowTest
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

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        RackWindowTest::TearDown();
    }

    /** Stores the rack's session, closes the window and the rack, and recalls the session into
        a new rack shown in a new window, as a host does across a restart. */
    void restart()
    {
        juce::MemoryBlock session;
        processor->getStateInformation (session);
        editor.reset();
        processor = std::make_unique<RackV3Processor>();
        processor->setStateInformation (session.getData(), (int) session.getSize());
        editor = std::make_unique<RackV3Editor> (*processor);
        editor->clock = [this] { return nowMs; };
        editor->setSize (820, 748);
        editor->setVisible (true);
        tick();
        editor->addToDesktop (0);
    }

    template<typename Editor>
    Editor& shown (Identity identity)
    {
        focus (identity);
        auto* own = dynamic_cast<Editor*> (body().editorFor (identity));
        EXPECT_NE (own, nullptr);
        return *own;
    }

    /** Opens the box's popup with a click and picks the item `id` with the keys: Down from the
        item the popup highlights (the one the box shows), then Return. */
    void choose (juce::ComboBox& box, int id)
    {
        qb::test::PeerMouse mouse (*editor);
        mouse.click (box, kLeft);
        ASSERT_TRUE (
            qb::test::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }))
            << "the popup opens";
        auto* menu = juce::Component::getCurrentlyModalComponent();
        const int from = box.getSelectedId(); // 0: nothing highlighted yet
        for (int i = from; i < id; ++i)
            menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (
            qb::test::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }))
            << "the popup closes";
        qb::test::pumpMessages (20);
        tick();
    }

    float plain (Identity identity, const char* parameterId)
    {
        auto& p = hostParameter (identity, parameterId);
        return p.convertFrom0to1 (p.getValue());
    }

    void setPlain (Identity identity, const char* parameterId, float value)
    {
        auto& p = hostParameter (identity, parameterId);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
        qb::test::pumpMessages (20);
        tick();
        // A few frames of the editor's own refresh clock, as a user waits for the screen.
        qb::test::pumpUntil ([] { return false; }, 150);
    }
};
} // namespace

TEST_F (PresetBoxInRackTest, TheColorBoxNamesThePresetItsValuesAreAndChoosingTheShownOneLoadsItAgain)
{
    const auto softTube = 5;
    auto* color = &shown<qb::color::ColorEditor> (kColor);
    EXPECT_FALSE (color->presetBox().getTooltip().contains ("pending")) << "a sentence for the user";

    choose (color->presetBox(), softTube);
    EXPECT_NEAR (plain (kColor, "drive"), 0.25f, 1e-4f);
    EXPECT_EQ (color->presetBox().getText(), "Soft Tube");

    restart();
    color = &shown<qb::color::ColorEditor> (kColor);
    EXPECT_EQ (color->presetBox().getText(), "Soft Tube") << "the values loaded name the box";
    EXPECT_EQ (color->presetBox().getSelectedId(), softTube);

    // Bypass is a comparison, not part of the sound: the box still names the preset, and
    // choosing it, the item shown, loads it again (Bypass off).
    setPlain (kColor, "bypass", 1.0f);
    EXPECT_EQ (color->presetBox().getText(), "Soft Tube");
    choose (color->presetBox(), softTube);
    EXPECT_EQ (plain (kColor, "bypass"), 0.0f) << "the shown preset was loaded again";

    setPlain (kColor, "drive", 0.6f);
    EXPECT_EQ (color->presetBox().getSelectedId(), 0) << "no preset holds these values";
    EXPECT_EQ (color->presetBox().getText(), "");
    choose (color->presetBox(), softTube);
    EXPECT_NEAR (plain (kColor, "drive"), 0.25f, 1e-4f) << "reverted by choosing it";
    EXPECT_EQ (color->presetBox().getText(), "Soft Tube");

    setPlain (kColor, "drive", 0.6f);
    setPlain (kColor, "drive", 0.25f);
    EXPECT_EQ (color->presetBox().getText(), "Soft Tube") << "moved back by hand";
}

TEST_F (PresetBoxInRackTest, TheAttackBoxNamesThePresetItsValuesAreAndChoosingTheShownOneLoadsItAgain)
{
    const auto snareCrack = 3;
    const auto attackId = add (ModuleType::Attack);
    auto* attack = &shown<qb::attack::ui::AttackEditor> (attackId);
    EXPECT_EQ (attack->presetBox().getText(), "Flat") << "a new Attack holds the flat preset's values";

    choose (attack->presetBox(), snareCrack);
    EXPECT_NEAR (plain (attackId, "b2Attack"), 0.5f, 1e-4f);
    EXPECT_EQ (attack->presetBox().getText(), "Snare Crack");

    restart();
    attack = &shown<qb::attack::ui::AttackEditor> (attackId);
    EXPECT_EQ (attack->presetBox().getText(), "Snare Crack") << "the values loaded name the box";

    // Within the preset's tolerance the box still names it; choosing it loads it exactly.
    setPlain (attackId, "b2Attack", 0.5003f);
    EXPECT_EQ (attack->presetBox().getText(), "Snare Crack");
    choose (attack->presetBox(), snareCrack);
    EXPECT_NEAR (plain (attackId, "b2Attack"), 0.5f, 2e-5f) << "the shown preset was loaded again";

    setPlain (attackId, "b2Attack", -0.4f);
    EXPECT_EQ (attack->presetBox().getSelectedId(), 0) << "no preset holds these values";
    EXPECT_EQ (attack->presetBox().getText(), "");
    choose (attack->presetBox(), snareCrack);
    EXPECT_NEAR (plain (attackId, "b2Attack"), 0.5f, 2e-5f) << "reverted by choosing it";
    EXPECT_EQ (attack->presetBox().getText(), "Snare Crack");
}
