// The rack window on a real rack processor: opening sizes from rack.xml, the panel, the grip,
// the size box, the delayed size save (also under the Audio Unit wrapper and on hide and
// close), a host's own window around the rack, the display's user area, the layout of the real
// components, the tick's status texts, the bypass and "?" buttons, tooltips, Escape, the clock,
// and an idle tick that repaints nothing.
// HOME points at a temporary folder; the window's clock is replaced so no test waits.

#include "foundation/ui/BrandFolder.h"
#include "foundation/ui/TextMetrics.h"
#include "foundation/ui/Theme.h"
#include "rack/editor/FooterStatus.h"
#include "rack/editor/RackEditorBody.h"
#include "rack/editor/RackEditorCell.h"
#include "rack/editor/RackLayout.h"
#include "rack/editor/RackPrefs.h"
#include "rack/editor/RackV3Editor.h"
#include "rack/editor/WindowSystemErrors.h"
#include "rack/engine/RackV3Processor.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/PaintProbe.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/host/RealPointer.h"
#include "tests/rack/editor/HostedRackWindows.h"
#include "tests/rack/editor/JuceConnectionErrors.h"
#include "tests/support/DisplayConnection.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace
{
using qb::rack::RackV3Processor;
using qb::rack::schema::Identity;
using qb::rack::schema::ModuleType;
using qb::rack::ui::RackPrefs;
using qb::rack::ui::RackV3Editor;
using Rect = juce::Rectangle<int>;

juce::String line (const char* text)
{
    return juce::String (text).replace (" . ", qb::rack::ui::kStatusSeparator);
}

/** Makes the next processors look as if loaded by the wrapper `type` while it lives. */
struct LoadedAs
{
    explicit LoadedAs (juce::AudioProcessor::WrapperType type)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    }
    ~LoadedAs()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    }
};

struct AudioUnitWrapper : LoadedAs
{
    AudioUnitWrapper()
        : LoadedAs (juce::AudioProcessor::wrapperType_AudioUnit)
    {
    }
};

/** A host's plug-in window as a plain window on the display (at the screen's top-left corner
    unless placed elsewhere), filled with a colour the rack never paints: what a host leaves in its window
   where nothing covers it. */
struct HostWindow : juce::Component
{
    static constexpr juce::uint32 kLeftOver = 0xffff00ff;

    explicit HostWindow (juce::Point<int> size, juce::Point<int> at = {})
    {
        setOpaque (true);
        setBounds (at.x, at.y, size.x, size.y);
        addToDesktop (0);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (kLeftOver)); }
};

/** A plug-in wrapper's top-level component inside a host's window (a native child of it), as
    JUCE's LV2 wrapper makes one: it lays the rack window out over itself when it is resized and
    asks the host for the size the rack window gives itself (counted in `requests`), which this
    host never answers by resizing it (Ardour 7 once its window has grown). */
struct PlugInWindow : juce::Component, private juce::ComponentListener
{
    PlugInWindow (juce::AudioProcessorEditor& e, HostWindow& host)
        : editor (e)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        setSize (editor.getWidth(), editor.getHeight());
        addToDesktop (0, host.getPeer()->getNativeHandle());
        setVisible (true);
        editor.addComponentListener (this);
    }

    ~PlugInWindow() override
    {
        editor.removeComponentListener (this);
        removeChildComponent (&editor);
    }

    /** The host resizes the plug-in's window (its window's edge dragged). */
    void hostResizes (juce::Point<int> size) { setSize (size.x, size.y); }

    void resized() override
    {
        const juce::ScopedValueSetter<bool> laying (layingOut, true);
        editor.setBoundsConstrained (getLocalBounds());
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    juce::AudioProcessorEditor& editor;
    int requests = 0;

private:
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (layingOut || !wasResized)
            return;
        ++requests;
        setSize (editor.getWidth(), editor.getHeight());
    }

    bool layingOut = false;
};

/** A host that sizes its window to the plug-in's whenever that changes, plus `chrome` of its
    own beside it (none: the host follows the plug-in both ways); or, when it `neverShrinks`,
    grows its window to hold the plug-in's but never makes it smaller (Ardour 7 with an LV2). */
struct HostFitsItsWindow : private juce::ComponentListener
{
    HostFitsItsWindow (HostWindow& h, juce::Component& p, juce::Point<int> c, bool neverShrinks = false)
        : host (h)
        , plugIn (p)
        , chrome (c)
        , growOnly (neverShrinks)
    {
        plugIn.addComponentListener (this);
        fit();
    }

    ~HostFitsItsWindow() override { plugIn.removeComponentListener (this); }

private:
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (wasResized)
            fit();
    }

    void fit()
    {
        const juce::Point<int> wanted (plugIn.getWidth() + chrome.x, plugIn.getHeight() + chrome.y);
        host.setSize (growOnly ? std::max (wanted.x, host.getWidth()) : wanted.x,
                      growOnly ? std::max (wanted.y, host.getHeight()) : wanted.y);
    }

    HostWindow& host;
    juce::Component& plugIn;
    juce::Point<int> chrome;
    bool growOnly;
};

/** A host that answers each request of the plug-in's (a resize of the plug-in's window that the
    host did not make) `turns` turns of its message loop later, as Ardour 7 does: it sizes its
    window to hold the plug-in's, larger only when it `keepsLarger` (Ardour's LV2 window grows
    but never shrinks), less `keptOff` of its height (a window manager keeping the grown window
    within the screen, Ardour's VST3 window), then sizes the plug-in's window to its own. */
struct LateHost : private juce::ComponentListener
{
    LateHost (HostWindow& h, PlugInWindow& p, int answerTurns, bool keepsItLarger, int heightKeptOff = 0)
        : host (h)
        , plugIn (p)
        , turns (answerTurns)
        , keepsLarger (keepsItLarger)
        , keptOff (heightKeptOff)
    {
        plugIn.addComponentListener (this);
    }

    ~LateHost() override
    {
        plugIn.removeComponentListener (this);
        *alive = false;
    }

    int answers = 0;

    /** Whether every resize of the plug-in's window has had its answer. The answers come turns of
        the message loop after the resize, and a loaded machine spreads those turns out: a test
        waits for this, never for a count of turns or a time. */
    bool settled() const noexcept { return unanswered == 0; }

private:
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (wasResized && !answering)
        {
            ++unanswered;
            answerAfter (turns);
        }
    }

    void answerAfter (int turnsLeft)
    {
        juce::MessageManager::callAsync (
            [this, turnsLeft, stillThere = alive]
            {
                if (!*stillThere)
                    return;
                if (turnsLeft > 1)
                    answerAfter (turnsLeft - 1);
                else
                    answer();
            });
    }

    void answer()
    {
        ++answers;
        --unanswered;
        const juce::Point<int> wanted (plugIn.getWidth(), plugIn.getHeight() - keptOff);
        host.setSize (keepsLarger ? std::max (wanted.x, host.getWidth()) : wanted.x,
                      keepsLarger ? std::max (wanted.y, host.getHeight()) : wanted.y);
        const juce::ScopedValueSetter<bool> itself (answering, true);
        plugIn.hostResizes ({host.getWidth(), host.getHeight()});
    }

    HostWindow& host;
    PlugInWindow& plugIn;
    int turns;
    bool keepsLarger;
    int keptOff;
    bool answering = false;
    int unanswered = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

/** The pixels of the screen inside `window` (its screen bounds) but outside the rack of size
    `rack` drawn at its top-left corner and the hairline along the rack's right and bottom
    edges, that are not `rgb`. */
int pixelsBeyondTheRackOtherThan (juce::Rectangle<int> window, juce::Point<int> rack, juce::uint32 rgb)
{
    const auto pixels =
        qb::test::pointer::screenPixels (window.getX(), window.getY(), window.getWidth(), window.getHeight());
    if (pixels.size() != (size_t) window.getWidth() * (size_t) window.getHeight())
        return -1;
    int others = 0;
    for (int y = 0; y < window.getHeight(); ++y)
        for (int x = 0; x < window.getWidth(); ++x)
            if ((x > rack.x || y > rack.y) &&
                (pixels[(size_t) (y * window.getWidth() + x)] & 0xffffffu) != rgb)
                ++others;
    return others;
}

class RackEditorTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (home.ok()); }

    void TearDown() override
    {
        // A window the rack made for a host (createEditorIfNeeded) is closed as a host closes it:
        // the rack hears of it first.
        if (editor != nullptr && processor->getActiveEditor() == editor.get())
            processor->editorBeingDeleted (editor.get());
        editor.reset();
        processor.reset();
    }

    RackPrefs prefs() const { return RackPrefs (qb::ui::brandFolder()); }

    /** Opens a window on a fresh rack whose clock reads `nowMs`, ticked through its opening up
        to the test's start: a host's window is long open before its user can drag an edge, so
        a size the host gives from here on is the user's. */
    void open()
    {
        openFresh();
        tickAt (-RackV3Editor::kOpeningMs);
        tickAt (0);
    }

    /** Opens a window on a fresh rack whose clock reads `nowMs`, not ticked yet: still opening.
        The window counts as shown from its first tick, on the desktop or not. */
    void openFresh()
    {
        editor.reset();
        processor = std::make_unique<RackV3Processor>();
        editor = std::make_unique<RackV3Editor> (*processor);
        editor->clock = [this] { return nowMs; };
        editor->showing = [] { return true; };
    }

    RackV3Editor::Impl& body() { return editor->body(); }

    /** One tick of the window's clock at `ms` from the test's start. */
    void tickAt (juce::int64 ms)
    {
        nowMs = start + ms;
        editor->timerCallback();
    }

    juce::Point<int> size() const { return {editor->getWidth(), editor->getHeight()}; }

    /** A left-button drag of the corner grip by `delta` screen pixels. */
    void dragGrip (juce::Point<int> delta, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        auto& grip = editor->resizeGrip();
        const auto from = grip.localPointToGlobal (grip.getLocalBounds().getCentre());
        grip.mouseDown (
            qb::test::mouseEventOn (grip, button, 1, false, grip.getLocalPoint (nullptr, from).toFloat()));
        const auto to = grip.getLocalPoint (nullptr, from + delta).toFloat();
        grip.mouseDrag (qb::test::mouseEventOn (grip, button, 1, true, to));
        grip.mouseUp (
            qb::test::mouseEventOn (grip, {}, 1, true, grip.getLocalPoint (nullptr, from + delta).toFloat()));
    }

    void click (juce::Button& button)
    {
        button.triggerClick();
        qb::test::pumpMessages (40);
    }

    qb::test::TemporaryHome home;
    juce::int64 start = juce::Time::currentTimeMillis() + 10'000'000;
    juce::int64 nowMs = start;
    std::unique_ptr<RackV3Processor> processor;
    std::unique_ptr<RackV3Editor> editor;
};
} // namespace

