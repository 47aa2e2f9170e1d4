// The host's X error handler and the plug-in's X errors, in the orders a host that loads and
// unloads plug-ins brings. A plug-in lives with its host's handler, one for the whole process:
// this program's carries its own errors on and counts them, and fails the running test on any
// error of a connection it did not open (a plug-in's, tests/support/DisplayConnection.h). Hosts
// built on lilv or suil close a plug-in's library when its last instance goes, as JUCE's LV2
// hosting does here, so a handler left pointing into an unloaded copy ends the host on its next
// X error.

#include "tests/host/OwnXRequests.h"
#include "tests/host/RealPointer.h"
#include "tests/support/DisplayConnection.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace juce
{
// JUCE's own dispatcher of one queued message (Linux), declared in its platform code.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
enum class Format
{
    vst3,
    lv2
};

const char* formatName (Format f)
{
    return f == Format::vst3 ? "VST3" : "LV2";
}

void PrintTo (Format f, std::ostream* os)
{
    *os << formatName (f);
}

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Delivers what is queued for the host's message thread now (bounded): JUCE's LV2 hosting
    answers an embedded window's ConfigureNotify with a call queued on its bare `this`, to be run
    before the host's window goes (PluginHostTest.cpp says more). */
void deliverQueuedMessages()
{
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** A copy of the built LV2 bundle in a folder of its own, removed with it. Its library is a file
    of its own, which the dynamic loader loads apart from every other copy (it tells libraries by
    file, not by name), with a copy of JUCE of its own, as two builds of a plug-in are. */
class BundleCopy
{
public:
    BundleCopy()
    {
        const juce::File built (QB_TEST_LV2_BUNDLE);
        folder = juce::File::createTempFile ("qb-copy");
        folder.createDirectory();
        bundle = folder.getChildFile (built.getFileName());
        copied = built.copyDirectoryTo (bundle);
    }

    ~BundleCopy() { folder.deleteRecursively(); }

    BundleCopy (const BundleCopy&) = delete;
    BundleCopy& operator= (const BundleCopy&) = delete;

    /** The copy's library, once the folder is made: the bundle's one shared object. */
    juce::File library() const
    {
        const auto found = bundle.findChildFiles (juce::File::findFiles, false, "*.so");
        return found.size() == 1 ? found.getFirst() : juce::File();
    }

    juce::File folder, bundle;
    bool copied = false;
};

/** Whether `library` is mapped into this process now (/proc/self/maps names each mapped file). */
bool isMapped (const juce::File& library)
{
    return juce::File ("/proc/self/maps").loadFileAsString().contains (library.getFullPathName());
}

/** One instance of the plug-in, loaded by a plug-in format of its own (for LV2 a world of its
    own, which sees only the folder it is given), and its window as a host's top-level window
    while open. */
class Hosted
{
public:
    /** The VST3 bundle built, or the LV2 bundles found in `lv2Folder`. */
    Hosted (Format f, const juce::File& lv2Folder)
    {
        juce::String identifier;
        if (f == Format::vst3)
        {
            format = std::make_unique<juce::VST3PluginFormat>();
            identifier = juce::File (QB_TEST_VST3_BINARY_DIR)
                             .getParentDirectory()
                             .getParentDirectory()
                             .getFullPathName();
        }
        else
        {
            format = std::make_unique<juce::LV2PluginFormat>();
            format->searchPathsForPlugins (juce::FileSearchPath (lv2Folder.getFullPathName()), true, false);
            identifier = QB_TEST_LV2_URI;
        }
        juce::OwnedArray<juce::PluginDescription> types;
        format->findAllTypesForFile (types, identifier);
        if (types.isEmpty())
        {
            ADD_FAILURE() << "no plug-in found in " << identifier << " (" << lv2Folder.getFullPathName()
                          << ")";
            return;
        }
        juce::String error;
        instance = format->createInstanceFromDescription (*types[0], 48000.0, 512, error);
        if (instance == nullptr)
            ADD_FAILURE() << "could not instantiate " << identifier << ": " << error;
    }

    ~Hosted() { unload(); }

    Hosted (const Hosted&) = delete;
    Hosted& operator= (const Hosted&) = delete;

    bool loaded() const { return instance != nullptr; }

    /** Opens the window at `x` and lets it show. */
    void open (int x)
    {
        ASSERT_NE (instance, nullptr);
        window.reset (instance->createEditorIfNeeded());
        ASSERT_NE (window, nullptr);
        window->setTopLeftPosition (x, 0);
        window->addToDesktop (0);
        window->setVisible (true);
        pump (400);
    }

    /** Closes the window the usual way and lets the plug-in's last requests be answered. */
    void close()
    {
        if (window == nullptr)
            return;
        window->setVisible (false);
        deliverQueuedMessages();
        window.reset();
        pump (400);
    }

    /** Removes the instance, and with it the format's hold on the plug-in's library. */
    void unload()
    {
        close();
        instance.reset();
        format.reset();
    }

private:
    std::unique_ptr<juce::AudioPluginFormat> format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> window;
};

/** The host makes an X error on a connection of its own: its handler, the one it installed, gets
    it. A handler left pointing into an unloaded library would end the process here instead. */
void expectTheHostsOwnErrorReachesItsOwnHandler (const char* when)
{
    SCOPED_TRACE (when);
    EXPECT_TRUE (qb::test::programsXErrorHandlerIsInstalled())
        << "another X error handler took the host's place; one of an unloaded copy ends the host on the "
           "host's next X error";
    const auto before = qb::test::ownConnectionXErrors();
    qb::test::own::raiseXError();
    EXPECT_EQ (qb::test::ownConnectionXErrors(), before + 1)
        << "the host's own error reached its own handler";
}

class XErrorsInHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!qb::test::pointer::available())
            GTEST_SKIP() << "needs a display";
    }
};

