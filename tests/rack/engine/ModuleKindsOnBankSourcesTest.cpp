// Every module kind built into the library must accept the rack's bank source: its processor
// verifies the proxies and raw readers against its own layout (ranges bit for bit, steps,
// flags), so a mismatch between the engine's metadata and a kind shows up here.

#include "EngineTestSupport.h"
#include "rack/engine/ModuleInstance.h"

namespace
{
using namespace qb::test;
using qb::rack::ModuleInstance;

TEST (ModuleKindsOnBankSources, EveryBuiltKindAcceptsItsRackSourceAndNamesItself)
{
    HostStub host;
    TestAuthority authority;
    authority.registerParameters (host);

    const char* const names[] = {"EQ",    "Comp",  "De-Ess", "Gate", "Limit",
                                 "Color", "Image", "Attack", "Delay"};
    int built = 0;
    for (int t = 0; t < 9; ++t)
    {
        const auto type = (ModuleType) t;
        const auto identity = identityOf (type, 1);
        SCOPED_TRACE (names[t]);

        std::shared_ptr<ParameterAuthority::BankSource> source;
        if (type == ModuleType::Delay)
        {
            auto s = authority.snapshot();
            s.live.push_back (identity);
            s.used.push_back (identity);
            s.reserved.push_back (identity);
            auto replace = TestAuthority::allBanks (false);
            replace[8] = true;
            ASSERT_TRUE (authority.publish (replace, &s,
                                            [&] (ParameterAuthority::Frame& f)
                                            { source = authority.createProcessorSource (f, identity); }));
        }
        else
        {
            source = authority.withCurrent (
                [&] (auto& f) { return f.sources[(size_t) ParameterAuthority::bankOf (identity)]; });
        }
        auto bankSource = authority.withCurrent (
            [&] (auto& f) { return f.sources[(size_t) ParameterAuthority::bankOf (identity)]; });

        try
        {
            auto instance = std::make_shared<ModuleInstance> (identity, source, bankSource);
            EXPECT_EQ (instance->module->key(), type);
            EXPECT_EQ (instance->module->displayName(), names[t]);
            EXPECT_NE (instance->module->processor(), nullptr);
            ++built;
        }
        catch (const std::runtime_error& e)
        {
            // The kind's real factory is not in this build yet.
            EXPECT_NE (std::string (e.what()).find ("not available in this build"), std::string::npos)
                << e.what();
        }
    }
    pumpMessages();
    RecordProperty ("kinds_built", built);
}

} // namespace
