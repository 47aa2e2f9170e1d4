// Paints the whole Delay editor as the rack shows it, at its three content sizes in Aqua, Neutral
// and Amber muted, after a drum loop through the processor (meters, live echoes, duck gain
// reduction): the Space view with the drawer closed, and Timeline with Dual and the drawer open,
// just after Clear was pressed ("Repeats cleared" shows beside the routing).
// Also the preset menu (two user presets, one ticked) and the dialogs over the editor: the save
// dialog, the question before a preset is replaced and a refused preset's message, each drawing
// its icon (when it has one) whole inside the window and clear of its text. Writes
// <build>/gallery/delay-<size>-<theme>.png, delay-advanced-<size>-<theme>.png,
// delay-presetmenu-<theme>.png, delay-savepreset-<theme>.png, delay-replacepreset-<theme>.png and
// delay-preseterror-<theme>.png for a person to look at.

#include "modules/delay/DelayPresets.h"
#include "modules/delay/ParameterIds.h"
#include "modules/delay/ui/DelayEditor.h"
#include "tests/foundation/ui/AlertDrawing.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/modules/delay/ui/DelayRig.h"
#include "tests/rack/editor/WindowManagerAtoms.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace
{
using namespace qbdelay_m3;

struct SizePreset
{
    const char* name;
    int width, height;
};
const SizePreset kSizes[] = {{"small", 800, 450}, {"medium", 1045, 570}, {"large", 1265, 690}};

void writePng (const juce::Image& image, const juce::String& name)
{
    ASSERT_TRUE (qb::test::writePng (image, juce::File (QB_GALLERY_DIR), name));
}

qb::ui::EmbedContext contextFor (const qb::test::GalleryLook& look)
{
    qb::ui::EmbedContext c;
    c.embedded = true;
    c.theme = look.theme;
    c.mutedColours = look.muted;
    return c;
}

/** Plays `ms` of the drum loop, ticking the editor's panel after every block as its clock would;
    then hands the display its live frame. (A bare click train is too short to duck the repeats
    visibly.) */
void playAndRefresh (qb::test::DelayRig& rig, DelayEditor& editor, int ms)
{
    auto& panel = editor.delayPanel();
    for (int done = 0; done < ms; done += 11)
    {
        rig.playDrums (11);
        panel.timerCallback();
    }
    panel.updateLive();
}

/** `top` drawn over `base` at `at`. */
juce::Image composite (const juce::Image& base, const juce::Image& top, juce::Point<int> at)
{
    auto out = base.createCopy();
    juce::Graphics g (out);
    g.drawImageAt (top, at.x, at.y);
    return out;
}
} // namespace

TEST (DelayEditorGallery, PaintsTheEditorAtEverySizeInThreeThemes)
{
    qb::test::TemporaryHome home;
    for (const auto advanced : {false, true})
        for (const auto& size : kSizes)
            for (const auto& look : qb::test::kGalleryLooks)
            {
                qb::test::DelayRig rig;
                rig.tapeQuarterDucked();
                rig.processor->setAdvancedOpen (advanced);
                rig.processor->setSpaceView (!advanced);
                if (advanced)
                {
                    rig.set (kDualId, 1.0f);
                    rig.set (kTimeNoteRId, 7.0f);
                }
                DelayEditor editor (*rig.processor, contextFor (look));
                editor.setSize (size.width, size.height);
                playAndRefresh (rig, editor, 540); // just past a kick
                auto& panel = editor.delayPanel();
                if (advanced)
                {
                    auto& clear = editor.delayPanel().clearButton;
                    clear.mouseDown (qb::test::mouseEventOn (clear, juce::ModifierKeys::leftButtonModifier));
                    clear.mouseUp (qb::test::mouseEventOn (clear, juce::ModifierKeys::leftButtonModifier));
                    EXPECT_TRUE (panel.display.repeatsCleared);
                }

                const auto name = juce::String ("delay-") + (advanced ? "advanced-" : "") + size.name + "-" +
                                  look.name + ".png";
                SCOPED_TRACE (name);
                EXPECT_EQ (panel.getHeight(), advanced ? DelayPanel::kOpenHeight : DelayPanel::kClosedHeight);
                EXPECT_EQ (editor.isDrawerOpen(), advanced);
                EXPECT_FLOAT_EQ (editor.canvasScale(),
                                 CanvasPlacement::forArea (size.width, size.height, advanced).scale);
                EXPECT_GT (panel.levelMeters().in.levelDb, -60.0f) << "the meters move";
                EXPECT_LT (panel.measuredGr().measuredDb(), -0.5f) << "the repeats are ducked";
                const auto image = qb::test::paintComponent (editor);
                EXPECT_EQ (image.getBounds(), editor.getLocalBounds());
                EXPECT_GT (qb::test::countMarked (image, image.getBounds(), panel.palette().background),
                           20000);
                writePng (image, name);
            }
}