TEST_F (RackEditorTest, TheProcessorOpensItsRackWindow)
{
    processor = std::make_unique<RackV3Processor>();
    EXPECT_TRUE (processor->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> created (processor->createEditor());
    ASSERT_NE (dynamic_cast<RackV3Editor*> (created.get()), nullptr);
    EXPECT_EQ (&dynamic_cast<RackV3Editor&> (*created).ownProcessor(), processor.get());
    EXPECT_EQ (dynamic_cast<RackV3Editor&> (*created).targetUuid(), processor->getInstanceId());
    EXPECT_EQ (dynamic_cast<RackV3Editor&> (*created).targetGeneration(), 0u);
}

TEST_F (RackEditorTest, OpeningSizesFollowTheStoredPreferences)
{
    struct Row
    {
        const char* label;
        std::function<void (RackPrefs&)> store;
        juce::Point<int> size;
        bool panel;
        const char* sizeBoxText;
    };
    const Row rows[] = {
        {"no rack.xml", [] (RackPrefs&) {}, {820, 748}, false, "Small"},
        {"Large with the panel",
         [] (RackPrefs& p)
         {
             p.setSizePreset (2);
             p.setInstancesVisible (true);
         },
         {1540, 988},
         true,
         "Large"},
        {"a preset index of 5 is Large",
         [] (RackPrefs& p) { p.setSizePreset (5); },
         {1320, 988},
         false,
         "Large"},
        {"a saved size inside the limits",
         [] (RackPrefs& p)
         {
             p.setEditorWidth (1000);
             p.setEditorHeight (800);
         },
         {1000, 800},
         false,
         "Custom"},
        {"a saved size too wide is ignored",
         [] (RackPrefs& p)
         {
             p.setSizePreset (1);
             p.setEditorWidth (1700);
             p.setEditorHeight (800);
         },
         {1120, 868},
         false,
         "Medium"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        editor.reset(); // closing writes its size
        prefs().file().deleteFile();
        {
            auto p = prefs();
            row.store (p);
        }
        open();
        EXPECT_EQ (size(), row.size);
        EXPECT_EQ (editor->instancesOpen(), row.panel);
        EXPECT_EQ (editor->instancePanel().isVisible(), row.panel);
        EXPECT_EQ (body().instancesButton.getToggleState(), row.panel);
        EXPECT_EQ (body().sizeBox.getText(), row.sizeBoxText);
        const auto* limits = editor->getConstrainer();
        ASSERT_NE (limits, nullptr);
        EXPECT_EQ (limits->getMinimumWidth(), row.panel ? 1040 : 820);
        EXPECT_EQ (limits->getMaximumWidth(), row.panel ? 1820 : 1600);
        EXPECT_EQ (limits->getMinimumHeight(), 748);
        EXPECT_EQ (limits->getMaximumHeight(), 1138);
        EXPECT_TRUE (editor->isResizable());
    }
}

TEST_F (RackEditorTest, EachInstancesWindowOpensAsItsSessionLeftItAndThePreferenceStaysTheNewInstances)
{
    using Size = juce::Point<int>;
    using Window = qb::rack::schema::SessionLabels::Window;
    // Large with the panel, chosen last in a window of another session.
    prefs().setEditorSize (1320, 988);
    prefs().setInstancesVisible (true);
    const auto another = prefs().file().loadFileAsString();

    // Three racks of a reopened session, left Small with the panel, Medium with it and at a
    // dragged size without it; a fourth is new.
    const std::vector<Window> left = {{820, 748, true}, {1120, 868, true}, {1211, 1001, false}};
    std::vector<std::unique_ptr<RackV3Processor>> racks;
    for (const auto& window : left)
    {
        RackV3Processor saved;
        saved.setWindowChoice (window);
        juce::MemoryBlock blob;
        saved.getStateInformation (blob);
        racks.push_back (std::make_unique<RackV3Processor>());
        racks.back()->setStateInformation (blob.getData(), (int) blob.getSize());
    }
    racks.push_back (std::make_unique<RackV3Processor>());

    // A window made and closed without ever showing (Ardour makes a VST3's only to learn there
    // is one) leaves the new instance without a size of its own.
    editor = std::make_unique<RackV3Editor> (*racks[3]);
    editor->clock = [this] { return nowMs; };
    editor->showing = [] { return false; };
    tickAt (0);
    editor.reset();
    EXPECT_FALSE (racks[3]->windowChoice().has_value());

    const auto openOn = [this] (RackV3Processor& rack)
    {
        editor.reset();
        editor = std::make_unique<RackV3Editor> (rack);
        editor->clock = [this] { return nowMs; };
        editor->showing = [] { return true; };
        tickAt (-RackV3Editor::kOpeningMs);
        tickAt (0);
    };
    struct Row
    {
        const char* what;
        size_t rack;
        Size size;
        bool panel;
        const char* sizeBoxText;
    };
    const Row rows[]{
        {"Small with the panel", 0, {1040, 748}, true, "Small"},
        {"Medium with the panel", 1, {1340, 868}, true, "Medium"},
        {"dragged, no panel", 2, {1211, 1001}, false, "Custom"},
        {"a new instance: the preference", 3, {1540, 988}, true, "Large"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        openOn (*racks[row.rack]);
        EXPECT_EQ (size(), row.size);
        EXPECT_EQ (editor->instancesOpen(), row.panel);
        EXPECT_EQ (body().sizeBox.getText(), row.sizeBoxText);
        editor.reset();
        EXPECT_EQ (prefs().file().loadFileAsString(), another) << "opening stores no preference";
    }
    EXPECT_EQ (racks[3]->windowChoice(), std::optional<Window> (Window{1320, 988, true}))
        << "the new instance keeps what it opened with";

    // Choices in one window are that instance's, and the preference's for the next new one.
    openOn (*racks[0]);
    editor->setInstancesOpen (false);
    body().sizeBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (racks[0]->windowChoice(), std::optional<Window> (Window{1120, 868, false})) << "at once";
    editor.reset();
    EXPECT_EQ (prefs().sizePreset(), 1);
    EXPECT_FALSE (prefs().instancesVisible());
    openOn (*racks[0]);
    EXPECT_EQ (size(), Size (1120, 868));
    EXPECT_FALSE (editor->instancesOpen());
    openOn (*racks[2]);
    EXPECT_EQ (size(), Size (1211, 1001)) << "another instance keeps its own";
    openOn (*racks[3]);
    EXPECT_EQ (size(), Size (1540, 988));
    EXPECT_TRUE (editor->instancesOpen());
    editor.reset();

    // In a plug-in host the window opens at the smallest and asks for the instance's size once
    // it shows.
    {
        LoadedAs vst3 (juce::AudioProcessor::wrapperType_VST3);
        racks.push_back (std::make_unique<RackV3Processor>());
    }
    racks.back()->setWindowChoice ({1211, 1001, true});
    editor = std::make_unique<RackV3Editor> (*racks.back());
    editor->clock = [this] { return nowMs; };
    editor->showing = [] { return true; };
    EXPECT_EQ (size(), Size (820, 748)) << "what the host sees first, the panel kept for later";
    EXPECT_FALSE (editor->instancesOpen());
    tickAt (100);
    EXPECT_EQ (size(), Size (1431, 1001));
    EXPECT_TRUE (editor->instancesOpen());
    editor.reset();
    racks.clear();
}

TEST_F (RackEditorTest, InAPluginHostTheWindowFirstShowsAtTheSmallestSizeThenAsksForTheStoredOne)
{
    // A plug-in host may keep the size a plug-in first shows at as its window's minimum (Ardour 7
    // does, for a VST3 and an LV2): every smaller size stays within reach only when that is the
    // smallest. The Standalone's window is its own.
    struct Row
    {
        const char* what;
        juce::AudioProcessor::WrapperType wrapper;
        bool panel;
        juce::Point<int> first, shown;
    };
    const Row rows[]{
        {"VST3", juce::AudioProcessor::wrapperType_VST3, false, {820, 748}, {1320, 988}},
        {"VST3 with the panel", juce::AudioProcessor::wrapperType_VST3, true, {820, 748}, {1540, 988}},
        {"LV2 with the panel", juce::AudioProcessor::wrapperType_LV2, true, {820, 748}, {1540, 988}},
        {"LV2", juce::AudioProcessor::wrapperType_LV2, false, {820, 748}, {1320, 988}},
        {"Standalone", juce::AudioProcessor::wrapperType_Standalone, false, {1320, 988}, {1320, 988}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        editor.reset();
        prefs().file().deleteFile();
        prefs().setEditorSize (1320, 988); // Large, chosen in another window
        prefs().setInstancesVisible (row.panel);
        const auto stored = prefs().file().loadFileAsString();
        {
            LoadedAs wrapper (row.wrapper);
            openFresh();
        }
        bool shown = false;
        editor->showing = [&shown] { return shown; };
        EXPECT_EQ (size(), row.first) << "what the host sees first";
        tickAt (0);
        EXPECT_EQ (size(), row.first) << "not before the window shows";

        shown = true;
        tickAt (100);
        EXPECT_EQ (size(), row.shown);
        EXPECT_EQ (editor->instancesOpen(), row.panel);
        EXPECT_EQ (editor->instancePanel().isVisible(), row.panel);
        EXPECT_EQ (body().instancesButton.getToggleState(), row.panel);
        EXPECT_EQ (editor->rackSize(), row.shown);
        EXPECT_EQ (body().sizeBox.getText(), "Large");

        // Still opening: the host's restored larger window around it is not the user's.
        editor->setSize (row.shown.x + 100, row.shown.y + 50);
        EXPECT_EQ (editor->rackSize(), row.shown);
        tickAt (3000);
        editor.reset();
        EXPECT_EQ (prefs().file().loadFileAsString(), stored) << "rack.xml as it was";
    }
}

TEST_F (RackEditorTest, AStoredThemeOutsideTheFiveOpensInAquaAndTheStoredThemeIsUsed)
{
    {
        juce::PropertiesFile raw (qb::ui::brandFolder().getChildFile ("rack.xml"), {});
        raw.setValue ("themeId", 7);
        ASSERT_TRUE (raw.save());
    }
    open();
    EXPECT_EQ (body().themeId, qb::ui::ThemeId::aqua);
    EXPECT_EQ (body().currentTheme(), qb::ui::Theme::forId (qb::ui::ThemeId::aqua, false));
    EXPECT_EQ (editor->panelTheme(), body().currentTheme());

    {
        auto p = prefs();
        p.setThemeId (qb::ui::ThemeId::amber);
        p.setMutedColours (true);
    }
    open();
    EXPECT_EQ (body().currentTheme(), qb::ui::Theme::forId (qb::ui::ThemeId::amber, true));
    EXPECT_EQ (editor->panelTheme(), body().currentTheme());
}

TEST_F (RackEditorTest, RetintingRecoloursTheWindowThePanelAndTheLabelsInPlace)
{
    open();
    auto& b = body();
    b.themeId = qb::ui::ThemeId::neutral;
    b.muted = true;
    b.retint();
    const auto expected = qb::ui::Theme::forId (qb::ui::ThemeId::neutral, true);
    EXPECT_EQ (b.currentTheme(), expected);
    EXPECT_EQ (editor->panelTheme(), expected) << "the instance panel paints with the window's copy";
    EXPECT_EQ (b.footerLabel.findColour (juce::Label::textColourId), expected.textDim);
    EXPECT_EQ (b.bypassButton.findColour (juce::TextButton::buttonOnColourId),
               expected.danger.withAlpha (0.2f));
    EXPECT_EQ (b.lookAndFeel.findColour (juce::PopupMenu::backgroundColourId),
               expected.surface.withAlpha (0.99f));
    EXPECT_EQ (prefs().themeId(), qb::ui::ThemeId::aqua) << "retinting stores nothing; the settings do";
}

TEST_F (RackEditorTest, ThePanelWidensTheWindowBy220AndClosingNarrowsItAgain)
{
    open();
    editor->setSize (1600, 900);
    editor->setInstancesOpen (true);
    EXPECT_EQ (size(), juce::Point<int> (1820, 900));
    EXPECT_EQ (editor->getConstrainer()->getMaximumWidth(), 1820);
    EXPECT_TRUE (editor->instancePanel().isVisible());
    EXPECT_EQ (editor->instancePanel().getBounds(), Rect (0, 48, 220, 852));
    EXPECT_TRUE (prefs().instancesVisible()) << "stored at once";
    EXPECT_EQ (editor->instancePanel().getNumRows(), 1) << "the panel lists this rack";

    editor->setInstancesOpen (false);
    EXPECT_EQ (size(), juce::Point<int> (1600, 900));
    EXPECT_EQ (editor->getConstrainer()->getMaximumWidth(), 1600);
    EXPECT_FALSE (editor->instancePanel().isVisible());
    EXPECT_FALSE (prefs().instancesVisible());
    EXPECT_FALSE (body().instancesButton.getToggleState());

    click (body().instancesButton);
    EXPECT_TRUE (editor->instancesOpen()) << "the Instances button opens it";
    EXPECT_TRUE (body().instancesButton.getToggleState());
}

TEST_F (RackEditorTest, GripDragsResizeWithinTheLimits)
{
    open();
    editor->setSize (1000, 900);
    dragGrip ({40, -20});
    EXPECT_EQ (size(), juce::Point<int> (1040, 880));
    dragGrip ({-1000, -1000});
    EXPECT_EQ (size(), juce::Point<int> (820, 748));
    dragGrip ({1000, 1000});
    EXPECT_EQ (size(), juce::Point<int> (1600, 1138));
    dragGrip ({-50, -50}, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (size(), juce::Point<int> (1600, 1138)) << "only the left button resizes";

    editor->setInstancesOpen (true);
    dragGrip ({-2000, 0});
    EXPECT_EQ (size().x, 1040);
    dragGrip ({2000, 0});
    EXPECT_EQ (size().x, 1820);
    EXPECT_EQ (editor->resizeGrip().getBounds(), Rect (1802, 1120, 18, 18));
}

TEST_F (RackEditorTest, TheSizeBoxNamesThePresetAndChoosingOneResizesAndStoresIt)
{
    open();
    editor->setSize (1000, 800);
    EXPECT_EQ (body().sizeBox.getText(), "Custom");
    editor->setSize (1120, 868);
    EXPECT_EQ (body().sizeBox.getText(), "Medium");
    editor->setInstancesOpen (true);
    EXPECT_EQ (size(), juce::Point<int> (1340, 868));
    EXPECT_EQ (body().sizeBox.getText(), "Medium");

    body().sizeBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (size(), juce::Point<int> (1540, 988));
    EXPECT_EQ (prefs().sizePreset(), 2);
}

TEST_F (RackEditorTest, TheSizeBoxTicksTheSizeChosenAndSaysWhenTheScreenHeldLessOfIt)
{
    using Size = juce::Point<int>;
    if (!qb::test::hasDisplay() || !qb::test::pointer::available())
        GTEST_SKIP() << "needs a display";
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    if (screen.getWidth() < 1600 || screen.getHeight() < 900)
        GTEST_SKIP() << "the display (" << screen.toString() << ") is too small for the trial";

    // A 1600 x 900 display with the rack window below a host's 34-high bar, as in Ardour's
    // plug-in window: 866 rows for the rack. The host leaves the rack window as the rack sizes it.
    const qb::test::pointer::ScopedWorkArea workArea (0, 0, 1600, 900);
    constexpr int kBar = 34;
    open();
    HostWindow host ({820, 748 + kBar});
    host.addAndMakeVisible (*editor);
    editor->setTopLeftPosition (0, kBar);
    juce::int64 ms = 0;
    tickAt (ms += 100);

    struct Row
    {
        const char* what;
        std::function<void()> choose;
        Size rack;
        const char* text;
        int ticked; // the item the size menu ticks, 0 for none
        Size stored;
    };
    const auto menu = [this] (int id)
    { return [this, id] { body().sizeBox.setSelectedId (id, juce::sendNotificationSync); }; };
    const Row rows[]{
        {"Large from the menu", menu (3), {1320, 866}, "Large . fitted", 3, {1320, 988}},
        {"Small from the menu", menu (1), {820, 748}, "Small", 1, {820, 748}},
        {"Medium from the menu", menu (2), {1120, 866}, "Medium . fitted", 2, {1120, 868}},
        {"the grip dragged",
         [this] {
             dragGrip ({-100, -50});
         },
         {1020, 816},
         "Custom",
         0,
         {1020, 816}},
        {"Large from the menu again", menu (3), {1320, 866}, "Large . fitted", 3, {1320, 988}},
        {"the host window's edge dragged",
         [this] { editor->setSize (1200, 800); },
         {1200, 800},
         "Custom",
         0,
         {1200, 800}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        row.choose();
        tickAt (ms += 5000); // past any wait for the host's answer, and the save
        EXPECT_EQ (editor->rackSize(), row.rack);
        EXPECT_EQ (body().sizeBox.getText(), line (row.text));
        EXPECT_EQ (body().sizeBox.getSelectedId(), row.ticked);
        EXPECT_EQ (Size (prefs().editorWidth(), prefs().editorHeight()), row.stored);
        if (row.ticked > 0)
        {
            EXPECT_EQ (prefs().sizePreset(), row.ticked - 1);
        }
        // The box's whole text is seen.
        auto& box = body().sizeBox;
        const auto* text = dynamic_cast<juce::Label*> (box.getChildComponent (0));
        ASSERT_NE (text, nullptr);
        EXPECT_TRUE (qb::rack::ui::statusTextFits (
            box.getText(), text->getFont(),
            text->getBorderSize().subtractedFrom (text->getLocalBounds()).getWidth()))
            << qb::ui::type::stringWidth (text->getFont(), box.getText()) << " wide in "
            << text->getBorderSize().subtractedFrom (text->getLocalBounds()).getWidth();
    }
    editor->setVisible (false);
    host.removeChildComponent (editor.get());
}

TEST_F (RackEditorTest, ASizeTheHostAnswersWithItsOwnLargerWindowIsKeptAndNamedAsTheRacks)
{
    prefs().setEditorSize (1320, 988); // Large, as the other format's window left it
    open();
    ASSERT_EQ (size(), juce::Point<int> (1320, 988));

    // Each size the rack asks for is answered with the host's own window, as Ardour 7 answers an
    // LV2's: the rack keeps it at the window's top-left, its grip at the rack's corner.
    const auto hostAnswers = [this] { editor->setSize (1320, 988); };
    struct Row
    {
        const char* what;
        std::function<void()> ask;
        const char* sizeBoxText;
        Rect grip;
        std::optional<juce::Point<int>> stored = std::nullopt; // none: the rack's size, without the panel
    };
    const Row rows[]{
        {"Small from the size menu", [this] { body().sizeBox.setSelectedId (1, juce::sendNotificationSync); },
         "Small", Rect (802, 730, 18, 18)},
        {"the grip dragged outwards",
         [this] {
             dragGrip ({100, 40});
         },
         "Custom", Rect (902, 770, 18, 18)},
        {"the grip dragged inwards",
         [this] {
             dragGrip ({-60, -20});
         },
         "Custom", Rect (842, 750, 18, 18)},
        {"the panel opened", [this] { editor->setInstancesOpen (true); }, "Custom", Rect (1062, 750, 18, 18)},
        // Once the panel closes, the host's window it kept is the rack's to fill (nothing stored).
        {"the panel closed", [this] { editor->setInstancesOpen (false); }, "Large", Rect (1302, 970, 18, 18),
         juce::Point<int> (860, 768)},
        {"Medium from the size menu",
         [this] { body().sizeBox.setSelectedId (2, juce::sendNotificationSync); }, "Medium",
         Rect (1102, 850, 18, 18)},
    };
    juce::int64 ms = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        row.ask();
        hostAnswers();
        EXPECT_EQ (size(), juce::Point<int> (1320, 988)) << "the host's window";
        EXPECT_EQ (body().sizeBox.getText(), row.sizeBoxText);
        EXPECT_EQ (editor->resizeGrip().getBounds(), row.grip);
        EXPECT_EQ (body().sizeBox.getBounds().getRight(), row.grip.getRight() - 24);
        tickAt (ms += 1000);
        EXPECT_EQ (prefs().editorWidth(),
                   row.stored ? row.stored->x : row.grip.getRight() - (editor->instancesOpen() ? 220 : 0));
        EXPECT_EQ (prefs().editorHeight(), row.stored ? row.stored->y : row.grip.getBottom());
    }
    EXPECT_EQ (prefs().sizePreset(), 1) << "with Medium's size";

    // The user drags the host window's edge: a size of the host's own, which the rack fills.
    editor->setSize (1500, 1000);
    EXPECT_EQ (editor->resizeGrip().getBounds(), Rect (1482, 982, 18, 18));
    EXPECT_EQ (body().sizeBox.getText(), "Custom");
}

TEST_F (RackEditorTest, AHostsRestoredWindowAroundTheOpeningRackLeavesTheRackAtItsStoredSizeAndIsNeverStored)
{
    prefs().setEditorSize (820, 748); // Small, chosen before the host's session was saved
    openFresh();
    ASSERT_EQ (size(), juce::Point<int> (820, 748));

    // The host opens its own saved window around the plug-in, larger than the rack, as Ardour 7
    // does for an LV2 in a reopened session; the rack stays at its stored size inside it.
    editor->setSize (1120, 902);
    tickAt (0);
    editor->setSize (1120, 902);
    tickAt (1000);
    EXPECT_EQ (editor->rackSize(), juce::Point<int> (820, 748));
    EXPECT_EQ (body().sizeBox.getText(), "Small");
    EXPECT_EQ (editor->resizeGrip().getBounds(), Rect (802, 730, 18, 18));
    EXPECT_EQ (prefs().editorWidth(), 820);
    EXPECT_EQ (prefs().editorHeight(), 748);
    EXPECT_EQ (prefs().sizePreset(), 0);

    // Once the window has opened the rack is still Small at the window's top-left: the host's
    // window stays the host's, the size box names the size chosen, and nothing is stored.
    tickAt (RackV3Editor::kOpeningMs);
    EXPECT_EQ (editor->rackSize(), juce::Point<int> (820, 748));
    EXPECT_EQ (body().sizeBox.getText(), "Small");
    EXPECT_EQ (editor->resizeGrip().getBounds(), Rect (802, 730, 18, 18));
    tickAt (RackV3Editor::kOpeningMs + 1000);
    EXPECT_EQ (prefs().editorWidth(), 820);
    EXPECT_EQ (prefs().editorHeight(), 748);

    // The user drags the host window's edge: that size is the rack's.
    editor->setSize (1140, 920);
    tickAt (RackV3Editor::kOpeningMs + 2000);
    EXPECT_EQ (editor->rackSize(), juce::Point<int> (1140, 920));
    EXPECT_EQ (prefs().editorWidth(), 1140);
    EXPECT_EQ (prefs().editorHeight(), 920);
}

TEST_F (RackEditorTest, WhenTheOpeningEndsTheRackKeepsItsStoredSizeInALargerHostWindowAndIsDrawnAtASmallerOne)
{
    // A VST3 host stand-in: the rack opens at the smallest, asks for the stored size once shown
    // and the host follows; 500 ms later the host's window is resized (its saved window
    // restored). At 3 s the rack keeps the stored size where the window holds it, and is drawn
    // at the window where it holds less.
    using Size = juce::Point<int>;
    struct Row
    {
        const char* what;
        Size stored;
        Size hostWindow;
        Size rack;
        const char* sizeBoxText;
    };
    const Row rows[]{
        {"larger than Small", {820, 748}, {1100, 900}, {820, 748}, "Small"},
        {"larger than Medium", {1120, 868}, {1400, 1000}, {1120, 868}, "Medium"},
        {"Large's size around Small", {820, 748}, {1320, 988}, {820, 748}, "Small"},
        {"smaller than Large", {1320, 988}, {1000, 800}, {1000, 800}, "Large . fitted"},
        {"the size asked", {1320, 988}, {1320, 988}, {1320, 988}, "Large"},
        {"beyond the largest rack", {1320, 988}, {1700, 1200}, {1320, 988}, "Large"},
        {"a dragged size", {912, 760}, {1000, 800}, {912, 760}, "Custom"},
        {"smaller than a dragged size", {1000, 900}, {912, 800}, {912, 800}, "Custom"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        editor.reset();
        prefs().file().deleteFile();
        prefs().setEditorSize (row.stored.x, row.stored.y);
        const auto rackXml = prefs().file().loadFileAsString();
        {
            LoadedAs wrapper (juce::AudioProcessor::wrapperType_VST3);
            openFresh();
        }
        juce::Component host;
        host.addAndMakeVisible (*editor);
        tickAt (0); // shown: the rack asks for the stored size
        ASSERT_EQ (size(), row.stored);
        for (int ms = 30; ms <= 3000; ms += 30)
        {
            if (ms == 510)
                editor->setSize (row.hostWindow.x, row.hostWindow.y);
            tickAt (ms);
        }
        EXPECT_EQ (editor->rackSize(), row.rack);
        EXPECT_EQ (body().sizeBox.getText(), line (row.sizeBoxText));
        EXPECT_EQ (editor->resizeGrip().getBounds().getBottomRight(), row.rack);
        EXPECT_EQ (prefs().file().loadFileAsString(), rackXml) << "rack.xml as it was";
        editor.reset();
    }
}

TEST_F (RackEditorTest, ASizeTheUserChoseWhileTheWindowOpenedStaysTheRacksInTheHostsLargerAnswer)
{
    using Size = juce::Point<int>;
    struct Row
    {
        const char* what;
        std::function<void()> choose;
        Size rack;
    };
    const Row rows[]{
        {"Small from the size menu",
         [this] { body().sizeBox.setSelectedId (1, juce::sendNotificationSync); },
         {820, 748}},
        {"the panel opened", [this] { editor->setInstancesOpen (true); }, {1540, 988}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        editor.reset();
        prefs().file().deleteFile();
        prefs().setEditorSize (1320, 988);
        {
            LoadedAs wrapper (juce::AudioProcessor::wrapperType_VST3);
            openFresh();
        }
        juce::Component host;
        host.addAndMakeVisible (*editor);
        tickAt (0);
        // The user chooses at 300 ms; the host answers with its own larger window (Ardour 7's
        // LV2 window grows but never shrinks).
        for (int ms = 30; ms <= 3000; ms += 30)
        {
            if (ms == 300)
                row.choose();
            if (ms == 510)
                editor->setSize (1600, 1138);
            tickAt (ms);
        }
        EXPECT_EQ (editor->rackSize(), row.rack);
        editor.reset();
    }
}

TEST_F (RackEditorTest, AnLv2ReopenedInAHostWindowSmallerThanItsStoredSizeFillsItOnceItHasOpened)
{
    constexpr juce::Point<int> kLarge{1320, 988}, kSmall{820, 748}, kRestored{1120, 902};
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    if (screen.getWidth() < kLarge.x || screen.getHeight() < kLarge.y)
        GTEST_SKIP() << "the display (" << screen.toString() << ") cannot show the Large window";

    // Ardour 7 reopening a session with an LV2: its window restored at a size between Small and
    // the stored Large, and the plug-in's own window given the smallest size inside it, which
    // the host never resizes again.
    prefs().setEditorSize (kLarge.x, kLarge.y);
    {
        LoadedAs wrapper (juce::AudioProcessor::wrapperType_LV2);
        openFresh();
    }
    HostWindow host (kRestored);
    PlugInWindow plugIn (*editor, host);
    bool shown = true;
    editor->showing = [&shown] { return shown; };
    tickAt (0); // the rack asks for the stored size
    plugIn.hostResizes (kSmall);
    for (int ms = 30; ms <= 3000; ms += 30)
        tickAt (ms);

    EXPECT_EQ (juce::Point<int> (plugIn.getWidth(), plugIn.getHeight()), kRestored) << "the plug-in's window";
    EXPECT_EQ (editor->rackSize(), kRestored);
    EXPECT_EQ (body().sizeBox.getText(), line ("Large . fitted"));
    EXPECT_EQ (prefs().editorWidth(), kLarge.x) << "the stored size as it was";
    EXPECT_EQ (prefs().editorHeight(), kLarge.y);
    const auto background = body().theme.background.getARGB() & 0xffffffu;
    int others = -1;
    EXPECT_TRUE (qb::test::pumpUntil (
        [&] {
            return (others = pixelsBeyondTheRackOtherThan (host.getScreenBounds(), kRestored, background)) ==
                   0;
        },
        5000))
        << others << " pixels of the host's window are not the rack's";
}

TEST_F (RackEditorTest, TheSizeHintsGiveTheSizeAskedAndOnceAnsweredNoMinimumToSpeakOf)
{
    if (!qb::test::hasDisplay() || !qb::test::pointer::available())
        GTEST_SKIP() << "needs a display";
    // A GTK host reads the plug-in window's size hints through suil: the minimum as what its
    // window must hold as it lays it out after a request (so it grows to the size asked), and
    // as the least it sizes the plug-in's window to, centring a larger one in its window; the
    // base size as the natural size, which GTK refuses below the minimum. While a request
    // waits both are the size asked; once answered the minimum is 1 x 1, so a host window
    // dragged smaller is followed (jalv.gtk3 centred the rack past its window's top-left corner
    // otherwise).
    prefs().setEditorSize (820, 748);
    {
        LoadedAs wrapper (juce::AudioProcessor::wrapperType_LV2);
        open();
    }
    HostWindow host ({820, 748});
    PlugInWindow plugIn (*editor, host);
    HostFitsItsWindow follows (host, plugIn, {});
    tickAt (100);
    struct Row
    {
        const char* what;
        std::function<void()> ask;
    };
    const Row sizes[]{
        {"Small", [this] { body().sizeBox.setSelectedId (1, juce::sendNotificationSync); }},
        {"Medium", [this] { body().sizeBox.setSelectedId (2, juce::sendNotificationSync); }},
        {"Large", [this] { body().sizeBox.setSelectedId (3, juce::sendNotificationSync); }},
        {"the grip dragged in from Large",
         [this] {
             dragGrip ({-150, -60});
         }},
    };
    for (const bool panelOpen : {false, true})
        for (const auto& row : sizes)
        {
            SCOPED_TRACE (juce::String (row.what) + (panelOpen ? ", panel open" : ", panel closed"));
            editor->setInstancesOpen (panelOpen);
            const auto hintsNow = [&plugIn]
            {
                const auto hints = qb::test::pointer::sizeHintsOf (
                    (unsigned long) (juce::pointer_sized_uint) plugIn.getPeer()->getNativeHandle());
                EXPECT_TRUE (hints.has_value());
                return hints.value_or (qb::test::pointer::SizeHints{});
            };
            // Once answered, the host may size the plug-in's window to any size (the rack keeps
            // its own from the window's top-left corner).
            const std::pair<int, int> smallest (1, 1);
            const auto before = size();
            row.ask();
            if (size() != before)
            {
                const auto waiting = hintsNow();
                const std::pair<int, int> requested (size().x, size().y);
                EXPECT_EQ (waiting.minimum, requested) << "while the request waits";
                EXPECT_EQ (waiting.base, requested);
            }
            tickAt (200);
            const juce::Point<int> window (plugIn.getWidth(), plugIn.getHeight());
            EXPECT_EQ (window, size()) << "the plug-in's window holds the rack";
            const auto hints = hintsNow();
            const std::pair<int, int> asked (window.x, window.y);
            EXPECT_EQ (hints.minimum, smallest) << "once the host answered";
            EXPECT_EQ (hints.base, asked);
            EXPECT_EQ (hints.maximum, std::pair (panelOpen ? 1820 : 1600, 1138));
            // The user drags the host window's edge (the host resizes the plug-in's window, and
            // JUCE rewrites the hints with its size alone): the rack takes that size, and the
            // hints say so.
            const auto dragged = window + juce::Point<int> (10, 6);
            plugIn.hostResizes (dragged);
            const auto again = hintsNow();
            EXPECT_EQ (again.minimum, smallest);
            EXPECT_EQ (again.base, std::pair (dragged.x, dragged.y));
        }
}

TEST_F (RackEditorTest, ClosingThePanelAsksForTheSizeChosenAgainWhereverTheScreenHoldsIt)
{
    using Size = juce::Point<int>;
    constexpr Size kLarge{1320, 988};
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";
    const auto userArea = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    if (userArea.getWidth() < 1600 || userArea.getHeight() < kLarge.y || !qb::test::pointer::available())
        GTEST_SKIP() << "the display (" << userArea.toString() << ") cannot show the Large window";

    // Large chosen, in a host's window that follows the rack, placed where the screen holds
    // the whole Large but not Large with the panel beside it: the panel opens at what the
    // screen holds, and closing it gives the whole Large back, or as much as the screen holds.
    struct Row
    {
        const char* what;
        int userWidth; // the display's user area, from its left edge, where the host's window is
        Size withPanel, closed;
        const char* closedText;
    };
    const Row rows[]{
        {"the whole Large fits", 1400, {1400, 988}, kLarge, "Large"},
        {"less than Large fits", 1200, {1200, 988}, {1200, 988}, "Large . fitted"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        editor.reset();
        prefs().setEditorSize (kLarge.x, kLarge.y);
        open();
        const qb::test::pointer::ScopedWorkArea workArea (0, 0, row.userWidth, userArea.getHeight());
        HostWindow host (kLarge);
        PlugInWindow plugIn (*editor, host);
        HostFitsItsWindow follows (host, plugIn, {});
        tickAt (100);
        ASSERT_EQ (editor->rackSize(), Size (std::min (kLarge.x, row.userWidth), kLarge.y));

        editor->setInstancesOpen (true);
        tickAt (200);
        EXPECT_EQ (editor->rackSize(), row.withPanel);
        EXPECT_EQ (body().sizeBox.getText(), line ("Large . fitted"));

        editor->setInstancesOpen (false);
        tickAt (300);
        EXPECT_EQ (editor->rackSize(), row.closed);
        EXPECT_EQ (size(), row.closed) << "the host followed";
        EXPECT_EQ (body().sizeBox.getText(), line (row.closedText));
        tickAt (3000);
        EXPECT_EQ (Size (prefs().editorWidth(), prefs().editorHeight()), kLarge) << "the size chosen stays";
    }
}

TEST_F (RackEditorTest, ClosingThePanelInAHostWindowThatStaysWiderLeavesTheRackFillingIt)
{
    using Size = juce::Point<int>;
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";
    // Small with the panel, in a host's window that keeps the width it first had (Ardour 7 holds
    // a VST3's first size as its window's minimum) and gives the plug-in's window its own size
    // back a few turns later.
    prefs().setEditorSize (820, 748);
    prefs().setInstancesVisible (true);
    open();
    HostWindow host ({1040, 748});
    PlugInWindow plugIn (*editor, host);
    LateHost late (host, plugIn, 3, true);
    // Until the host has answered every resize the rack asked for, and the rack heard it: the
    // answer comes turns of the message loop later, which a loaded machine spreads out.
    const auto answered = [&late]
    {
        qb::test::pumpMessages (20);
        ASSERT_TRUE (qb::test::pumpUntil ([&late] { return late.settled(); }, 5000))
            << "the host never answered";
        qb::test::pumpMessages (20);
    };
    tickAt (100);
    ASSERT_EQ (editor->rackSize(), Size (1040, 748));

    editor->setInstancesOpen (false);
    answered();
    tickAt (200);
    EXPECT_GE (late.answers, 1);
    EXPECT_EQ (size(), Size (1040, 748)) << "the host's window";
    EXPECT_EQ (editor->rackSize(), Size (1040, 748)) << "the rack fills it";
    EXPECT_EQ (body().sizeBox.getText(), "Small") << "named as chosen: the host's size is not the user's";
    EXPECT_EQ (editor->resizeGrip().getBounds(), Rect (1022, 730, 18, 18));
    tickAt (3000);
    EXPECT_EQ (Size (prefs().editorWidth(), prefs().editorHeight()), Size (820, 748))
        << "the size chosen stays";
    EXPECT_FALSE (prefs().instancesVisible());

    // The panel opened and closed again, time after time: it opens beside the size chosen, not
    // beside the rack's fill of the wider window, so the window never grows by the panel's
    // width at each opening (Ardour's LV2 window, which never shrinks, grew 220 px a cycle).
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        SCOPED_TRACE (cycle);
        editor->setInstancesOpen (true);
        answered();
        tickAt (3100 + cycle * 200);
        EXPECT_EQ (editor->rackSize(), Size (1040, 748)) << "Small beside the panel";
        EXPECT_EQ (size(), Size (1040, 748)) << "the host's window";
        editor->setInstancesOpen (false);
        answered();
        tickAt (3200 + cycle * 200);
        EXPECT_EQ (editor->rackSize(), Size (1040, 748)) << "the rack fills it";
    }
    tickAt (6000);
    EXPECT_EQ (Size (prefs().editorWidth(), prefs().editorHeight()), Size (820, 748))
        << "the size chosen stays";

    // Small chosen from the menu is the rack's again, drawn Small inside the host's wider window.
    // The box ticks Small already: its popup clears the box before it selects the item chosen.
    body().sizeBox.setSelectedId (0, juce::dontSendNotification);
    body().sizeBox.setSelectedId (1, juce::sendNotificationSync);
    answered();
    tickAt (6100);
    EXPECT_EQ (editor->rackSize(), Size (820, 748));
    EXPECT_EQ (body().sizeBox.getText(), "Small");
    editor->setVisible (false);
}

TEST_F (RackEditorTest, NoSizeAHostGivesWhileItsWindowOpensOrRestoresIsStoredHoweverLate)
{
    // A host stand-in for Ardour 7's VST3 window: the rack window is a child of the host's, which
    // gives it sizes as the VST3 wrapper passes on the host's: 1 x 1 as it maps its window, then
    // the window it saved with the session (1001 x 850 with its 34-high bar: 1001 x 816 for the
    // plug-in), before the window shows, as the rack asks for its stored size, late, or at the
    // opening and once more long after. The rack opens at the smallest and asks for the stored
    // size once shown; rack.xml keeps what the user chose, and the size box names it.
    using Size = juce::Point<int>;
    static constexpr Size kOne{1, 1}, kRestored{1001, 816};
    struct Stored
    {
        const char* what;
        Size size;
        const char* whole;  // the size box while the rack has the whole size
        const char* fitted; // while the rack is drawn at the host's window
    };
    const Stored storedSizes[]{
        // The host's window is larger than Small: the rack stays Small inside it.
        {"Small", {820, 748}, "Small", "Small"},
        {"Medium", {1120, 868}, "Medium", "Medium . fitted"},
        {"Large", {1320, 988}, "Large", "Large . fitted"},
        {"a dragged size", {912, 760}, "Custom", "Custom"},
    };
    constexpr int kBeforeShown = -1;
    struct When
    {
        const char* what;
        std::vector<int> msAfterRequest; // when the host gives 1 x 1 and then its window
    };
    const When whens[]{
        {"before the window shows", {kBeforeShown}},
        {"as the rack asks", {30}},
        {"late", {1500}},
        {"at the opening and long after", {kBeforeShown, 5000}},
    };
    for (const auto& stored : storedSizes)
        for (const auto& when : whens)
        {
            SCOPED_TRACE (juce::String (stored.what) + ", " + when.what);
            editor.reset();
            prefs().file().deleteFile();
            prefs().setEditorSize (stored.size.x, stored.size.y);
            const auto rackXml = prefs().file().loadFileAsString();
            {
                LoadedAs wrapper (juce::AudioProcessor::wrapperType_VST3);
                openFresh();
            }
            juce::Component host;
            host.addAndMakeVisible (*editor);
            bool shown = false;
            editor->showing = [&shown] { return shown; };
            const auto hostGives = [this]
            {
                editor->setSize (kOne.x, kOne.y);
                editor->setSize (kRestored.x, kRestored.y);
            };

            tickAt (0);
            if (when.msAfterRequest.front() == kBeforeShown)
                hostGives();
            shown = true;
            tickAt (100); // the rack asks for the stored size
            for (int ms = 110; ms <= 8000; ms += 10)
            {
                if (std::find (when.msAfterRequest.begin(), when.msAfterRequest.end(), ms - 100) !=
                    when.msAfterRequest.end())
                    hostGives();
                if (ms % 30 == 0)
                    tickAt (ms);
            }
            // Once the window has opened, the rack keeps the size stored, drawn at the host's
            // window as it then is where that holds less: the restored window where the host
            // gave it after the rack's request or the rack asked for nothing (Small, the size it
            // opened at), else the size asked. A restored window given long after that is the
            // host's again, drawn at as far as it holds the rack.
            const bool asksOnceShown = stored.size != Size (820, 748);
            const bool givenWhileOpening =
                std::any_of (when.msAfterRequest.begin(), when.msAfterRequest.end(),
                             [] (int ms) { return ms != kBeforeShown && ms < RackV3Editor::kOpeningMs; });
            const Size storedWithinRestored (std::min (stored.size.x, kRestored.x),
                                             std::min (stored.size.y, kRestored.y));
            const auto atTheOpening =
                !asksOnceShown || givenWhileOpening ? storedWithinRestored : stored.size;
            const bool givenLater = when.msAfterRequest.back() >= RackV3Editor::kOpeningMs;
            const auto drawnAt = givenLater ? Size (std::min (atTheOpening.x, kRestored.x),
                                                    std::min (atTheOpening.y, kRestored.y))
                                            : atTheOpening;
            EXPECT_EQ (editor->rackSize(), drawnAt);
            EXPECT_EQ (body().sizeBox.getText(),
                       line (drawnAt == stored.size ? stored.whole : stored.fitted));
            EXPECT_EQ (prefs().file().loadFileAsString(), rackXml) << "rack.xml as it was";

            // The user drags the host window's edge: that size is stored.
            editor->setSize (1040, 800);
            tickAt (9000);
            EXPECT_EQ (Size (prefs().editorWidth(), prefs().editorHeight()), Size (1040, 800));
            EXPECT_EQ (body().sizeBox.getText(), "Custom");
            editor.reset();
        }
}

TEST_F (RackEditorTest, TheOpeningCountsFromTheFirstShowNotFromTheFirstTick)
{
    prefs().setEditorSize (820, 748);
    openFresh();
    bool shown = false;
    editor->showing = [&shown] { return shown; };

    // The host makes the window and ticks it for a while before it shows it, then shows it
    // inside its own restored window, larger than the rack.
    tickAt (0);
    tickAt (RackV3Editor::kOpeningMs + 1000);
    shown = true;
    tickAt (5000);
    editor->setSize (1120, 902);
    tickAt (5000 + RackV3Editor::kOpeningMs - 100);
    EXPECT_EQ (editor->rackSize(), juce::Point<int> (820, 748))
        << "the host's restored window, not the user's";
    EXPECT_EQ (prefs().editorWidth(), 820);
    EXPECT_EQ (prefs().editorHeight(), 748);

    // Once the window has been shown for the opening's length, a drag of the host's edge is the user's.
    tickAt (5000 + RackV3Editor::kOpeningMs);
    editor->setSize (1140, 920);
    EXPECT_EQ (editor->rackSize(), juce::Point<int> (1140, 920));
}

TEST_F (RackEditorTest,
        InAHostsWindowTheRackReachesNoFurtherThanTheAreasEdgesFromWhereTheWindowIsAndOpeningStoresNothing)
{
    if (!qb::test::hasDisplay() || !qb::test::pointer::available())
        GTEST_SKIP() << "needs a display";
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    if (screen.getWidth() < 1366 || screen.getHeight() < 768)
        GTEST_SKIP() << "the display (" << screen.toString() << ") is too small for the trial";

    // The display's user area (a window manager's work area), and where the host put its window.
    struct Display
    {
        const char* what;
        Rect userArea;
        juce::Point<int> large; // what Large gets there
    };
    // The host's 34-high bar above the rack must fit as well: on 1366 x 768 not even the
    // smallest rack (748) does, and it gets that.
    constexpr int kBar = 34;
    const Display displays[]{
        {"the whole display",
         screen,
         {std::min (1320, screen.getWidth()), std::min (988, screen.getHeight() - kBar)}},
        {"a 100-high panel at the bottom",
         screen.withTrimmedBottom (100),
         {1320, std::min (988, screen.getHeight() - 100 - kBar)}},
        {"1366 x 768", {0, 0, 1366, 768}, {1320, 748}},
    };
    struct Position
    {
        const char* what;
        juce::Point<int> at;
    };
    const Position positions[]{
        {"at the top-left", {0, 0}},
        {"far right", {screen.getWidth() - 500, 0}},
        {"low", {0, screen.getHeight() - 300}},
        {"low and far right", {screen.getWidth() - 400, screen.getHeight() - 200}},
    };
    for (const auto& display : displays)
    {
        const qb::test::pointer::ScopedWorkArea workArea (display.userArea.getX(), display.userArea.getY(),
                                                          display.userArea.getWidth(),
                                                          display.userArea.getHeight());
        for (const auto& position : positions)
        {
            SCOPED_TRACE (juce::String (display.what) + ", " + position.what);
            prefs().file().deleteFile();
            prefs().setEditorSize (1320, 988); // Large, as the user chose it in another window
            const auto stored = prefs().file().loadFileAsString();

            openFresh();
            {
                // The rack window below the host's 34-high bar, as in Ardour's plug-in window.
                HostWindow host ({1320, 988 + kBar}, position.at);
                host.addAndMakeVisible (*editor);
                editor->setTopLeftPosition (0, kBar);
                ASSERT_EQ (editor->getScreenPosition(), position.at + juce::Point<int> (0, kBar));
                for (int ms = 0; ms <= 3000; ms += 100)
                    tickAt (ms);
                // No wider or taller than reaches the area's right and bottom edges from where the
                // window is, so its footer stays on screen wherever the smallest rack fits.
                const juce::Point<int> large (
                    std::clamp (display.userArea.getRight() - position.at.x, 820, display.large.x),
                    std::clamp (display.userArea.getBottom() - position.at.y - kBar, 748, display.large.y));
                EXPECT_EQ (editor->rackSize(), large);
                EXPECT_EQ (body().sizeBox.getText(),
                           line (large == juce::Point<int> (1320, 988) ? "Large" : "Large . fitted"));
                EXPECT_EQ (body().sizeBox.getSelectedId(), 3) << "Large ticked in the size menu";
                editor->setVisible (false);
                host.removeChildComponent (editor.get());
            }
            editor.reset();
            EXPECT_EQ (prefs().file().loadFileAsString(), stored) << "rack.xml as it was";
        }
    }
}

TEST_F (RackEditorTest, AHostsLateAnswerToTheRacksRequestIsNeverTakenForTheUsersSize)
{
    using Size = juce::Point<int>;
    constexpr Size kDragged{912, 748}, kSmall{820, 748}, kLarge{1320, 988};
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";
    const auto userArea = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    if (userArea.getWidth() < kLarge.x || userArea.getHeight() < kLarge.y)
        GTEST_SKIP() << "the display (" << userArea.toString() << ") cannot show the Large window";

    struct Row
    {
        const char* what;
        int turns;
        bool keepsLarger;
        Size afterSmall; // the plug-in's window once the host has answered Small
    };
    const Row rows[]{
        {"a host that keeps its larger window, one turn late (Ardour's LV2)", 1, true, kLarge},
        {"a host that keeps its larger window, three turns late", 3, true, kLarge},
        {"a host that follows, two turns late", 2, false, kSmall},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        prefs().file().deleteFile();
        {
            LoadedAs wrapper (juce::AudioProcessor::wrapperType_LV2);
            open();
        }
        HostWindow host (kDragged);
        PlugInWindow plugIn (*editor, host);
        LateHost late (host, plugIn, row.turns, row.keepsLarger);
        const auto answered = [&late] (int answers)
        { return qb::test::pumpUntil ([&] { return late.answers >= answers && late.settled(); }, 2000); };

        // The user drags the host window's edge: that size is the rack's, and stored.
        plugIn.hostResizes (kDragged);
        tickAt (1000);
        ASSERT_EQ (Size (prefs().editorWidth(), prefs().editorHeight()), kDragged);

        // Large, then Small from the size menu, each answered late.
        body().sizeBox.setSelectedId (3, juce::sendNotificationSync);
        ASSERT_TRUE (answered (1));
        tickAt (2000);
        EXPECT_EQ (editor->rackSize(), kLarge);
        body().sizeBox.setSelectedId (1, juce::sendNotificationSync);
        ASSERT_TRUE (answered (2));
        qb::test::pumpMessages (50);
        EXPECT_EQ (Size (plugIn.getWidth(), plugIn.getHeight()), row.afterSmall) << "the host's answer";
        EXPECT_EQ (editor->rackSize(), kSmall);
        for (juce::int64 ms = 2000; ms <= 6000; ms += 33)
            tickAt (ms);
        EXPECT_EQ (editor->rackSize(), kSmall);
        EXPECT_EQ (body().sizeBox.getText(), "Small");
        EXPECT_EQ (prefs().sizePreset(), 0);
        EXPECT_EQ (Size (prefs().editorWidth(), prefs().editorHeight()), kSmall) << "Small is stored";

        // Long after, the user drags the host window's edge: that is the rack's size again.
        host.setSize (1100, 900);
        plugIn.hostResizes ({1100, 900});
        tickAt (7000);
        EXPECT_EQ (editor->rackSize(), Size (1100, 900));
        EXPECT_EQ (Size (prefs().editorWidth(), prefs().editorHeight()), Size (1100, 900));
    }
}

TEST_F (RackEditorTest, OnlyTheUsersChoiceIsStoredNeverAFitOnScreenNorTheHostsLateAnswerToIt)
{
    // Ardour 7 with a VST3, Large chosen in another window: the window opens low on the screen
    // and is moved, and each fit the rack asks for is answered late (the answer waited for in
    // vain) with a window the window manager kept 34 shorter within the screen. What is stored
    // (rack.xml, the session's window) changes only with the user's own choice; a fit is drawn
    // and named after the size chosen.
    using Size = juce::Point<int>;
    if (!qb::test::hasDisplay() || !qb::test::pointer::available())
        GTEST_SKIP() << "needs a display";
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    if (screen.getWidth() < 1500 || screen.getHeight() < 1000)
        GTEST_SKIP() << "the display (" << screen.toString() << ") is too small for the trial";
    const qb::test::pointer::ScopedWorkArea workArea (0, 0, screen.getWidth(), 1000);
    constexpr int kKeptOff = 34;
    prefs().file().deleteFile();
    prefs().setEditorSize (1320, 988);
    {
        LoadedAs wrapper (juce::AudioProcessor::wrapperType_LV2);
        openFresh();
    }
    HostWindow host ({820, 748}, {100, 150});
    PlugInWindow plugIn (*editor, host);
    LateHost late (host, plugIn, 2, false, kKeptOff);
    juce::int64 ms = 0;
    const auto tickFor = [&] (int duration)
    {
        for (const auto end = ms + duration; ms < end; ms += 33)
        {
            qb::test::pumpMessages (2);
            tickAt (ms);
        }
    };

    struct Path
    {
        const char* what;
        std::function<void()> act;
        bool lateAnswer;    // the host answers after the rack stopped waiting for it
        Size drawn;         // the rack once the host has answered
        Size stored;        // rack.xml's and the session's size
        const char* preset; // rack.xml's sizePreset
        const char* box;    // the size box
    };
    const Path paths[]{
        {"the fit at its showing, low",
         [] {},
         true,
         {1320, 850 - kKeptOff},
         {1320, 988},
         "2",
         "Large . fitted"},
        {"the re-fit after a move lower",
         [&] { host.setTopLeftPosition (100, 200); },
         true,
         {1320, 800 - kKeptOff},
         {1320, 988},
         "2",
         "Large . fitted"},
        {"grown back after a move up",
         [&] { host.setTopLeftPosition (100, 60); },
         true,
         {1320, 940 - kKeptOff},
         {1320, 988},
         "2",
         "Large . fitted"},
        {"the grip",
         [&] {
             dragGrip ({-300, -100});
         },
         false,
         {1020, 940 - kKeptOff - 100 - kKeptOff},
         {1020, 940 - kKeptOff - 100},
         "<missing>",
         "Custom"},
        {"Medium from the menu",
         [&] { body().sizeBox.setSelectedId (2, juce::sendNotificationSync); },
         true,
         {1120, 868 - kKeptOff},
         {1120, 868},
         "1",
         "Medium . fitted"},
    };
    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.what);
        const int answersBefore = late.answers;
        path.act();
        // The rack asks, and the host answers: late, once the rack no longer waits for it.
        qb::test::pumpMessages (1);
        tickFor (1);
        if (path.lateAnswer)
            tickAt (ms += qb::rack::ui::RackArea::kAnswerWaitMs + 500);
        ASSERT_TRUE (
            qb::test::pumpUntil ([&] { return late.answers > answersBefore && late.settled(); }, 2000))
            << "no answer";
        tickFor (RackV3Editor::kSizeSaveDelayMs + 500);
        EXPECT_EQ (editor->rackSize(), path.drawn);
        EXPECT_EQ (body().sizeBox.getText(), line (path.box));
        const auto kept = processor->windowChoice();
        ASSERT_TRUE (kept.has_value());
        EXPECT_EQ (Size (kept->width, kept->height), path.stored) << "the session's window";
        EXPECT_EQ (Size (prefs().editorWidth(), prefs().editorHeight()), path.stored) << "rack.xml's size";
        EXPECT_EQ (
            qb::ui::openPreferenceFile (qb::ui::brandFolder(), RackPrefs::kFileName, "Quillbrook Rozu", false)
                ->getValue ("sizePreset", "<missing>"),
            path.preset);
    }
    editor->setVisible (false);
}

TEST_F (RackEditorTest, InAHostsWindowTheRackLeavesRoomForTheHostsTitleBarAndToolbar)
{
    using Size = juce::Point<int>;
    if (!qb::test::hasDisplay() || !qb::test::pointer::available())
        GTEST_SKIP() << "needs a display";
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    if (screen.getWidth() < 1600 || screen.getHeight() < 900)
        GTEST_SKIP() << "the display (" << screen.toString() << ") is too small for the trial";

    // The host's top-level window has a title bar from the window manager (its frame extents)
    // and a toolbar of its own above the plug-in's window; the rest is the rack's.
    struct Frame
    {
        const char* what;
        int titleBar, toolbar;
    };
    const Frame frames[]{
        {"no frame", 0, 0},
        {"a 24-high title bar", 24, 0},
        {"a 24-high title bar and a 34-high toolbar (Ardour's)", 24, 34},
    };
    struct Display
    {
        const char* what;
        Rect userArea;
    };
    const Display displays[]{
        {"1600 x 900", {0, 0, 1600, 900}},
        {"1600 x 1000 less a 30-high panel", {0, 30, 1600, screen.getHeight() - 30}},
        {"1366 x 768", {0, 0, 1366, 768}},
    };
    for (const auto& display : displays)
    {
        const qb::test::pointer::ScopedWorkArea workArea (display.userArea.getX(), display.userArea.getY(),
                                                          display.userArea.getWidth(),
                                                          display.userArea.getHeight());
        for (const auto& frame : frames)
            for (const auto low : {false, true})
            {
                SCOPED_TRACE (juce::String (display.what) + ", " + frame.what +
                              (low ? ", low" : ", at the top"));
                const int extra = frame.titleBar + frame.toolbar;
                const juce::Point<int> at (low ? 200 : 0, display.userArea.getY() + (low ? 400 : 0));
                // And no further right or down than the area's edges from where the window is.
                const Size large (std::min (1320, display.userArea.getRight() - at.x),
                                  std::clamp (std::min (display.userArea.getHeight() - extra,
                                                        display.userArea.getBottom() - at.y - extra),
                                              748, 988));
                prefs().file().deleteFile();
                prefs().setEditorSize (820, 748);
                {
                    LoadedAs wrapper (juce::AudioProcessor::wrapperType_LV2);
                    openFresh();
                }
                {
                    HostWindow host ({820, 748 + frame.toolbar}, at + juce::Point<int> (0, frame.titleBar));
                    qb::test::pointer::setFrameExtents (
                        (unsigned long) (juce::pointer_sized_uint) host.getPeer()->getNativeHandle(), 0, 0,
                        frame.titleBar, 0);
                    PlugInWindow plugIn (*editor, host);
                    plugIn.setTopLeftPosition (0, frame.toolbar);
                    HostFitsItsWindow fitting (host, plugIn, {0, frame.toolbar});
                    for (int ms = 0; ms <= 3000; ms += 100)
                        tickAt (ms);

                    body().sizeBox.setSelectedId (3, juce::sendNotificationSync);
                    tickAt (4000);
                    EXPECT_EQ (editor->rackSize(), large);
                    // On the area with the host's window at its top, the footer stays on screen
                    // wherever the smallest rack fits.
                    if (large.y > 748)
                    {
                        EXPECT_LE (extra + editor->rackSize().y, display.userArea.getHeight());
                    }
                    editor->setVisible (false);
                }
                // The host's windows go first: the plug-in's reads the editor as it goes.
                editor.reset();
            }
    }
}

/** Counts the errors the rack takes on JUCE's connection while it lives, in place of the test
    program's witness (which fails the test on each). */
class RackErrorCount
{
public:
    RackErrorCount()
        : replaced (qb::rack::ui::ScopedWindowSystemErrors::setWitness ([] (int, int, int) { ++taken; }))
    {
    }
    ~RackErrorCount() { qb::rack::ui::ScopedWindowSystemErrors::setWitness (replaced); }

    RackErrorCount (const RackErrorCount&) = delete;
    RackErrorCount& operator= (const RackErrorCount&) = delete;

    static inline std::atomic<int> taken{0};

private:
    qb::rack::ui::ScopedWindowSystemErrors::Witness replaced;
};

TEST_F (RackEditorTest, AnXErrorOfJucesConnectionReachesNoHandlerOfTheProgramWhileOrAfterRackWindowsLive)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";
    qb::test::pumpMessages (50); // a window of an earlier test may still be going
    ASSERT_TRUE (qb::test::programsXErrorHandlerIsInstalled());
    RackErrorCount count;
    // An error reaching the program's handler fails the test there: JUCE's connection is not one
    // of the program's own (tests/support/DisplayConnection.h).
    const auto raise = [&] (const char* when)
    {
        SCOPED_TRACE (when);
        const auto before = RackErrorCount::taken.load();
        qb::test::raiseXErrorOnJucesConnection();
        EXPECT_EQ (RackErrorCount::taken.load(), before + 1) << "the rack took it";
        EXPECT_TRUE (qb::test::programsXErrorHandlerIsInstalled()) << "the program's handler stays installed";
    };

    // A window on the desktop, its X window destroyed after the editor (as a wrapper's is), and
    // one off it.
    open();
    editor->addToDesktop (0);
    editor->setVisible (true);
    raise ("one window");
    auto second = std::make_unique<RackV3Editor> (*processor);
    editor.reset();
    qb::test::pumpMessages (50);
    raise ("the second of two windows left");
    second.reset();
    raise ("the last window just gone");
    qb::test::pumpMessages (50);
    raise ("the last window and its X window gone a while");
    open();
    editor.reset();
    qb::test::pumpMessages (50);
    raise ("another window come and gone");
}

TEST_F (RackEditorTest, AHostWindowLeftLargerThanThePlugInsOwnIsCoveredWithTheBackgroundWithoutAskingTheHost)
{
    constexpr juce::Point<int> kLarge{1320, 988}, kSmall{820, 748};
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    if (screen.getWidth() < kLarge.x || screen.getHeight() < kLarge.y)
        GTEST_SKIP() << "the display (" << screen.toString() << ") cannot show the Large window";

    prefs().setEditorSize (kLarge.x, kLarge.y);
    open();
    HostWindow host (kLarge);
    PlugInWindow plugIn (*editor, host);
    const auto background = body().theme.background.getARGB() & 0xffffffu;

    // Small from the size menu: the plug-in's own window shrinks and the host keeps its larger
    // window without resizing the plug-in's again, leaving the rest of its window to itself.
    body().sizeBox.setSelectedId (1, juce::sendNotificationSync);
    ASSERT_EQ (juce::Point<int> (plugIn.getWidth(), plugIn.getHeight()), kSmall);
    const int requests = plugIn.requests;

    // The window looks at the host's window on its ticks, and grows over it once the host has
    // kept it larger for two looks in a row.
    for (int i = 0; i <= 2 * RackV3Editor::kHostAreaCheckTicks; ++i)
        tickAt (1000 + 33 * i);
    EXPECT_EQ (juce::Point<int> (plugIn.getWidth(), plugIn.getHeight()), kLarge);
    EXPECT_EQ (size(), kLarge);
    EXPECT_EQ (plugIn.requests, requests) << "the host is asked for nothing";
    EXPECT_EQ (editor->rackSize(), kSmall);
    EXPECT_EQ (body().sizeBox.getText(), "Small");
    EXPECT_EQ (editor->resizeGrip().getBounds(), Rect (802, 730, 18, 18));
    tickAt (3000);
    EXPECT_EQ (prefs().editorWidth(), kSmall.x) << "the rack's size is stored, not the host's window";

    // On the screen the host's window shows the theme's background beyond the rack.
    int others = -1;
    EXPECT_TRUE (qb::test::pumpUntil (
        [&]
        { return (others = pixelsBeyondTheRackOtherThan (host.getScreenBounds(), kSmall, background)) == 0; },
        5000))
        << others << " pixels beyond the rack are not the background";

    // The user drags the host window's edge in; the host resizes the plug-in's window to it.
    host.setSize (1100, 900);
    plugIn.hostResizes ({1100, 900});
    EXPECT_EQ (editor->rackSize(), juce::Point<int> (1100, 900));
    EXPECT_EQ (plugIn.requests, requests);
}

TEST_F (RackEditorTest, AHostsLargerWindowIsCoveredOnlyWhereTheHostKeptItAfterASmallerRequestAndItSettles)
{
    using Size = juce::Point<int>;
    constexpr Size kLarge{1320, 988}, kMedium{1120, 868}, kSmall{820, 748};
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";
    const auto userArea = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    if (userArea.getWidth() < kLarge.x + 60 || userArea.getHeight() < kLarge.y)
        GTEST_SKIP() << "the display (" << userArea.toString() << ") cannot show the Large window";
    const Size kBeyond (userArea.getWidth() + 300, userArea.getHeight() + 200);
    const Size kUserArea (userArea.getWidth(), userArea.getHeight());
    // From the grip: narrower than Large and as much taller as the display holds.
    const Size kNarrowerTaller (1000, std::min (1000, userArea.getHeight()));

    enum class Host
    {
        growsOnly,  // grows its window to hold the plug-in's, never shrinks it (Ardour 7's LV2)
        fits,       // sizes its window to the plug-in's, plus its chrome
        neverAsked, // keeps a window larger than the plug-in's from the start; the rack asks nothing
    };
    enum class Ask
    {
        small,
        medium,
        narrowerTaller,
    };
    struct Step
    {
        Ask ask;
        Size plugIn; // the plug-in's window once things have settled
    };
    struct Row
    {
        const char* what;
        Host host;
        Size window; // the host's window at the start, or its chrome (fits)
        juce::AudioProcessor::WrapperType wrapper;
        std::vector<Step> steps;
    };
    const auto lv2 = juce::AudioProcessor::wrapperType_LV2;
    const Row rows[]{
        {"a host that keeps its larger window is covered, once per request",
         Host::growsOnly,
         kLarge,
         lv2,
         {{Ask::small, kLarge}, {Ask::medium, kLarge}, {Ask::narrowerTaller, {kLarge.x, kNarrowerTaller.y}}}},
        {"a host that follows the plug-in both ways",
         Host::fits,
         {0, 0},
         lv2,
         {{Ask::small, kSmall}, {Ask::medium, kMedium}, {Ask::narrowerTaller, kNarrowerTaller}}},
        {"a host that fits its window to the plug-in plus its chrome",
         Host::fits,
         {30, 20},
         lv2,
         {{Ask::small, kSmall}, {Ask::medium, kMedium}, {Ask::narrowerTaller, kNarrowerTaller}}},
        {"a host window beyond the display is covered up to its user area",
         Host::growsOnly,
         kBeyond,
         lv2,
         {{Ask::small, kUserArea}, {Ask::medium, kUserArea}}},
        {"under VST3 the host tells the plug-in its window's size",
         Host::growsOnly,
         kLarge,
         juce::AudioProcessor::wrapperType_VST3,
         {{Ask::small, kSmall}, {Ask::medium, kMedium}}},
        {"a larger window the rack never asked to shrink from",
         Host::neverAsked,
         kLarge + Size (60, 0),
         lv2,
         {}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        prefs().setEditorSize (kLarge.x, kLarge.y);
        {
            LoadedAs wrapper (row.wrapper);
            open();
        }
        HostWindow host (row.host == Host::fits ? kLarge + row.window : row.window);
        PlugInWindow plugIn (*editor, host);
        std::optional<HostFitsItsWindow> fitting;
        if (row.host != Host::neverAsked)
            fitting.emplace (host, plugIn, row.host == Host::fits ? row.window : Size(),
                             row.host == Host::growsOnly);

        const auto plugInSize = [&plugIn] { return Size (plugIn.getWidth(), plugIn.getHeight()); };
        juce::int64 from = 1000;
        const auto settle = [&] (Size expected)
        {
            Size atThreeSeconds;
            for (juce::int64 ms = from; ms <= from + 10'000; ms += 33)
            {
                tickAt (ms);
                if (ms <= from + 3000)
                    atThreeSeconds = plugInSize();
            }
            from += 20'000;
            EXPECT_EQ (plugInSize(), expected);
            EXPECT_EQ (plugInSize(), atThreeSeconds) << "nothing moves after the first seconds";
            if (row.host == Host::fits)
            {
                EXPECT_EQ (Size (host.getWidth(), host.getHeight()), plugInSize() + row.window)
                    << "the host's window settled around the plug-in's";
            }
        };

        if (row.steps.empty())
        {
            settle (kLarge);
            EXPECT_EQ (editor->rackSize(), kLarge);
        }
        int index = 0;
        for (const auto& step : row.steps)
        {
            SCOPED_TRACE (index++);
            Size asked;
            switch (step.ask)
            {
                case Ask::small:
                    body().sizeBox.setSelectedId (1, juce::sendNotificationSync);
                    asked = kSmall;
                    break;
                case Ask::medium:
                    body().sizeBox.setSelectedId (2, juce::sendNotificationSync);
                    asked = kMedium;
                    break;
                case Ask::narrowerTaller:
                    dragGrip (kNarrowerTaller - editor->rackSize());
                    asked = kNarrowerTaller;
                    break;
            }
            settle (step.plugIn);
            EXPECT_EQ (editor->rackSize(), asked);
        }
        fitting.reset();
    }
}

TEST_F (RackEditorTest, InAWindowOfItsOwnTheRackKeepsWithinTheDisplaysUserArea)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";
    const auto userArea = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    // The Standalone's window: a title bar above the rack window, placed where it was left.
    struct Row
    {
        const char* what;
        int openingPreset;
        int topFromBottom; // the window's top, above the user area's bottom
        int chosenId;      // size menu item chosen after opening (0: none)
    };
    const Row rows[]{
        {"Medium chosen low on the screen", 0, 800, 2},
        {"Large chosen", 0, userArea.getHeight() - 100, 3},
        {"opening at Large low on the screen", 2, 800, 0},
        {"the grip dragged down past the screen's bottom", 1, 900, -1},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        prefs().file().deleteFile();
        prefs().setSizePreset (row.openingPreset);
        const auto stored = prefs().file().loadFileAsString();
        open();
        juce::DocumentWindow window ("QB Rozu", juce::Colours::black, 0);
        window.setContentNonOwned (editor.get(), true);
        window.setTopLeftPosition (userArea.getX() + 40, userArea.getBottom() - row.topFromBottom);
        window.setVisible (true);
        tickAt (100);

        const auto preset =
            qb::rack::ui::layout::presetWindowSize (row.chosenId > 0 ? row.chosenId - 1 : row.openingPreset);
        if (row.chosenId > 0)
            body().sizeBox.setSelectedId (row.chosenId, juce::sendNotificationSync);
        else if (row.chosenId < 0)
            dragGrip ({0, 400});

        const auto bounds = window.getScreenBounds();
        EXPECT_TRUE (userArea.contains (bounds)) << bounds.toString() << " in " << userArea.toString();
        EXPECT_TRUE (userArea.contains (body().sizeBox.getScreenBounds()));
        // The size asked for, or as tall as the user area holds with the title bar.
        const auto rack = editor->rackSize();
        EXPECT_EQ (rack.x, preset.x);
        if (row.chosenId >= 0)
            EXPECT_TRUE (rack.y == preset.y || bounds.getHeight() == userArea.getHeight()) << rack.y;
        else
            EXPECT_EQ (bounds.getBottom(), userArea.getBottom()) << "the grip stops at the area's edge";
        if (row.chosenId == 0)
        {
            tickAt (2000);
            EXPECT_EQ (prefs().file().loadFileAsString(), stored)
                << "the fit on screen is the screen's, not stored";
        }
        window.clearContentComponent();
    }
}

TEST_F (RackEditorTest, ResizesWithin500MsWriteTheSizeOnceWithoutThePanel)
{
    open();
    tickAt (1000);
    EXPECT_EQ (prefs().editorWidth(), -1) << "the opening size is not the user's choice: nothing is written";
    prefs().setEditorSize (820, 748);

    editor->setInstancesOpen (true); // 1040 wide
    tickAt (1100);
    editor->setSize (1300, 900);
    tickAt (1200);
    editor->setSize (1320, 910);
    tickAt (1650);
    EXPECT_EQ (prefs().editorWidth(), 820) << "not yet: 500 ms after the last change";
    tickAt (1710);
    EXPECT_EQ (prefs().editorWidth(), 1100) << "the width without the panel";
    EXPECT_EQ (prefs().editorHeight(), 910);

    prefs().setEditorWidth (900); // anything written after this would replace it
    tickAt (2500);
    tickAt (5000);
    EXPECT_EQ (prefs().editorWidth(), 900) << "written once";
}

TEST_F (RackEditorTest, ASizeChangedJustBeforeTheWindowHidesOrClosesIsStillWritten)
{
    open();
    editor->setVisible (true);
    editor->setSize (1000, 800);
    editor->setVisible (false);
    EXPECT_FALSE (editor->isTicking()) << "a hidden window ticks nothing";
    EXPECT_EQ (prefs().editorWidth(), 1000);
    EXPECT_EQ (prefs().editorHeight(), 800);

    editor->setVisible (true);
    EXPECT_TRUE (editor->isTicking());
    editor->setSize (1100, 850);
    editor.reset();
    EXPECT_EQ (prefs().editorWidth(), 1100);
    EXPECT_EQ (prefs().editorHeight(), 850);
}

TEST_F (RackEditorTest, UnderTheAudioUnitWrapperASavedSizeIsNeitherUsedNorWritten)
{
    {
        auto p = prefs();
        p.setEditorWidth (1000);
        p.setEditorHeight (800);
        p.setSizePreset (1);
    }
    {
        AudioUnitWrapper au;
        open();
    }
    EXPECT_TRUE (editor->underAudioUnit());
    EXPECT_FALSE (editor->isResizable()) << "the host never resizes it";
    EXPECT_EQ (size(), juce::Point<int> (1120, 868));

    editor->setSize (1200, 900);
    tickAt (2000);
    editor->setInstancesOpen (true);
    EXPECT_FALSE (editor->isResizable());
    dragGrip ({30, 30});
    EXPECT_EQ (size(), juce::Point<int> (1450, 930)) << "the grip still resizes";
    body().sizeBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (prefs().sizePreset(), 0) << "the preset is stored under every wrapper";
    tickAt (4000);
    editor->setVisible (true);
    editor->setSize (1300, 900);
    editor->setVisible (false);
    editor.reset();
    EXPECT_EQ (prefs().editorWidth(), 1000);
    EXPECT_EQ (prefs().editorHeight(), 800);
}

TEST_F (RackEditorTest, ComponentsSitWhereTheLayoutPutsThemAndThePanelShiftsTheBody)
{
    open();
    auto& b = body();
    EXPECT_EQ (b.focusViewport.getBounds(), Rect (0, 86, 820, 492));
    EXPECT_EQ (b.previous.getBounds(), Rect (12, 54, 26, 26));
    EXPECT_EQ (b.chainName.getBounds(), Rect (44, 54, 360, 26));
    EXPECT_EQ (b.next.getBounds(), Rect (410, 54, 26, 26));
    EXPECT_EQ (b.addSlot.getBounds(), Rect (736, 580, 80, 126));
    EXPECT_EQ (b.footerLabel.getBounds(), Rect (12, 725, 660, 23));
    EXPECT_EQ (b.sizeBox.getBounds(), Rect (680, 726, 116, 20));
    EXPECT_EQ (editor->resizeGrip().getBounds(), Rect (802, 730, 18, 18));
    EXPECT_EQ (b.gear.getBounds(), Rect (782, 11, 26, 26));
    EXPECT_EQ (b.abStrip.getBounds(), Rect (444, 11, 146, 26));
    EXPECT_EQ (b.lockup.getBounds(), Rect (12, 12, b.lockup.idealWidth (24), 24));
    EXPECT_EQ (b.focusContent.getBounds(), Rect (0, 0, 820, 492));
    EXPECT_EQ (b.stripViewport.getBounds(), Rect (0, 578, 732, 147));
    EXPECT_EQ (b.stripContent.getWidth(), 732);
    EXPECT_TRUE (b.headerPower.isVisible()) << "bound to the focused EQ";
    EXPECT_EQ (b.headerPower.getBounds(),
               Rect (12 + b.lockup.idealWidth (24) + 12, 12, b.headerPower.getWidth(), 24));

    editor->setInstancesOpen (true);
    EXPECT_EQ (b.focusViewport.getBounds(), Rect (220, 86, 820, 492));
    EXPECT_EQ (b.previous.getBounds(), Rect (232, 54, 26, 26));
    EXPECT_EQ (b.addSlot.getBounds(), Rect (956, 580, 80, 126));
    EXPECT_EQ (b.footerLabel.getBounds(), Rect (232, 725, 660, 23));
    EXPECT_EQ (b.gear.getBounds(), Rect (1002, 11, 26, 26)) << "the header spans the whole width";
}

TEST_F (RackEditorTest, TheFooterAndStatusFollowTheRackOnEveryTick)
{
    open();
    EXPECT_EQ (body().stripModuleCount(), 4) << "the factory chain";
    EXPECT_EQ (body().footerLabel.getText(), line ("EQ on . 3 off . no added latency"));
    EXPECT_EQ (body().statusLabel.getText(), "");
    EXPECT_TRUE (body().statusLabel.isVisible());

    // The host switches the rack bypass: the button follows, and the tick after it says so.
    processor->parameter ("rack.bypass")->setValueNotifyingHost (1.0f);
    qb::test::pumpMessages (40);
    EXPECT_TRUE (body().bypassButton.getToggleState());
    tickAt (100);
    EXPECT_EQ (body().footerLabel.getText(), line ("Rozu bypassed . audio passes through unchanged"));
    EXPECT_EQ (body().statusLabel.getText(), "Rozu bypassed");
    EXPECT_TRUE (body().statusLabel.isVisible());
    EXPECT_EQ (body().statusLabel.getTooltip(),
               "The whole Rozu is bypassed: audio passes through unchanged.");

    // A header too narrow for the text hides the label instead of cutting it.
    editor->setSize (660, 748);
    EXPECT_EQ (body().statusLabel.getText(), "Rozu bypassed");
    EXPECT_FALSE (body().statusLabel.isVisible());
    editor->setSize (820, 748);
    EXPECT_TRUE (body().statusLabel.isVisible());

    // Clicking the button writes the host parameter.
    click (body().bypassButton);
    EXPECT_FLOAT_EQ (processor->parameter ("rack.bypass")->getValue(), 0.0f);
    tickAt (200);
    EXPECT_EQ (body().statusLabel.getText(), "");

    // Powering a module and adding one are seen on the next tick.
    processor->parameter ("rack.power.comp")->setValueNotifyingHost (1.0f);
    ASSERT_TRUE (processor->addModule (ModuleType::Gate, processor->revision()));
    tickAt (300);
    EXPECT_EQ (body().stripModuleCount(), 5);
    EXPECT_EQ (body().footerLabel.getText(), line ("EQ and Comp on . 3 off . no added latency"));
}

TEST_F (RackEditorTest, AWindowOpenedOnEightModulesShowsTheFocusedSeventhCardOutlined)
{
    open();
    for (const auto type : {ModuleType::Gate, ModuleType::DeEss, ModuleType::Delay, ModuleType::Image})
        ASSERT_TRUE (processor->addModule (type, processor->revision()));
    ASSERT_EQ (processor->liveOrder().size(), 8u);
    const auto seventh = processor->liveOrder()[6];
    ASSERT_TRUE (processor->focusModule (seventh));
    editor->setVisible (true);
    tickAt (100);

    // Closed and opened again as a host does it: the rack makes the window, the host shows it.
    editor.reset();
    editor.reset (dynamic_cast<RackV3Editor*> (processor->createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    editor->clock = [this] { return nowMs; };
    editor->setVisible (true);
    tickAt (200);
    tickAt (300);
    ASSERT_EQ (size(), juce::Point<int> (820, 748));
    ASSERT_EQ (body().stripModuleCount(), 8);

    auto& card = *body().cells[6];
    ASSERT_EQ (card.identity, seventh);
    EXPECT_TRUE (body().stripViewport.getViewArea().contains (card.getBounds()))
        << "card 7 at " << card.getBounds().toString() << ", the strip shows "
        << body().stripViewport.getViewArea().toString();

    // The window as painted: the seventh card's frame is drawn in the accent colour.
    const auto image = qb::test::paintComponent (*editor);
    const auto accent = body().currentTheme().accent;
    const auto frame = editor->getLocalArea (&card, card.getLocalBounds());
    int accentOnLeftEdge = 0;
    for (int y = frame.getY() + 20; y < frame.getBottom() - 20; ++y)
        accentOnLeftEdge +=
            qb::test::colourDistance (image.getPixelAt (frame.getX() + 2, y), accent) < 40 ? 1 : 0;
    EXPECT_GT (accentOnLeftEdge, 50) << "outlined as the focused card";
}

TEST_F (RackEditorTest, AnEmptyRackShowsTheHintInTheFocusArea)
{
    open();
    const auto theme = body().currentTheme();
    auto inkInFocus = [&]
    {
        const auto image = qb::test::paintComponent (*editor);
        const auto focus = body().focusArea().reduced (40, 40);
        int n = 0;
        for (int y = focus.getY(); y < focus.getBottom(); ++y)
            for (int x = focus.getX(); x < focus.getRight(); ++x)
                n += qb::test::colourDistance (image.getPixelAt (x, y), theme.background) > 40 ? 1 : 0;
        return n;
    };
    EXPECT_FALSE (body().stripIsEmpty());
    EXPECT_EQ (inkInFocus(), 0) << "no module editor yet, and no hint while modules exist";

    for (const auto& identity : processor->liveOrder())
        ASSERT_TRUE (processor->removeModule (identity));
    tickAt (100);
    EXPECT_TRUE (body().stripIsEmpty());
    EXPECT_EQ (body().footerLabel.getText(), line ("No modules . audio passes through unchanged"));
    EXPECT_GT (inkInFocus(), 200) << "\"Add a module to start your rack\"";
}

TEST_F (RackEditorTest, TheTooltipsButtonStoresItsChoiceAtOnceAndOffShowsNoTipAtAll)
{
    open();
    auto& tips = *body().tooltipWindow;
    juce::TooltipWindow plain (nullptr, qb::rack::ui::RackTooltipWindow::kDelayMs);
    auto& button = body().bypassButton;
    EXPECT_TRUE (tips.tipsEnabled());
    EXPECT_EQ (qb::rack::ui::RackTooltipWindow::kDelayMs, 700);
    EXPECT_EQ (tips.getTipFor (button), plain.getTipFor (button)) << "on: JUCE's own rule";
    EXPECT_EQ (button.getTooltip(), "Bypass the complete Rozu.");

    click (body().tooltipsButton);
    EXPECT_FALSE (body().tooltipsButton.getToggleState());
    EXPECT_FALSE (prefs().tooltipsEnabled()) << "stored by the click itself";
    EXPECT_FALSE (tips.tipsEnabled());
    EXPECT_EQ (tips.getTipFor (button), "") << "off: no tip, however long the mouse rests";

    click (body().tooltipsButton);
    EXPECT_TRUE (prefs().tooltipsEnabled());
    EXPECT_TRUE (tips.tipsEnabled());

    // A window opened later starts with the stored choice.
    click (body().tooltipsButton);
    open();
    EXPECT_FALSE (body().tooltipsButton.getToggleState());
    EXPECT_FALSE (body().tooltipWindow->tipsEnabled());
}

TEST_F (RackEditorTest, ATipGoesWhenThePointerArrivesInAnotherWindowOfTheProcess)
{
    if (!qb::test::hasDisplay())
        GTEST_SKIP() << "needs a display";
    // The rack's window and another window of the process (another instance's rack, a dialog),
    // each a window of its own on the display; the pointer's events arrive through each window's
    // peer, as the display's events do.
    open();
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    // JUCE shows tips only in the process that has the keyboard focus. The window may not be
    // mapped yet (JUCE's connection and the test's are apart): it is focused once it is.
    const auto handle = (unsigned long) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle();
    ASSERT_TRUE (qb::test::pumpUntil ([handle] { return qb::test::pointer::focusOnceViewable (handle); }))
        << "the rack's window takes the keyboard focus";
    auto& tips = *body().tooltipWindow;
    auto& button = body().bypassButton;
    const auto moveIn = [] (juce::ComponentPeer& peer, juce::Point<int> at)
    {
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), {},
                               juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    };
    const auto onButton = editor->getLocalPoint (&button, button.getLocalBounds().getCentre());
    const auto buttonOnScreen = button.getScreenBounds().getCentre();
    const auto showTheTip = [&]
    {
        // The display's own pointer goes there too: a crossing or motion event it sends for
        // wherever it stands would move JUCE's mouse off the button again (or move it where the
        // test means only a crossing).
        qb::test::pointer::moveTo (buttonOnScreen.x + 1, buttonOnScreen.y);
        qb::test::pumpMessages (60);
        moveIn (*editor->getPeer(), onButton);
        qb::test::pumpMessages (60);
        moveIn (*editor->getPeer(), onButton + juce::Point<int> (1, 0));
        return qb::test::pumpUntil ([&] { return tips.isVisible(); });
    };

    // The pointer arrives at the other window's middle.
    const juce::Point<int> otherSize{300, 200}, arrivesAt{150, 100};
    struct Row
    {
        const char* what;
        /** Where the other window lies on screen. */
        juce::Point<int> other;
    };
    const Row rows[]{
        // Beside the rack: the pointer moves there.
        {"a move in the other window", {editor->getWidth() + 20, 0}},
        // Over the rack, the pointer arriving at the place on screen where it last was (the same
        // knob of another instance's rack where the two windows lie alike): JUCE hears the
        // crossing only, no move.
        {"the pointer crosses into the other window at the same place on screen",
         buttonOnScreen + juce::Point<int> (1, 0) - arrivesAt},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        ASSERT_TRUE (showTheTip()) << "the button's tip shows";
        HostWindow other (otherSize, row.other);
        qb::test::pumpMessages (100);
        moveIn (*other.getPeer(), arrivesAt);
        qb::test::pumpMessages (400);
        EXPECT_FALSE (tips.isVisible()) << "the tip stayed up with the pointer in the other window";
    }

    // Back over the button, its tip shows again.
    EXPECT_TRUE (showTheTip());
}

TEST_F (RackEditorTest, ATipGoesWhenTheHostsWindowMovesItsControlAwayFromUnderTheRestingPointer)
{
    if (!qb::test::hasDisplay() || !qb::test::pointer::available())
        GTEST_SKIP() << "needs a display";
    // The rack in another program's window; the tip of the header's Bypass button shows under
    // the resting pointer, then the host's window moves right (a window manager's move, a drag
    // of its title bar) and leaves the pointer over the header's left part. The display sends
    // no crossing (JUCE's controls are no windows of their own): the tip went with the window,
    // away from the pointer, and stayed there.
    {
        LoadedAs wrapper (juce::AudioProcessor::wrapperType_LV2);
        open();
    }
    qb::test::pointer::OtherProgramWindow host (0, 0, editor->getWidth(), editor->getHeight());
    qb::test::WrapperWindow plugIn (*editor, host.window());
    // JUCE shows tips only while a window of its own has the keyboard focus (as the plug-in's
    // window takes it on a click).
    const auto handle = (unsigned long) (juce::pointer_sized_uint) plugIn.getPeer()->getNativeHandle();
    ASSERT_TRUE (qb::test::pumpUntil ([handle] { return qb::test::pointer::focusOnceViewable (handle); }))
        << "the plug-in's window takes the keyboard focus";
    // Past the rack's wait for the host's answer to its opening.
    tickAt (RackV3Editor::kOpeningMs + 3000);
    ASSERT_TRUE (qb::test::pumpUntil ([&] { return editor->isSeen() && body().tooltipWindow != nullptr; }));
    auto& tips = *body().tooltipWindow;
    auto& button = body().bypassButton;
    const auto pointerAt = button.getScreenBounds().getCentre() + juce::Point<int> (1, 0);
    qb::test::pointer::moveTo (pointerAt.x - 1, pointerAt.y);
    qb::test::pumpMessages (60);
    qb::test::pointer::moveTo (pointerAt.x, pointerAt.y);
    ASSERT_TRUE (qb::test::pumpUntil ([&] { return tips.isVisible(); })) << "the button's tip shows";

    // Where a tip shows on the screen, as the display has the plug-in's window now.
    const auto tipOnScreen = [&]
    {
        const auto box = qb::test::pointer::screenBoxOf (handle).value_or (qb::test::pointer::WindowBox{});
        return tips.getBounds() + editor->getPosition() + juce::Point<int> (box.x, box.y);
    };
    constexpr int kMoved = 300;
    ASSERT_LT (kMoved, pointerAt.x) << "the pointer stays over the window";
    qb::test::pointer::moveWindow (host.window(), kMoved, 0);
    // A moment for the display's notice; then a tip, if any, is at the pointer.
    qb::test::pumpUntil ([] { return false; }, 300);
    std::optional<juce::Rectangle<int>> away;
    qb::test::pumpUntil (
        [&]
        {
            if (tips.isVisible() && tipOnScreen().expanded (40).contains (pointerAt) == false)
                away = tipOnScreen();
            return away.has_value();
        },
        1500);
    EXPECT_FALSE (away.has_value()) << "a tip at " << away->toString() << " with the pointer at "
                                    << pointerAt.toString();
    editor->setVisible (false);
}

TEST_F (RackEditorTest, EscapeClosesAnOpenPanelAndIsOtherwiseLeftToTheHost)
{
    open();
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    editor->setInstancesOpen (true);
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (editor->instancesOpen());
}

TEST_F (RackEditorTest, AnIdleTickRepaintsNothing)
{
    open();
    editor->setVisible (true);
    auto& repaints = qb::test::recordRepaints (*editor);
    tickAt (100);
    repaints.clear();
    for (int i = 2; i < 10; ++i)
        tickAt (100 * i);
    EXPECT_EQ (repaints.count(), 0) << repaints.area().toString();

    // Something that changes is repainted.
    processor->parameter ("rack.power.comp")->setValueNotifyingHost (1.0f);
    tickAt (2000);
    EXPECT_GT (repaints.count(), 0);
    EXPECT_TRUE (repaints.area().intersects (body().footerLabel.getBounds()));
    EXPECT_FALSE (repaints.area().intersects (body().focusArea())) << "only the footer line changed";
}
