#include "plugin/TerminationSignals.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <atomic>

namespace qb::plugin
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
// The write end the handler uses; -1 while no instance is active. Lock-free, so the handler
// may read it.
std::atomic<int> signalPipeWrite{-1};
static_assert (std::atomic<int>::is_always_lock_free);

// The signal handler: C linkage for the kernel's call, and static, so that it stays this file's own.
extern "C"
{
    static void writeSignalByte (int)
    {
        const auto savedErrno = errno;
        if (const int fd = signalPipeWrite.load(); fd >= 0)
        {
            const char byte = 1;
            [[maybe_unused]] const auto written = ::write (fd, &byte, 1); // a full pipe: already pending
        }
        errno = savedErrno;
    }
}
} // namespace

struct TerminationSignals::Impl
{
    std::function<void()> onSignal;
    int readFd = -1;
    int writeFd = -1;
    struct sigaction previousTerm
    {
    };
    struct sigaction previousInt
    {
    };
};

TerminationSignals::TerminationSignals (std::function<void()> onSignal)
{
    int fds[2];
    if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    int expected = -1;
    if (!signalPipeWrite.compare_exchange_strong (expected, fds[1]))
    {
        ::close (fds[0]);
        ::close (fds[1]);
        return;
    }

    impl = std::make_unique<Impl>();
    impl->onSignal = std::move (onSignal);
    impl->readFd = fds[0];
    impl->writeFd = fds[1];

    struct sigaction action
    {
    };
    action.sa_handler = writeSignalByte;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction (SIGTERM, &action, &impl->previousTerm);
    ::sigaction (SIGINT, &action, &impl->previousInt);

    juce::LinuxEventLoop::registerFdCallback (impl->readFd, [this] (int) { dispatchPending(); });
}

TerminationSignals::~TerminationSignals()
{
    if (impl == nullptr)
        return;
    juce::LinuxEventLoop::unregisterFdCallback (impl->readFd);
    ::sigaction (SIGTERM, &impl->previousTerm, nullptr);
    ::sigaction (SIGINT, &impl->previousInt, nullptr);
    signalPipeWrite.store (-1);
    ::close (impl->readFd);
    ::close (impl->writeFd);
}

bool TerminationSignals::isActive() const noexcept
{
    return impl != nullptr;
}

void TerminationSignals::dispatchPending()
{
    if (impl == nullptr)
        return;
    char bytes[64];
    bool arrived = false;
    while (::read (impl->readFd, bytes, sizeof (bytes)) > 0)
        arrived = true;
    if (arrived && impl->onSignal)
        impl->onSignal();
}

#else
struct TerminationSignals::Impl
{
};

TerminationSignals::TerminationSignals (std::function<void()>) {}
TerminationSignals::~TerminationSignals() = default;
bool TerminationSignals::isActive() const noexcept
{
    return false;
}
void TerminationSignals::dispatchPending() {}
#endif

void quitStandaloneOnTerminationSignals()
{
    // Lives as long as the process: the application may quit through it at any time, and
    // removing the watch after JUCE's event loop is gone would touch a deleted loop.
    static const auto* const signals = new TerminationSignals (
        []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    juce::ignoreUnused (signals);
}

} // namespace qb::plugin
