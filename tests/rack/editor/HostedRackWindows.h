#pragma once

// Rack windows as a host shows many instances of the LV2 in one process: each rack's window in a
// plug-in wrapper's top-level component, a native child of a window of another program (the
// host's, made on a display connection that is not JUCE's). Each wrapper counts its paints and
// the areas repainted in it. Needs a display; the windows run on the real message loop (their
// clocks are the real ones).

#include "rack/editor/RackV3Editor.h"
#include "rack/engine/RackV3Processor.h"
#include "tests/foundation/ui/MouseEvents.h"
#include "tests/foundation/ui/RepaintProbe.h"
#include "tests/host/RealPointer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace qb::test
{
/** The plug-in wrapper's top-level component around one rack window, embedded in `host` (a
    native window of another program), at the rack window's size. */
class WrapperWindow : public juce::Component
{
public:
    WrapperWindow (juce::AudioProcessorEditor& e, unsigned long host)
        : editor (e)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        setSize (editor.getWidth(), editor.getHeight());
        addToDesktop (0, (void*) (juce::pointer_sized_uint) host);
        setVisible (true);
        repaints = &recordRepaints (*this);
    }

    ~WrapperWindow() override
    {
        setCachedComponentImage (nullptr);
        removeChildComponent (&editor);
    }

    void resized() override { editor.setBounds (getLocalBounds()); }
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colours::black);
    }

    /** The peer's paints since the last clear(). */
    int paintCount() const noexcept { return paints; }
    /** The areas repainted (asked) since the last clear(), in this component's coordinates. */
    const RepaintRecorder& repainted() const noexcept { return *repaints; }
    void clear()
    {
        paints = 0;
        repaints->clear();
    }

    juce::AudioProcessorEditor& editor;

private:
    int paints = 0;
    RepaintRecorder* repaints = nullptr;
};

/** One rack of the host, its window open in a host's window at (x, y). */
struct HostedRack
{
    HostedRack (int x, int y)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
        processor = std::make_unique<qb::rack::RackV3Processor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        editor = std::make_unique<qb::rack::ui::RackV3Editor> (*processor);
        // The window asks this on its ticks until it first shows; its opening counts from then.
        editor->showing = [this]
        {
            const bool shows = editor->isShowing();
            if (shows && shownAt == 0)
                shownAt = juce::Time::currentTimeMillis();
            return shows;
        };
        host = std::make_unique<pointer::OtherProgramWindow> (x, y, editor->getWidth(), editor->getHeight());
        wrapper = std::make_unique<WrapperWindow> (*editor, host->window());
    }

    ~HostedRack()
    {
        wrapper.reset();
        editor.reset();
        host.reset();
        processor.reset();
    }

    /** The window's area on the screen (the host's window does not move here). */
    juce::Rectangle<int> screenBounds() const { return wrapper->getScreenBounds(); }

    /** Whether the window's opening is over: kOpeningMs since the tick on which it first showed,
        which on a loaded machine comes well after the window was seen (its first paint, and the
        other windows', run before). The next tick ends it. */
    bool openingOver() const
    {
        return shownAt != 0 &&
               juce::Time::currentTimeMillis() >= shownAt + qb::rack::ui::RackV3Editor::kOpeningMs;
    }

    std::unique_ptr<qb::rack::RackV3Processor> processor;
    std::unique_ptr<qb::rack::ui::RackV3Editor> editor;
    std::unique_ptr<pointer::OtherProgramWindow> host;
    std::unique_ptr<WrapperWindow> wrapper;
    /** When the window first showed on a tick of its own; 0 before. */
    juce::int64 shownAt = 0;
};

/** `count` racks whose windows open Small (820 x 748, no preference file) in a cascade over the
    screen from its top-left corner, `step` apart, four to a row; the last made is on top. */
inline std::vector<std::unique_ptr<HostedRack>> openHostedRacks (int count, juce::Point<int> step)
{
    std::vector<std::unique_ptr<HostedRack>> racks;
    for (int i = 0; i < count; ++i)
        racks.push_back (std::make_unique<HostedRack> ((i % 4) * step.x, (i / 4) * step.y));
    return racks;
}

/** Runs the message loop until every window's opening is over (up to `ms`). */
inline bool pumpUntilOpened (const std::vector<std::unique_ptr<HostedRack>>& racks, int ms = 15000)
{
    return pumpUntil (
        [&]
        { return std::all_of (racks.begin(), racks.end(), [] (const auto& r) { return r->openingOver(); }); },
        ms);
}
} // namespace qb::test
