#pragma once

// A shown rack window on a fresh rack for the window's tests: HOME points at a temporary folder,
// the window's clock is replaced so no test waits, and ticks are called directly. Derived
// fixtures that install the stand-in modules (FakeModules.h) do so in a member declared before
// anything opens a rack; without them the rack makes its real modules.

#include "foundation/ui/BrandFolder.h"
#include "rack/editor/RackEditorBody.h"
#include "rack/editor/RackEditorCell.h"
#include "rack/editor/RackPrefs.h"
#include "rack/editor/RackV3Editor.h"
#include "rack/engine/RackV3Processor.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/PeerMouse.h"
#include "tests/rack/editor/FakeModules.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace qb::test
{
/** What a host hears from a rack: every value change and every gesture begin and end, by host
    parameter index. */
struct HostLog final : juce::AudioProcessorListener
{
    explicit HostLog (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    ~HostLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        writes.push_back ({index, value});
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        gestures.push_back ({index, true});
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        gestures.push_back ({index, false});
    }

    /** Writes to one parameter. */
    int writesTo (const juce::AudioProcessorParameter& p) const
    {
        return static_cast<int> (std::count_if (
            writes.begin(), writes.end(), [&p] (const auto& w) { return w.first == p.getParameterIndex(); }));
    }
    /** One parameter's gestures as text, "[" for a begin and "]" for an end ("[][]"). */
    juce::String gesturesOf (const juce::AudioProcessorParameter& p) const
    {
        juce::String text;
        for (const auto& [index, begin] : gestures)
            if (index == p.getParameterIndex())
                text << (begin ? "[" : "]");
        return text;
    }
    void clear()
    {
        writes.clear();
        gestures.clear();
    }

    juce::AudioProcessor& processor;
    std::vector<std::pair<int, float>> writes;
    std::vector<std::pair<int, bool>> gestures;
};

class RackWindowTest : public ::testing::Test
{
protected:
    using Identity = qb::rack::schema::Identity;
    using ModuleType = qb::rack::schema::ModuleType;
    using RackV3Processor = qb::rack::RackV3Processor;
    using RackV3Editor = qb::rack::ui::RackV3Editor;
    using Cell = RackV3Editor::Impl::Cell;
    using Rect = juce::Rectangle<int>;
    using Size = juce::Point<int>;

    // The factory chain of a new rack: Color, EQ (on, focused), Comp, Limit.
    static constexpr Identity kColor{ModuleType::Color, 1};
    static constexpr Identity kEq{ModuleType::Eq, 1};
    static constexpr Identity kComp{ModuleType::Comp, 1};
    static constexpr Identity kLimit{ModuleType::Limit, 1};

    void SetUp() override { ASSERT_TRUE (home.ok()); }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    /** Opens a shown window on a fresh rack, at `windowSize` as a host gives it once the window
        has opened (a size given while it opens may be the host's own restored window, which the
        rack keeps out of: RackArea). */
    void open (Size windowSize = {820, 748})
    {
        editor.reset();
        processor = std::make_unique<RackV3Processor>();
        editor = std::make_unique<RackV3Editor> (*processor);
        editor->clock = [this] { return nowMs; };
        editor->showing = [] { return true; };
        tick();
        nowMs += RackV3Editor::kOpeningMs;
        tick();
        editor->setSize (windowSize.x, windowSize.y);
        editor->setVisible (true);
        tick();
    }

    RackV3Editor::Impl& body() { return editor->body(); }

    void tick()
    {
        if (hostPlays)
            giveBlock();
        nowMs += 33;
        editor->timerCallback();
    }

    /** One block from the host, as a playing host gives one between two ticks (of one sample:
        an unprepared rack only counts it). */
    void giveBlock()
    {
        juce::AudioBuffer<float> one (2, 1);
        one.clear();
        juce::MidiBuffer midi;
        processor->processBlock (one, midi);
    }

    /** Whether tick() gives the rack a block first: a host that plays. Without blocks the live
        displays of the window fall to silence 200 ms after the last one (a stopped host). */
    bool hostPlays = false;

    void focus (Identity identity)
    {
        ASSERT_TRUE (processor->focusModule (identity));
        tick();
    }

    /** The rack's host parameter of a module parameter. */
    juce::RangedAudioParameter& hostParameter (Identity identity, const juce::String& id)
    {
        auto* p = processor->parameter (qb::rack::schema::hostNativeId (identity, id));
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    void setPower (Identity identity, bool on)
    {
        processor->parameter (qb::rack::schema::hostPowerId (identity))
            ->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }

    /** Every kind of module, in the order of the kinds. */
    static constexpr ModuleType kEveryKind[]{ModuleType::Eq,     ModuleType::Comp,  ModuleType::DeEss,
                                             ModuleType::Gate,   ModuleType::Limit, ModuleType::Image,
                                             ModuleType::Attack, ModuleType::Delay, ModuleType::Color};

    /** Opens a fresh window on the desktop with the module of `kind` (the factory chain's own,
        else one added) focused, and returns that module. */
    Identity openFocused (ModuleType kind)
    {
        open();
        editor->addToDesktop (0);
        pumpMessages (40);
        const auto live = processor->liveOrder();
        const auto found =
            std::find_if (live.begin(), live.end(), [kind] (const Identity& i) { return i.type == kind; });
        const auto id = found != live.end() ? *found : add (kind);
        focus (id);
        return id;
    }

    Identity add (ModuleType type)
    {
        EXPECT_TRUE (processor->addModule (type, processor->revision()));
        const auto after = processor->liveOrder();
        tick();
        return after.back();
    }

    /** Whether the chain holds a module of `kind`. */
    bool holds (ModuleType kind)
    {
        const auto live = processor->liveOrder();
        return std::any_of (live.begin(), live.end(), [kind] (const Identity& i) { return i.type == kind; });
    }

    /** The first module of `kind` in the chain. */
    Identity idOf (ModuleType kind)
    {
        for (const auto& i : processor->liveOrder())
            if (i.type == kind)
                return i;
        ADD_FAILURE() << "no module of the kind";
        return {};
    }

    FakeEditor* fake (Identity identity) { return dynamic_cast<FakeEditor*> (body().editorFor (identity)); }

    std::vector<Cell*> cards()
    {
        std::vector<Cell*> result;
        for (auto& cell : body().cells)
            result.push_back (cell.get());
        return result;
    }

    Cell& card (Identity identity)
    {
        for (auto* c : cards())
            if (c->identity == identity)
                return *c;
        ADD_FAILURE() << "no card";
        return *cards().front();
    }

    qb::rack::ui::RackPrefs prefs() const { return qb::rack::ui::RackPrefs (qb::ui::brandFolder()); }

    /** Delivers the messages already queued and those they post, in three rounds. */
    static void dispatchPending()
    {
        for (int round = 0; round < 3; ++round)
            while (juce::dispatchNextMessageOnSystemQueue (true))
            {
            }
    }

    /** True while a popup menu (or any other modal component) is open. */
    static bool aModalIsOpen()
    {
        return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
    }

    /** Closes every menu and modal component, and waits until they have gone. */
    static void closeEveryMenu()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpUntil ([] { return !aModalIsOpen(); }, 1000);
    }

    /** Chooses the item `text` of the menu open on top, as a click on it does (its press action,
        which highlights and triggers it); false when no open menu shows that item. */
    static bool chooseFromOpenMenu (const juce::String& text)
    {
        auto* menu = juce::Component::getCurrentlyModalComponent();
        if (menu == nullptr)
            return false;
        std::function<juce::AccessibilityHandler*(juce::Component&)> find =
            [&] (juce::Component& c) -> juce::AccessibilityHandler*
        {
            for (auto* child : c.getChildren())
            {
                if (auto* handler = child->getAccessibilityHandler();
                    handler != nullptr && handler->getRole() == juce::AccessibilityRole::menuItem &&
                    handler->getTitle() == text)
                    return handler;
                if (auto* found = find (*child))
                    return found;
            }
            return nullptr;
        };
        auto* item = find (*menu);
        return item != nullptr && item->getActions().invoke (juce::AccessibilityActionType::press);
    }

    /** Brings the window to the front with the keyboard focus, as a user's click in it does,
        before a menu opens: JUCE closes a menu by itself at the first mouse event more than 10 ms
        after it opened while no window of the program is in front (on a bare display nothing puts
        one there, and another program's window may take the focus meanwhile). */
    void bringToFront()
    {
        if (juce::Process::isForegroundProcess())
            return;
        editor->toFront (true);
        pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 1000);
    }

    /** Opens a menu of one item right of the window, away from everything in it, and moves
        `mouse` over `c` to `at` (window coordinates when `c` is the window), where the click that
        closes the menu is to land: true when the menu is still open there. The window comes to the
        front first (bringToFront); a menu closed on the way was closed by no click: another opens,
        a few times. `beforeEach` runs before each menu opens; `onResult` hears each menu's
        result. */
    bool openMenuAndGoTo (PeerMouse& mouse, juce::Component& c, juce::Point<float> at,
                          const std::function<void()>& beforeEach = {},
                          const std::function<void (int)>& onResult = {})
    {
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            if (attempt > 0)
                closeEveryMenu();
            if (beforeEach)
                beforeEach();
            bringToFront();
            juce::PopupMenu menu;
            menu.addItem (1, "Item");
            const auto window = editor->getScreenBounds();
            menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (
                                    {window.getRight() + 20, window.getY() + 20, 1, 1}),
                                [onResult] (int result)
                                {
                                    if (onResult)
                                        onResult (result);
                                });
            if (!aModalIsOpen())
                return false;
            mouse.pause();
            mouse.moveTo (c, at);
            if (aModalIsOpen())
                return true;
        }
        return false;
    }

    TemporaryHome home;
    juce::int64 nowMs = juce::Time::currentTimeMillis() + 10'000'000;
    std::unique_ptr<RackV3Processor> processor;
    std::unique_ptr<RackV3Editor> editor;
};

/** A rack window on a real display (skipped without one). Every menu and modal component still
    open is closed before the window goes. */
class DisplayedRackWindowTest : public RackWindowTest
{
protected:
    void SetUp() override
    {
        RackWindowTest::SetUp();
        if (!hasDisplay())
            GTEST_SKIP() << "needs a display";
    }

    void TearDown() override
    {
        closeEveryMenu();
        RackWindowTest::TearDown();
    }
};

/** A window on a rack of stand-in modules. */
class FakeRackWindowTest : public RackWindowTest
{
protected:
    FakeModules fakes;
};

} // namespace qb::test
