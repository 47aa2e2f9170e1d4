// Paints the rack window as a user sees it: shown, with the focused module's own editor in the
// focus area, while a few hundred milliseconds of signal at 48 kHz play through the rack and the
// message loop runs (so the window's clock and the module editor's live views tick on it). At every
// size preset in Aqua, Neutral and Amber muted, each rack has recalled a factory chain preset and
// been edited since (the chain row shows its name and the edited dot) and its second module is
// switched on. Checks each paint and writes <build>/gallery/rack-<size>-<theme>.png for a person to
// look at. More sheets: the rack bypassed with a switched-off module focused
// (rack-1120x868-aqua-bypassed.png), the one empty chain (rack-1120x868-aqua-empty.png), a window
// showing another track's rack (rack-1540x988-aqua-panel.png), a full strip of eight cards with
// reduction on the bars (rack-820x748-aqua-full.png), the Delay focused as the seventh of eight
// (rack-delay-aqua.png), a card dragged over the strip (rack-1120x868-neutral-drag.png) and
// rack-1320x988-aqua-eq.png, the EQ's own editor with bands and live signal. At every size and
// look again, rack-<size>-<theme>-states.png: the De-Ess's Listen latched and an EQ bypassed by
// its own switch, named on their cards and in the footer, and the Gate after them focused.

#include "foundation/directory/InstanceDirectory.h"
#include "foundation/ui/BrandFolder.h"
#include "foundation/ui/SizePresets.h"
#include "modules/deess/DeEssProcessor.h"
#include "modules/eq/ui/QuillbrookEqEditor.h"
#include "rack/editor/RackEditorBody.h"
#include "rack/editor/RackEditorCell.h"
#include "rack/editor/RackLayout.h"
#include "rack/editor/RackPrefs.h"
#include "rack/editor/RackV3Editor.h"
#include "rack/engine/RackV3Processor.h"
#include "rack/presets/ChainPresetCodec.h"
#include "rack/presets/FactoryChainPresets.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/support/Signals.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using qb::rack::RackV3Processor;
using qb::rack::schema::Identity;
using qb::rack::schema::ModuleType;
using qb::rack::ui::RackV3Editor;
using qb::ui::ThemeId;

constexpr double kFs = 48000.0;
constexpr int kBlock = 512;
constexpr int kPlayedMs = 800;
constexpr int kTicksPerSecond = 30;

using Look = qb::test::GalleryLook;

/** Prepares the rack as a host does before it opens the window. */
void prepare (RackV3Processor& rack)
{
    rack.prepareToPlay (kFs, kBlock);
}

/** Plays a sine with a little noise through the prepared rack as a host would, while the window
    is shown and the message loop runs between blocks at about the pace of real time: the
    window's clock and the focused editor's live views (meters, scopes, curves) tick on what
    plays. */
void showWhilePlaying (RackV3Editor& editor, RackV3Processor& rack)
{
    editor.setVisible (true);
    const int total = (int) (kFs * kPlayedMs / 1000);
    const auto tone = qb::test::sine (220.0, kFs, total, 0.25f);
    const auto hiss = qb::test::noise (total, 7, 0.05f);
    juce::AudioBuffer<float> buffer (rack.getTotalNumInputChannels(), kBlock);
    juce::MidiBuffer midi;
    const int blocksPerTick = (int) (kFs / kTicksPerSecond) / kBlock;
    for (int pos = 0, block = 0; pos + kBlock <= total; pos += kBlock, ++block)
    {
        buffer.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlock; ++i)
                buffer.setSample (ch, i, tone[(size_t) (pos + i)] + hiss[(size_t) (pos + i)]);
        rack.processBlock (buffer, midi);
        if (block % blocksPerTick == blocksPerTick - 1)
            qb::test::pumpMessages (1000 / kTicksPerSecond);
    }
    editor.timerCallback();
}

