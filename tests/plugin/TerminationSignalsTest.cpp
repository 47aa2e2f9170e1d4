// SIGTERM and SIGINT become one call on the message thread; the handlers that were installed
// before come back afterwards. The signals are raised in this process (the handler runs at
// once on this thread), then the pending call is dispatched by hand, as the event loop does.

#include "plugin/TerminationSignals.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
using qb::plugin::TerminationSignals;

void (*handlerOf (int signal)) (int)
{
    struct sigaction current
    {
    };
    ::sigaction (signal, nullptr, &current);
    return current.sa_handler;
}

TEST (TerminationSignals, TermAndIntArriveAsOneCallAndThePreviousHandlersReturn)
{
    const auto termBefore = handlerOf (SIGTERM);
    const auto intBefore = handlerOf (SIGINT);
    int calls = 0;
    {
        TerminationSignals signals ([&] { ++calls; });
        ASSERT_TRUE (signals.isActive());

        signals.dispatchPending();
        EXPECT_EQ (calls, 0) << "nothing arrived yet";

        std::raise (SIGTERM);
        std::raise (SIGINT);
        std::raise (SIGTERM);
        signals.dispatchPending();
        EXPECT_EQ (calls, 1);
        signals.dispatchPending();
        EXPECT_EQ (calls, 1);

        std::raise (SIGINT);
        signals.dispatchPending();
        EXPECT_EQ (calls, 2);

        TerminationSignals second ([&] { calls += 100; });
        EXPECT_FALSE (second.isActive()) << "one watcher per process";
    }
    EXPECT_EQ (handlerOf (SIGTERM), termBefore);
    EXPECT_EQ (handlerOf (SIGINT), intBefore);

    TerminationSignals again ([] {});
    EXPECT_TRUE (again.isActive()) << "free again once the first is gone";
}

} // namespace
