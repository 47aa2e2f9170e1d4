// Every module kind must accept the rack's bank source: its processor verifies the source's
// descriptions and raw readers against its kind's layout (ranges bit for bit, steps, flags), so a
// mismatch between the engine's metadata and a kind shows up here. Every adapter ignores an
// editor it did not make.

#include "EngineTestSupport.h"
#include "rack/engine/ModuleInstance.h"
#include "tests/support/ForeignEditor.h"

namespace
{
using namespace qb::test;
using qb::rack::ModuleInstance;

TEST (ModuleKindsOnBankSources, EveryKindAcceptsItsRackSourceNamesItselfAndIgnoresForeignEditors)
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

        auto instance = std::make_shared<ModuleInstance> (identity, source, bankSource);
        EXPECT_EQ (instance->module->key(), type);
        EXPECT_EQ (instance->module->displayName(), names[t]);
        ASSERT_NE (instance->module->processor(), nullptr);
        expectForeignEditorIgnored (*instance->module);

        // The rack holds the values: the processor owns no parameter objects, and building it
        // made no proxy (the Delay keeps the five its tempo-sync conversions write through).
        EXPECT_TRUE (instance->module->processor()->getParameters().isEmpty());
        const auto proxiesOfTheKind = type == ModuleType::Delay ? 5u : 0u;
        EXPECT_EQ (source->proxyCount(), proxiesOfTheKind);
        const auto& rows = authority.bankScalars[(size_t) ParameterAuthority::bankOf (identity)];
        const auto firstId = authority.bindings[(size_t) rows.front()].meta->getParameterID();
        EXPECT_NE (instance->module->parameter (firstId), nullptr);
        if (type != ModuleType::Delay)
        {
            EXPECT_EQ (source->proxyCount(), 1u) << "an editor's first ask makes one";
        }
        ++built;
    }
    EXPECT_EQ (built, 9);
    pumpMessages();
    RecordProperty ("kinds_built", built);
}

} // namespace