/** The window as its first frame on a screen shows it: painted over the black a new window's
    backing starts with. Where a module editor is dimmed (its module off), JUCE leaves the window's
    own paint out under the editor's opaque children, so what lies behind them is the backing,
    not a transparent hole. */
juce::Image paintShownWindow (RackV3Editor& editor)
{
    juce::Image image (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (image);
    editor.paintEntireComponent (g, false);
    return image;
}

/** The focused module's editor shows inside the focus area and paints it (not the bare window
    behind it). */
void expectFocusedEditorShown (RackV3Editor& editor, RackV3Processor& rack, const juce::Image& image)
{
    const auto& body = editor.body();
    auto* focused = body.editorFor (rack.focusedIdentity());
    ASSERT_NE (focused, nullptr) << "the focused module's editor";
    EXPECT_TRUE (focused->isVisible());
    const auto area = body.focusArea();
    EXPECT_TRUE (body.focusViewport.isParentOf (focused));
    EXPECT_GT (qb::test::countMarked (image, area, body.currentTheme().background),
               area.getWidth() * area.getHeight() / 200)
        << "the focus area is painted by the module's editor";
}

void writePng (const juce::Image& image, const juce::String& name)
{
    ASSERT_TRUE (qb::test::writePng (image, juce::File (QB_GALLERY_DIR), name));
}

/** Recalls and marks the first factory chain, then edits it: its second module is switched
    on, so the chain row shows the preset's name with the edited dot. */
void recallEditedFactoryChain (RackV3Processor& rack)
{
    const auto factory = qb::rack::presets::factoryChainPresets (rack.descriptorTable()).front();
    qb::rack::presets::ChainPreset preset;
    ASSERT_TRUE (qb::rack::presets::decodeChainPreset (factory.bytes.getData(), factory.bytes.getSize(),
                                                       rack.descriptorTable(), preset)
                     .wasOk());
    ASSERT_TRUE (rack.recallChainPreset (preset.state));
    rack.markChainPreset ({preset.name, true, factory.id});
    const auto live = rack.liveOrder();
    ASSERT_GE (live.size(), 2u);
    auto* power = rack.parameter (qb::rack::schema::hostPowerId (live[1]));
    power->setValueNotifyingHost (power->getValue() < 0.5f ? 1.0f : 0.0f);
}

enum class Scene
{
    edited,
    bypassed,
    empty,
    ownStates ///< the De-Ess's Listen latched, an EQ bypassed by its own switch, the Gate after them focused
};

/** The modules' own states a user can leave behind: adds a De-Ess and a Gate after the chain
    (and an EQ where it has none), switches every module on, bypasses the first EQ with its own
    switch and focuses the Gate. */
void leaveOwnStates (RackV3Processor& rack)
{
    auto firstOf = [&rack] (ModuleType type)
    {
        for (const auto& identity : rack.liveOrder())
            if (identity.type == type)
                return std::optional<Identity> (identity);
        return std::optional<Identity>();
    };
    for (const auto type : {ModuleType::Eq, ModuleType::DeEss, ModuleType::Gate})
    {
        if (!firstOf (type).has_value())
        {
            ASSERT_TRUE (rack.addModule (type, rack.revision()));
        }
    }
    for (const auto& identity : rack.liveOrder())
        rack.parameter (qb::rack::schema::hostPowerId (identity))->setValueNotifyingHost (1.0f);
    rack.parameter (qb::rack::schema::hostNativeId (*firstOf (ModuleType::Eq), "global_bypass"))
        ->setValueNotifyingHost (1.0f);
    ASSERT_TRUE (rack.focusModule (*firstOf (ModuleType::Gate)));
}

/** Latches the first De-Ess's Listen on its detection band (after the rack is prepared, which
    starts every module afresh). */
void latchDeEssListen (RackV3Processor& rack)
{
    for (const auto& identity : rack.liveOrder())
        if (identity.type == ModuleType::DeEss)
        {
            auto lease = rack.acquireEditorModule (identity);
            ASSERT_NE (lease.get(), nullptr);
            auto* deess = dynamic_cast<deess::DeEssProcessor*> (lease.get()->processor());
            ASSERT_NE (deess, nullptr);
            deess->setAuditionBand (1);
            return;
        }
}

juce::Image paintWindow (int presetIndex, const Look& look, Scene scene)
{
    const bool bypassed = scene == Scene::bypassed;
    qb::test::TemporaryHome home;
    EXPECT_TRUE (home.ok());
    {
        qb::rack::ui::RackPrefs prefs (qb::ui::brandFolder());
        prefs.setThemeId (look.theme);
        prefs.setMutedColours (look.muted);
        prefs.setSizePreset (presetIndex);
    }

    RackV3Processor rack;
    if (scene == Scene::empty)
        for (const auto& identity : rack.liveOrder())
            rack.removeModule (identity);
    else
        recallEditedFactoryChain (rack);
    if (scene == Scene::ownStates)
        leaveOwnStates (rack);
    if (bypassed)
    {
        rack.parameter ("rack.bypass")->setValueNotifyingHost (1.0f);
        rack.focusModule (rack.liveOrder()[1]); // switched off: its pill is lit in the danger colour
    }

    prepare (rack);
    if (scene == Scene::ownStates)
        latchDeEssListen (rack);

    juce::Image image;
    {
        RackV3Editor editor (rack);
        if (bypassed)
            editor.body().bypassButton.setToggleState (true, juce::dontSendNotification);
        showWhilePlaying (editor, rack);

        const auto expected = qb::rack::ui::layout::presetWindowSize (presetIndex);
        EXPECT_EQ (editor.getWidth(), expected.x);
        EXPECT_EQ (editor.getHeight(), expected.y);

        image = paintShownWindow (editor);
        const auto& theme = editor.body().currentTheme();
        const auto& body = editor.body();
        EXPECT_EQ (image.getPixelAt (editor.getWidth() / 2, 30), theme.background) << "opaque background";
        EXPECT_GT (qb::test::countMarked (image, body.lockup.getBounds(), theme.background), 100) << "lockup";
        EXPECT_GT (qb::test::countMarked (image, body.abStrip.getBounds(), theme.background), 50)
            << "A/B strip";
        EXPECT_GT (qb::test::countMarked (image, body.footerLabel.getBounds(), theme.background), 50)
            << "footer line";
        EXPECT_GT (qb::test::countMarked (image, body.addSlot.getBounds(), theme.background), 50)
            << "add slot";
        EXPECT_GT (qb::test::countMarked (image, body.chainName.getBounds(), theme.background), 50)
            << "chain row";
        if (scene == Scene::empty)
        {
            EXPECT_FALSE (body.headerPower.isVisible());
            EXPECT_GT (qb::test::countMarked (image, body.focusArea(), theme.background), 200)
                << "the empty-rack hint";
        }
        else
        {
            EXPECT_TRUE (body.chainName.dot().isVisible()) << "the edited dot";
            EXPECT_NE (body.chainName.getButtonText(), "Chain presets");
            EXPECT_TRUE (body.headerPower.isVisible());
            EXPECT_GT (qb::test::countMarked (image, body.headerPower.getBounds(), theme.background), 50)
                << "power pill";
            EXPECT_GT (qb::test::countMarked (image, body.stripViewport.getBounds(), theme.background), 500)
                << "cards";
            expectFocusedEditorShown (editor, rack, image);
        }
        if (scene == Scene::ownStates)
        {
            EXPECT_TRUE (body.footerLabel.getText().contains ("EQ bypassed")) << body.footerLabel.getText();
            EXPECT_TRUE (body.footerLabel.getText().contains ("De-Ess listen")) << body.footerLabel.getText();
        }
    }
    rack.releaseResources();
    return image;
}
} // namespace

