/*
 * Checks a ModuleInstance at its edges: refusing a bad identity, its starting state, how it
 * follows the latency, and the order of its teardown. The instances are built from stub factories
 * and logging sources, which report to one shared log and one shared call counter. The fixture
 * resets both before each test, so the exact counts and log contents compared here hold whatever
 * ran earlier.
 */
#include "rack/engine/ModuleInstance.h"

#include "TestModules.h"

#include <gtest/gtest.h>

namespace
{
using namespace qb::test;
using qb::rack::ModuleInstance;
using qb::rack::schema::Identity;
using qb::rack::schema::ModuleType;

struct ModuleInstanceFixture : public ::testing::Test
{
    ModuleInstanceFixture()
    {
        moduleLog().clear();
        factoryCalls() = 0;
    }

    static std::shared_ptr<qb::parameters::ExternalParameterSource> source (const char* name)
    {
        return std::make_shared<LoggingSource> (name);
    }

    const Identity comp1{ModuleType::Comp, 1};
};

TEST_F (ModuleInstanceFixture, ATypeAboveEightIsRefusedBeforeAnyFactoryRuns)
{
    const Identity bad{static_cast<ModuleType> (9), 1};
    // Null stands for the constructor that takes no factory, so both ways in are tried: one is
    // handed makePassThrough, the other has to find its own by type.
    for (auto factory : {&makePassThrough, static_cast<ModuleInstance::Factory> (nullptr)})
    {
        try
        {
            if (factory != nullptr)
                ModuleInstance instance (bad, source ("source"), source ("bank"), factory);
            else
                ModuleInstance instance (bad, source ("source"), source ("bank"));
            FAIL() << "type 9 must throw";
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ (e.what(), "Invalid Rozu module type");
        }
    }
    // The count stays 0 because the type is checked before the given factory is called.
    EXPECT_EQ (factoryCalls(), 0);
    EXPECT_EQ (ModuleInstance::factoryFor (bad.type), nullptr);
    EXPECT_NE (ModuleInstance::factoryFor (ModuleType::Delay), nullptr);
}

TEST_F (ModuleInstanceFixture, AFactoryThatRejectsItsSourceThrowsThroughAndRegistersNothing)
{
    EXPECT_THROW (ModuleInstance (comp1, source ("source"), source ("bank"), &makeRejecting),
                  std::invalid_argument);
    // The factory did run, once, and its exception reached the caller.
    EXPECT_EQ (factoryCalls(), 1);
}

TEST_F (ModuleInstanceFixture, StartsUnpreparedAndFollowsTheProcessorsReportedLatency)
{
    ModuleInstance instance (comp1, source ("source"), source ("bank"), &makePassThrough);
    EXPECT_EQ (instance.latency.load(), 0);
    EXPECT_FALSE (instance.sidechain);
    EXPECT_EQ (instance.moduleStage.gain, 1.0f);
    EXPECT_EQ (instance.moduleStage.target, 1.0f);
    EXPECT_EQ (instance.moduleStage.step, 0.0f);
    EXPECT_EQ (instance.moduleStage.alignDelay.getDelaySamples(), 0);
    EXPECT_EQ (instance.moduleStage.alignDelay.getFadeLength(), 1);
    EXPECT_EQ (instance.moduleStage.dry.getNumSamples(), 0);

    // The latency is read back right after the call, so it has to arrive before setLatencySamples
    // returns, with no message loop run in between. Going back to 0 must arrive too.
    instance.module->processor()->setLatencySamples (123);
    EXPECT_EQ (instance.latency.load(), 123);
    instance.module->processor()->setLatencySamples (0);
    EXPECT_EQ (instance.latency.load(), 0);
}

TEST_F (ModuleInstanceFixture, TheDefaultAudioLatencyIsTheReportedOneAndSidechainsAreTheKindsAnswer)
{
    ModuleInstance plain (comp1, source ("a"), source ("b"), &makePassThrough);
    for (int reported : {0, 1, 480})
        EXPECT_EQ (plain.module->latencyForAudio (48000.0, reported), reported);
    EXPECT_FALSE (plain.module->hasSidechainBus());
    EXPECT_TRUE (plain.module->acceptsState (nullptr, 0));

    ModuleInstance keyed (comp1, source ("c"), source ("d"), &makeSidechainPassThrough);
    EXPECT_TRUE (keyed.module->hasSidechainBus());
}

TEST_F (ModuleInstanceFixture, TeardownReleasesOnceThenDestroysTheProcessorBeforeItsSources)
{
    {
        auto instance = std::make_shared<ModuleInstance> (comp1, source ("source"), source ("bank source"),
                                                          &makePassThrough);
        auto held = instance; // a second plan holding it
        // Dropping one of two owners must not tear anything down, or the other plan would lose a
        // module it still holds. Teardown starts when `held` leaves the scope.
        instance.reset();
        EXPECT_TRUE (moduleLog().empty());
    }
    // The whole log is compared, so a second releaseResources fails here just as a wrong order
    // does.
    const std::vector<std::string> expected{"releaseResources", "processor destroyed",
                                            "bank source destroyed", "source destroyed"};
    EXPECT_EQ (moduleLog(), expected);
}

} // namespace