/** An order of the two copies' windows and the first copy's unloading. */
struct Order
{
    const char* name;
    /** The first copy goes while the second's window is still open; else after it closed. */
    bool secondStillOpen;
    /** Another handler (a toolkit's, another plug-in's) is set over the installed one once both
        windows are open, and put back after the first copy went. */
    bool otherHandlerAcross;
};

void PrintTo (const Order& order, std::ostream* os)
{
    *os << order.name;
}

/** Two copies of the plug-in from two paths, their windows opened one after the other and
    closed first in first out, then the first copy unloaded. */
class TwoCopiesInHost : public XErrorsInHost, public ::testing::WithParamInterface<Order>
{
};

TEST_P (TwoCopiesInHost, TheHostLivesThroughItsOwnXErrorsOnceTheFirstCopyIsUnloaded)
{
    const auto order = GetParam();
    BundleCopy firstCopy, secondCopy;
    ASSERT_TRUE (firstCopy.copied && secondCopy.copied) << "the built LV2 bundle copied";
    const auto firstLibrary = firstCopy.library();
    {
        // The dynamic loader keeps the library it loaded first for good (it holds a symbol of
        // GCC's "unique" kind, which the libraries loaded after it then share): the copy unloaded
        // here is loaded second.
        Hosted second (Format::lv2, secondCopy.folder);
        Hosted first (Format::lv2, firstCopy.folder);
        ASSERT_TRUE (first.loaded() && second.loaded());
        ASSERT_TRUE (isMapped (firstLibrary) && isMapped (secondCopy.library())) << "two libraries loaded";

        first.open (0);
        second.open (400);
        std::optional<qb::test::own::OtherHandler> other;
        if (order.otherHandlerAcross)
            other.emplace();
        first.close();
        if (!order.secondStillOpen)
            second.close();
        first.unload();
        pump (200);
        ASSERT_FALSE (isMapped (firstLibrary)) << "the host unloaded the first copy's library";
        other.reset();
        expectTheHostsOwnErrorReachesItsOwnHandler ("the first copy unloaded");
        pump (200);

        second.close();
        expectTheHostsOwnErrorReachesItsOwnHandler ("both windows closed, the second copy loaded");
    }
    pump (200);
    expectTheHostsOwnErrorReachesItsOwnHandler ("both copies unloaded");
}

INSTANTIATE_TEST_SUITE_P (Orders, TwoCopiesInHost,
                          ::testing::Values (Order{"FirstUnloadedAfterBothWindowsClosed", false, false},
                                             Order{"FirstUnloadedWhileTheSecondsWindowIsOpen", true, false},
                                             Order{"FirstUnloadedUnderAnotherHandlerPutBackAfter", false,
                                                   true}),
                          [] (const auto& info) { return std::string (info.param.name); });

/** The plug-in's copy of JUCE goes on reading its connection once its last window has closed
    (while the host keeps the instance): it watches the desktop's settings, for one. A settings
    daemon that changes them and quits at once has JUCE ask about a window gone: an X error of
    the plug-in's, which reaches no handler of the host's. */
class PlugInAfterItsWindow : public XErrorsInHost, public ::testing::WithParamInterface<Format>
{
};

TEST_P (PlugInAfterItsWindow, AnXErrorOfThePlugInsConnectionReachesNoHandlerOfTheHost)
{
    // The daemon is there before the plug-in's copy of JUCE opens the display, as at a desktop.
    qb::test::own::SettingsDaemon daemon;
    Hosted plugin (GetParam(), juce::File (QB_TEST_LV2_BUNDLE).getParentDirectory());
    ASSERT_TRUE (plugin.loaded());
    plugin.open (0);
    plugin.close();
    pump (500);
    daemon.changeAndQuit();
    pump (500);
    expectTheHostsOwnErrorReachesItsOwnHandler ("the plug-in's window closed, the instance kept");
}

INSTANTIATE_TEST_SUITE_P (Formats, PlugInAfterItsWindow, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