TEST (RackGallery, PaintsTheWindowAtEverySizeInThreeThemes)
{
    const auto& presets = qb::ui::model::kSizePresets;
    for (int i = 0; i < (int) presets.size(); ++i)
        for (const auto& look : qb::test::kGalleryLooks)
        {
            const auto size = qb::rack::ui::layout::presetWindowSize (i);
            const auto name =
                "rack-" + juce::String (size.x) + "x" + juce::String (size.y) + "-" + look.name + ".png";
            SCOPED_TRACE (name);
            writePng (paintWindow (i, look, Scene::edited), name);
        }
}

TEST (RackGallery, PaintsTheModulesOwnStatesOnTheirCardsAndInTheFooterAtEverySizeInThreeThemes)
{
    const auto& presets = qb::ui::model::kSizePresets;
    for (int i = 0; i < (int) presets.size(); ++i)
        for (const auto& look : qb::test::kGalleryLooks)
        {
            const auto size = qb::rack::ui::layout::presetWindowSize (i);
            const auto name = "rack-" + juce::String (size.x) + "x" + juce::String (size.y) + "-" +
                              look.name + "-states.png";
            SCOPED_TRACE (name);
            writePng (paintWindow (i, look, Scene::ownStates), name);
        }
}

TEST (RackGallery, PaintsAWindowShowingAnotherTracksRack)
{
    qb::test::TemporaryHome home;
    {
        qb::rack::ui::RackPrefs prefs (qb::ui::brandFolder());
        prefs.setSizePreset (2);
        prefs.setInstancesVisible (true);
    }
    RackV3Processor own, other;
    using Directory = qb::directory::InstanceDirectory<RackV3Processor>;
    Directory::instance().setTrackInfo (own.getInstanceId(), "Lead Vocal", juce::Colour (0xff4ade68));
    Directory::instance().setTrackInfo (other.getInstanceId(), "Drum Bus", juce::Colour (0xffff9d33));
    recallEditedFactoryChain (other);
    prepare (other);

    juce::Image image;
    {
        RackV3Editor editor (own);
        ASSERT_TRUE (editor.selectRack (other.getInstanceId()));
        showWhilePlaying (editor, other);
        EXPECT_EQ (editor.getWidth(), 1540);
        EXPECT_EQ (editor.getHeight(), 988);
        const auto& body = editor.body();
        EXPECT_TRUE (body.footerLabel.getText().startsWith ("Editing: Drum Bus"));
        image = paintShownWindow (editor);
        const auto& theme = body.currentTheme();
        EXPECT_GT (qb::test::countMarked (image, editor.instancePanel().getBounds(), theme.background), 500)
            << "the rows";
        EXPECT_GT (qb::test::countMarked (image, body.footerLabel.getBounds(), theme.background), 50);
        expectFocusedEditorShown (editor, other, image);
    }
    other.releaseResources();
    writePng (image, "rack-1540x988-aqua-panel.png");
}

