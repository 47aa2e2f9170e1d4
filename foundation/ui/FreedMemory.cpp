#include "foundation/ui/FreedMemory.h"

#include <juce_events/juce_events.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qb::ui
{
namespace
{
/** The one timer of the process that hands the pages back; made on first use, deleted at
    shutdown. */
class GiveBack final : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    ~GiveBack() override { clearSingletonInstance(); }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (GiveBack)

    void soon() { startTimer (kGiveBackDelayMs); }

private:
    void timerCallback() override
    {
        stopTimer();
#if defined(__GLIBC__)
        malloc_trim (0);
#endif
    }
};

JUCE_IMPLEMENT_SINGLETON (GiveBack)
} // namespace

void giveBackFreedMemorySoon()
{
    GiveBack::getInstance()->soon();
}

} // namespace qb::ui
