// Test program entry: GoogleTest with JUCE's GUI/message-thread initialiser, the global
// operator new replacement behind AllocationCounter, and JUCE's assertions turned into failures.

#include "rack/editor/WindowSystemErrors.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/DisplayConnection.h"
#include "tests/support/ExpectedAssertion.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

#include <cstdlib>
#include <iostream>
#include <new>

namespace qb::test
{
namespace
{
thread_local AllocationCounter* innermost = nullptr;
}

AllocationCounter::AllocationCounter() noexcept
    : outer (innermost)
{
    innermost = this;
}

AllocationCounter::~AllocationCounter()
{
    innermost = outer;
}

void noteAllocation() noexcept
{
    for (auto* c = innermost; c != nullptr; c = c->outer)
        ++c->allocations;
}
} // namespace qb::test

namespace
{
void* allocateOrNull (std::size_t size) noexcept
{
    qb::test::noteAllocation();
    return std::malloc (size == 0 ? 1 : size);
}

void* allocateAligned (std::size_t size, std::align_val_t align) noexcept
{
    qb::test::noteAllocation();
    const auto a = static_cast<std::size_t> (align);
    const auto rounded = ((size == 0 ? 1 : size) + a - 1) / a * a;
    return std::aligned_alloc (a, rounded);
}
} // namespace

void* operator new (std::size_t size)
{
    if (auto* p = allocateOrNull (size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size)
{
    if (auto* p = allocateOrNull (size))
        return p;
    throw std::bad_alloc();
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull (size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull (size);
}
void* operator new (std::size_t size, std::align_val_t a)
{
    if (auto* p = allocateAligned (size, a))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    if (auto* p = allocateAligned (size, a))
        return p;
    throw std::bad_alloc();
}
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateAligned (size, a);
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateAligned (size, a);
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
// <new> declares the sized forms only where the compiler calls them (clang: -fsized-deallocation);
// they replace the library's either way.
#if !defined(__cpp_sized_deallocation)
void operator delete (void* p, std::size_t) noexcept;
void operator delete[] (void* p, std::size_t) noexcept;
void operator delete (void* p, std::size_t, std::align_val_t) noexcept;
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept;
#endif

void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}

namespace
{
/** JUCE reports a failed jassert (and, at exit, a leaked object) through the current logger when
    JUCE_LOG_ASSERTIONS is on, as in Debug builds (cmake/QbPlugin.cmake): inside a test it fails that
    test, on whichever thread, unless a ScopedExpectedAssertion expects it; outside any test (static
    destruction, where the leak detector speaks) it ends the program with a failure. Release builds
    compile jassert out. Never destroyed, so it outlives every leak counter. */
class AssertionsFailTests final : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        std::cerr << message << std::endl;
        if (!message.startsWith ("JUCE Assertion failure") ||
            qb::test::ScopedExpectedAssertion::expects (message))
            return;
        if (::testing::UnitTest::GetInstance()->current_test_info() != nullptr)
            ADD_FAILURE() << message;
        else
            std::_Exit (EXIT_FAILURE);
    }
};
} // namespace

// LeakSanitizer, for a sanitizer run of the suite: fontconfig's FcInit keeps two blocks (288
// bytes) it never frees, once per process, whether or not a font is ever asked for (a bare C
// program calling FcInit alone shows the same). The glyph fallback's own sets are destroyed
// after use. The sanitizer's header declares the hook, so this definition has its prototype.
extern "C" __attribute__ ((visibility ("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

int main (int argc, char** argv)
{
    qb::test::useTheDisplayGivenByCTest();
    qb::test::failOnXErrorsOfOtherConnections();
    qb::test::giveTheDisplayWindowManagerAtoms();
    qb::test::putBackAWorkAreaLeftBehind();
    qb::test::parkThePointerInTheScreensFarCorner();
    // From the first rack window on, the rack takes the errors of JUCE's connection, as it must
    // in a host; here each is a fault of the rack's (or of JUCE's, for a request of the rack's).
    qb::rack::ui::ScopedWindowSystemErrors::setWitness (
        [] (int errorCode, int requestCode, int minorCode)
        { qb::test::failOnXError (errorCode, requestCode, minorCode, "on JUCE's connection (the rack's)"); });
    qb::test::failClearlyWhenTheDisplayIsLost();
    juce::Logger::setCurrentLogger (new AssertionsFailTests);
    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        // One JUCE initialiser for the whole program: message manager, fonts, desktop.
        juce::ScopedJuceInitialiser_GUI juceInit;
        result = RUN_ALL_TESTS();
    }
    return qb::test::xErrorsOutsideTests() > 0 ? EXIT_FAILURE : result;
}