TEST (RackGallery, PaintsTheBypassedRackAndTheEmptyRack)
{
    writePng (paintWindow (1, qb::test::kGalleryLooks[0], Scene::bypassed),
              "rack-1120x868-aqua-bypassed.png");
    writePng (paintWindow (1, qb::test::kGalleryLooks[0], Scene::empty), "rack-1120x868-aqua-empty.png");
}

namespace
{
/** Sets a module parameter of the rack by its normalised value. */
void setNormalised (RackV3Processor& rack, Identity identity, const char* id, float value)
{
    auto* p = rack.parameter (qb::rack::schema::hostNativeId (identity, id));
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (value);
}

/** Eight modules, all on but the Color, settings that make every dynamics module reduce the
    test signal: Comp, De-Ess, Color (off), Limit, Gate, EQ, Delay, Image. */
void buildFullStrip (RackV3Processor& rack)
{
    for (const auto type : {ModuleType::DeEss, ModuleType::Gate, ModuleType::Delay, ModuleType::Image})
        ASSERT_TRUE (rack.addModule (type, rack.revision()));
    const Identity comp{ModuleType::Comp, 1}, deess{ModuleType::DeEss, 1}, color{ModuleType::Color, 1},
        limit{ModuleType::Limit, 1}, gate{ModuleType::Gate, 1}, eq{ModuleType::Eq, 1},
        delay{ModuleType::Delay, 1}, image{ModuleType::Image, 1};
    ASSERT_TRUE (rack.reorderModules ({comp, deess, color, limit, gate, eq, delay, image}, rack.revision()));
    for (const auto identity : rack.liveOrder())
        rack.parameter (qb::rack::schema::hostPowerId (identity))
            ->setValueNotifyingHost (identity == color ? 0.0f : 1.0f);
    setNormalised (rack, comp, "threshold_db", 0.55f);
    setNormalised (rack, deess, "threshold_db", 0.1f);
    setNormalised (rack, limit, "threshold", 0.2f);
    setNormalised (rack, gate, "threshold_db", 1.0f);
    setNormalised (rack, delay, "duck_pct", 1.0f);
    ASSERT_TRUE (rack.focusModule (comp));
}
} // namespace

