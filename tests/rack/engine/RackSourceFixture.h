#pragma once

// A module kind's test on the engine's own bank sources, as the rack builds modules on them.

#include "tests/rack/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace qb::test
{
/** An authority registered on a host stub; sourceOf hands out one module instance's bank source
    from the published frame. */
struct RackSourceFixture : ::testing::Test
{
    RackSourceFixture() { authority.registerParameters (host); }

    std::shared_ptr<ParameterAuthority::BankSource> sourceOf (Identity identity)
    {
        return authority.withCurrent ([&] (auto& f)
                                      { return f.sources[(size_t) ParameterAuthority::bankOf (identity)]; });
    }

    HostStub host;
    TestAuthority authority;
};
} // namespace qb::test
