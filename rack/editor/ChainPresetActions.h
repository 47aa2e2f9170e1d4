#pragma once

#include <cstdint>
#include <functional>

namespace qb::rack
{
class RackV3Processor;
}

namespace qb::rack::ui
{
/** The rack a chain-preset action may act on, and the revision it must still be at. A null
    processor means "nothing": the rack changed, was replaced in the window, or went away while
    a menu or dialog was open. */
struct ChainTarget
{
    RackV3Processor* processor = nullptr;
    std::uint64_t revision = 0;
};

/** Yields the target at the moment an action is about to act (after its menus and dialogs
    closed). Made by the body's chainTarget(); cheap, message thread only. */
using ChainTargetFunction = std::function<ChainTarget()>;

/** What the chain row's three buttons ask of the chain presets: the name button opens the
    chain-preset menu, the arrows load the previous or next preset. The body holds one in
    shared ownership (menus and dialogs may outlive the window) and never looks inside it.

    Implementations call the target function only when they are about to act, and do nothing
    when it yields a null processor. Message thread only. */
class ChainPresetActions
{
public:
    virtual ~ChainPresetActions() = default;

    /** Opens the chain-preset menu (choose, save, delete). */
    virtual void open (ChainTargetFunction target) = 0;

    /** Loads the chain preset `delta` places from the current one (−1 previous, +1 next). */
    virtual void step (ChainTargetFunction target, int delta) = 0;
};

/** The chain-preset actions of a window without chain presets: every request is dropped. */
class InertChainPresetActions final : public ChainPresetActions
{
public:
    void open (ChainTargetFunction) override {}
    void step (ChainTargetFunction, int) override {}
};

} // namespace qb::rack::ui