TEST (RackGallery, PaintsAFullStripWithReductionOnTheBars)
{
    qb::test::TemporaryHome home;
    RackV3Processor rack;
    buildFullStrip (rack);
    prepare (rack);

    juce::Image image;
    {
        RackV3Editor editor (rack);
        showWhilePlaying (editor, rack);
        auto& body = editor.body();
        ASSERT_EQ (body.stripModuleCount(), 8);
        EXPECT_GT (body.stripContent.getWidth(), body.stripViewport.getWidth()) << "the strip scrolls";
        int barsShowing = 0;
        for (auto& cell : body.cells)
            barsShowing += cell->grBar.isVisible() && cell->grBar.valueDb > 0.05f ? 1 : 0;
        EXPECT_GE (barsShowing, 4) << "Comp, De-Ess, Limit, Gate and Delay reduce";
        image = paintShownWindow (editor);
        EXPECT_GT (
            qb::test::countMarked (image, body.stripViewport.getBounds(), body.currentTheme().background),
            2000);
        expectFocusedEditorShown (editor, rack, image);
    }
    rack.releaseResources();
    writePng (image, "rack-820x748-aqua-full.png");
}

TEST (RackGallery, PaintsTheRackWithTheDelayFocused)
{
    qb::test::TemporaryHome home;
    RackV3Processor rack;
    buildFullStrip (rack);
    ASSERT_TRUE (rack.focusModule ({ModuleType::Delay, 1}));
    prepare (rack);

    juce::Image image;
    {
        RackV3Editor editor (rack);
        showWhilePlaying (editor, rack);
        image = paintShownWindow (editor);
        expectFocusedEditorShown (editor, rack, image);
        const auto& body = editor.body();
        auto& delayCard = *body.cells[6];
        EXPECT_TRUE (body.stripViewport.getViewArea().contains (delayCard.getBounds()))
            << "the focused seventh card is in view";
    }
    rack.releaseResources();
    writePng (image, "rack-delay-aqua.png");
}

TEST (RackGallery, PaintsACardDraggedOverTheStrip)
{
    qb::test::TemporaryHome home;
    {
        qb::rack::ui::RackPrefs prefs (qb::ui::brandFolder());
        prefs.setThemeId (ThemeId::neutral);
        prefs.setSizePreset (1);
    }
    RackV3Processor rack;
    recallEditedFactoryChain (rack);
    ASSERT_TRUE (rack.addModule (ModuleType::Gate, rack.revision()));
    prepare (rack);

    juce::Image image;
    {
        RackV3Editor editor (rack);
        showWhilePlaying (editor, rack);
        auto& body = editor.body();
        ASSERT_GE (body.stripModuleCount(), 4);
        auto& dragged = *body.cells.front();
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        const juce::Point<float> press (70.0f, 16.0f);
        dragged.mouseDown (qb::test::mouseEventOn (dragged, left, 1, false, press));
        // Over the third slot's left half, so the second and third cards have moved aside.
        const int pointerX = dragged.getWidth() * 2 + dragged.getWidth() / 3;
        dragged.mouseDrag (qb::test::mouseDragOn (
            dragged, press, press + juce::Point<float> ((float) pointerX - 70.0f, 4.0f), left));
        ASSERT_EQ (body.dragCell, &dragged);
        qb::test::pumpMessages (250); // the others slide aside
        editor.timerCallback();
        ASSERT_EQ (body.dragCell, &dragged) << "a tick keeps the drag";
        image = paintShownWindow (editor);
        expectFocusedEditorShown (editor, rack, image);
        body.cancelDrag (false);
    }
    rack.releaseResources();
    writePng (image, "rack-1120x868-neutral-drag.png");
}