TEST (DelayEditorGallery, PaintsThePresetMenuAndTheSaveDialog)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";
    qb::test::TemporaryHome home;
    for (const auto& look : qb::test::kGalleryLooks)
    {
        qb::test::DelayRig rig;
        rig.tapeQuarterDucked();
        for (const auto* name : {"Vocal throw", "Wide snare"})
            ASSERT_TRUE (rig.processor->saveUserPresetTo (userPresetDirectory(), name, true).wasOk());
        DelayEditor editor (*rig.processor, contextFor (look));
        editor.setSize (1045, 570);
        editor.addToDesktop (0);
        playAndRefresh (rig, editor, 1200);
        auto& panel = editor.delayPanel();
        const auto base = qb::test::paintComponent (editor);

        panel.showPresetMenu();
        auto* menu = juce::Component::getCurrentlyModalComponent();
        ASSERT_NE (menu, nullptr);
        const auto pill = editor.getLocalArea (&panel.presetName, panel.presetName.getLocalBounds());
        writePng (composite (base, qb::test::paintComponent (*menu), pill.getBottomLeft().translated (0, 4)),
                  juce::String ("delay-presetmenu-") + look.name + ".png");
        juce::PopupMenu::dismissAllActiveMenus();
        qb::test::pumpMessages (30);

        panel.savePresetAs();
        auto* dialog = panel.openSaveDialog();
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor ("name")->setText ("Slap for verses");
        const auto dialogImage = qb::test::paintComponent (*dialog);
        writePng (composite (base, dialogImage,
                             editor.getLocalBounds().getCentre() - dialogImage.getBounds().getCentre()),
                  juce::String ("delay-savepreset-") + look.name + ".png");
        EXPECT_EQ (qb::test::alertIconFault (*dialog), "");
        dialog->exitModalState (0);
        qb::test::pumpMessages (30);

        // The question before a preset of the same name is replaced, and a refusal.
        const std::pair<const char*, std::function<void()>> others[]{
            {"delay-replacepreset-", [&] { panel.saveNamedPreset ("Vocal throw", false); }},
            {"delay-preseterror-",
             [&] { panel.showPresetError (juce::Result::fail ("The preset file could not be read.")); }},
        };
        for (const auto& [sheet, open] : others)
        {
            SCOPED_TRACE (sheet);
            open();
            auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
            ASSERT_NE (alert, nullptr);
            const auto alertImage = qb::test::paintComponent (*alert);
            writePng (composite (base, alertImage,
                                 editor.getLocalBounds().getCentre() - alertImage.getBounds().getCentre()),
                      juce::String (sheet) + look.name + ".png");
            EXPECT_NE (qb::test::alertDrawing (*alert).icon, juce::Rectangle<int>()) << "the icon was found";
            EXPECT_EQ (qb::test::alertIconFault (*alert), "");
            alert->exitModalState (0);
            qb::test::pumpMessages (30);
        }
        editor.removeFromDesktop();
    }
}