TEST (RackGallery, PaintsTheEqEditorInTheRackWithLiveSignal)
{
    qb::test::TemporaryHome home;
    {
        qb::rack::ui::RackPrefs prefs (qb::ui::brandFolder());
        prefs.setSizePreset (2);
    }
    RackV3Processor rack;
    const qb::rack::schema::Identity eqId{qb::rack::schema::ModuleType::Eq, 1};
    ASSERT_TRUE (rack.focusModule (eqId));
    rack.prepareToPlay (kFs, kBlock);

    juce::Image image;
    {
        RackV3Editor editor (rack);
        double nowMs = 100000.0;
        editor.clock = [&nowMs] { return (juce::int64) nowMs; };
        editor.setVisible (true); // the focused module's editor shows with the window
        editor.timerCallback();
        auto* eq = dynamic_cast<qb::ui::QuillbrookEqEditor*> (editor.body().editorFor (eqId));
        ASSERT_NE (eq, nullptr);
        eq->getRefreshClock().setTimeSource ([&nowMs] { return nowMs; });
        eq->getCurveView().clockMs = [&nowMs] { return nowMs; };

        // Two bands made on the curve, then signal while the EQ's clock ticks.
        auto& curve = eq->getCurveView();
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        for (const auto at : {juce::Point<float> (0.55f, 0.3f), juce::Point<float> (0.3f, 0.62f)})
        {
            const juce::Point<float> p (at.x * (float) curve.getWidth(), at.y * (float) curve.getHeight());
            curve.mouseDown (qb::test::mouseEventOn (curve, left, 1, false, p));
            curve.mouseUp (qb::test::mouseEventOn (curve, left, 1, false, p));
        }
        const auto tone = qb::test::sine (220.0, kFs, kBlock * 48, 0.25f);
        const auto hiss = qb::test::noise (kBlock * 48, 7, 0.05f);
        juce::AudioBuffer<float> buffer (rack.getTotalNumInputChannels(), kBlock);
        juce::MidiBuffer midi;
        for (int k = 0; k < 48; ++k)
        {
            buffer.clear();
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                    buffer.setSample (ch, i,
                                      tone[(size_t) (k * kBlock + i)] + hiss[(size_t) (k * kBlock + i)]);
            rack.processBlock (buffer, midi);
            nowMs += 1000.0 / 60.0;
            eq->getRefreshClock().tick();
            if (k % 2 == 0)
                editor.timerCallback();
        }
        const auto node = curve.getNodePosition (curve.getSelectedBand());
        curve.mouseDown (qb::test::mouseEventOn (curve, left, 1, false, node));
        curve.mouseUp (qb::test::mouseEventOn (curve, left, 1, false, node));
        eq->getRefreshClock().tick();
        EXPECT_TRUE (curve.getHud().isVisible());

        image = paintShownWindow (editor);
        EXPECT_GT (
            qb::test::countMarked (image, eq->getBoundsInParent(), editor.body().currentTheme().background),
            10000);
    }
    rack.releaseResources();
    writePng (image, "rack-1320x988-aqua-eq.png");
}
