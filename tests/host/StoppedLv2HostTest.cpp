// An LV2 host that runs no plug-in while its transport is stopped, as Qtractor does for a track
// that is not monitored: it loads the built bundle itself (no JUCE hosting between), opens the
// rack's UI into a window of its own, calls the UI's idle interface as its event loop turns,
// and calls run() only while it plays. The plug-in's state:StateChanged, written only by run(),
// never reaches it while stopped; what it hears of an edit then is what the UI writes through its
// write function. An edit made in the window must reach it within a second, once, and leave the
// values it holds unchanged; while it plays, only run() tells it. What the host does itself (a
// restore, an activation, its blocks) is never told to it as an edit.

#include "tests/host/RackStateBytes.h"
#include "tests/host/RealPointer.h"

#include <juce_core/juce_core.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace stopped_lv2_host_test
{
constexpr double kRate = 48000.0;

// JUCE's LV2 ports: every audio input (two main, two sidechain), every audio output, then the
// atom input and output, the latency, free-wheeling and enabled control ports.
constexpr uint32_t kAudioPorts = 6;
constexpr uint32_t kAtomIn = kAudioPorts;
constexpr uint32_t kAtomOut = kAudioPorts + 1;
constexpr uint32_t kLatency = kAudioPorts + 2;
constexpr uint32_t kFreeWheeling = kAudioPorts + 3;
constexpr uint32_t kEnabled = kAudioPorts + 4;

/** The Small rack (a new window's first size, with no preference file) and the places clicked
    in it, from the window's top-left corner. */
constexpr int kSmallWidth = 820, kSmallHeight = 748;
constexpr int kHeaderBypassX = kSmallWidth - 113, kHeaderBypassY = 24;     // the header's "Bypass" pill
constexpr int kSizeBoxX = kSmallWidth - 66, kSizeBoxY = kSmallHeight - 12; // the footer's size box

/** How often the host's event loop turns (Qtractor's is about 30 Hz). */
constexpr int kIdleMs = 30;
/** How long an edit may take to reach the host. */
constexpr int kWithinMs = 1000;

class UridTable
{
public:
    LV2_URID map (const char* uri)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto [it, added] = ids.emplace (uri, (LV2_URID) ids.size() + 1);
        uris[it->second] = it->first;
        return it->second;
    }

    const char* unmap (LV2_URID id)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto it = uris.find (id);
        return it != uris.end() ? it->second.c_str() : nullptr;
    }

    LV2_URID_Map mapFeature{this, [] (LV2_URID_Map_Handle h, const char* uri)
                            { return static_cast<UridTable*> (h)->map (uri); }};
    LV2_URID_Unmap unmapFeature{this, [] (LV2_URID_Unmap_Handle h, LV2_URID id)
                                { return static_cast<UridTable*> (h)->unmap (id); }};

private:
    std::mutex mutex;
    std::map<std::string, LV2_URID> ids;
    std::map<LV2_URID, std::string> uris;
};

/** The bundle's library, opened once and kept for the program's life (JUCE's LV2 client keeps
    threads of its own until exit). */
struct Library
{
    Library()
    {
        for (const auto& entry : std::filesystem::directory_iterator (QB_TEST_LV2_BUNDLE))
            if (entry.path().extension() == ".so")
                handle = ::dlopen (entry.path().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        if (auto entry = (LV2_Descriptor_Function)::dlsym (handle, "lv2_descriptor"))
            plugin = entry (0);
        if (auto entry = (LV2UI_DescriptorFunction)::dlsym (handle, "lv2ui_descriptor"))
            ui = entry (0);
    }

    void* handle = nullptr;
    const LV2_Descriptor* plugin = nullptr;
    const LV2UI_Descriptor* ui = nullptr;
};

Library& library()
{
    static Library lib;
    return lib;
}

/** One write of the UI to its host. */
struct Write
{
    uint32_t port = 0, size = 0, protocol = 0;
    float value = 0.0f;
};

/** What the plug-in saved through its state interface: each property by its key. */
struct SavedProperty
{
    std::vector<char> value;
    uint32_t type = 0, flags = 0;
};
using SavedState = std::map<uint32_t, SavedProperty>;

/** The rack's preference file in the test's home: the size every new rack window opens at
    (the smallest when there is none). */
juce::File rackPreferenceFile()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile (".config/Quillbrook/rack.xml");
}

class RackInStoppedHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!qb::test::pointer::available())
            GTEST_SKIP() << "needs a display with the XTEST extension";
        ASSERT_NE (library().plugin, nullptr) << "could not open the bundle " << QB_TEST_LV2_BUNDLE;
        ASSERT_NE (library().ui, nullptr) << "the bundle has no UI";

        const auto file = rackPreferenceFile();
        hadPreferences = file.existsAsFile();
        preferences = file.loadFileAsString();
        file.deleteFile();

        instantiate();
        ASSERT_NE (instance, nullptr) << "the plug-in refused to instantiate";
        beforeTheUiOpens();
        if (HasFatalFailure())
            return;
        openUi();
        ASSERT_NE (ui, nullptr) << "the UI refused to open";
        ASSERT_NE (idle, nullptr) << "the UI has no idle interface";

        // As Qtractor does when it opens a plug-in's UI: every control input's value.
        for (const auto port : {kFreeWheeling, kEnabled})
        {
            const float value = port == kEnabled ? enabled : freeWheeling;
            library().ui->port_event (ui, port, sizeof (float), 0, &value);
        }

        unsigned long embedded = 0;
        ASSERT_TRUE (turnUntil (
            [&] { return (embedded = qb::test::pointer::embeddedWindowBelow (parent->window())) != 0; },
            5000))
            << "the rack's window inside the host's";
        host = std::make_unique<qb::test::pointer::ForeignHostWindow> (embedded, 0, 0);
        // The window opens and settles (its size, its first paint).
        turn (1500);
    }

    /** What a host does between instantiating the plug-in and opening its UI. */
    virtual void beforeTheUiOpens() {}

    void TearDown() override
    {
        if (secondUi != nullptr)
            library().ui->cleanup (secondUi);
        if (secondInstance != nullptr)
            library().plugin->cleanup (secondInstance);
        secondParent.reset();
        host.reset();
        if (ui != nullptr)
            library().ui->cleanup (ui);
        if (instance != nullptr)
        {
            if (library().plugin->deactivate != nullptr)
                library().plugin->deactivate (instance);
            library().plugin->cleanup (instance);
        }
        parent.reset();
        if (hadPreferences)
            rackPreferenceFile().replaceWithText (preferences);
        else
            rackPreferenceFile().deleteFile();
    }

    void instantiate()
    {
        options = {{LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                    urids.map (LV2_ATOM__Int), &maxBlock},
                   {LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float),
                    urids.map (LV2_ATOM__Float), &rate},
                   {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        pluginFeatures = {{LV2_URID__map, &urids.mapFeature},
                          {LV2_URID__unmap, &urids.unmapFeature},
                          {LV2_OPTIONS__options, options.data()},
                          {LV2_BUF_SIZE__boundedBlockLength, nullptr}};
        for (auto& f : pluginFeatures)
            pluginFeaturePointers.push_back (&f);
        pluginFeaturePointers.push_back (nullptr);

        const auto* d = library().plugin;
        instance = d->instantiate (d, kRate, QB_TEST_LV2_BUNDLE, pluginFeaturePointers.data());
        if (instance == nullptr)
            return;
        connectPorts (instance);
        if (d->activate != nullptr)
            d->activate (instance);
    }

    /** Connects every port of `plugin` to the host's buffers and values. */
    void connectPorts (LV2_Handle plugin)
    {
        const auto* d = library().plugin;
        for (uint32_t p = 0; p < kAudioPorts; ++p)
            d->connect_port (plugin, p, audio[p].data());
        d->connect_port (plugin, kAtomIn, atomIn.data());
        d->connect_port (plugin, kAtomOut, atomOut.data());
        d->connect_port (plugin, kLatency, &latency);
        d->connect_port (plugin, kFreeWheeling, &freeWheeling);
        d->connect_port (plugin, kEnabled, &enabled);
    }

    void openUi()
    {
        parent = std::make_unique<qb::test::pointer::OtherProgramWindow> (1500, 900, 40, 40);
        uiFeatures = {{LV2_URID__map, &urids.mapFeature},
                      {LV2_URID__unmap, &urids.unmapFeature},
                      {LV2_UI__parent, (void*) (uintptr_t) parent->window()},
                      {LV2_INSTANCE_ACCESS_URI, instance},
                      {LV2_UI__resize, &resize},
                      {LV2_UI__idleInterface, nullptr},
                      {LV2_OPTIONS__options, options.data()}};
        for (auto& f : uiFeatures)
            uiFeaturePointers.push_back (&f);
        uiFeaturePointers.push_back (nullptr);

        const auto* d = library().ui;
        LV2UI_Widget widget = nullptr;
        ui = d->instantiate (d, QB_TEST_LV2_URI, QB_TEST_LV2_BUNDLE, &RackInStoppedHost::writeFunction,
                             &writes, &widget, uiFeaturePointers.data());
        if (ui != nullptr && d->extension_data != nullptr)
            idle = static_cast<const LV2UI_Idle_Interface*> (d->extension_data (LV2_UI__idleInterface));
    }

    /** A second instance of the plug-in in the same host (never run) and its UI, open in a window
        of its own beside the first; the host tells the UI every control input's value. */
    void openASecondRack()
    {
        const auto* d = library().plugin;
        secondInstance = d->instantiate (d, kRate, QB_TEST_LV2_BUNDLE, pluginFeaturePointers.data());
        ASSERT_NE (secondInstance, nullptr);
        connectPorts (secondInstance);

        secondParent = std::make_unique<qb::test::pointer::OtherProgramWindow> (1500, 900, 40, 40);
        secondUiFeatures = uiFeatures;
        for (auto& f : secondUiFeatures)
            if (std::strcmp (f.URI, LV2_UI__parent) == 0)
                f.data = (void*) (uintptr_t) secondParent->window();
            else if (std::strcmp (f.URI, LV2_INSTANCE_ACCESS_URI) == 0)
                f.data = secondInstance;
        for (auto& f : secondUiFeatures)
            secondUiFeaturePointers.push_back (&f);
        secondUiFeaturePointers.push_back (nullptr);
        LV2UI_Widget widget = nullptr;
        const auto* u = library().ui;
        secondUi = u->instantiate (u, QB_TEST_LV2_URI, QB_TEST_LV2_BUNDLE, &RackInStoppedHost::writeFunction,
                                   &secondWrites, &widget, secondUiFeaturePointers.data());
        ASSERT_NE (secondUi, nullptr);
        for (const auto port : {kFreeWheeling, kEnabled})
        {
            const float value = port == kEnabled ? enabled : freeWheeling;
            u->port_event (secondUi, port, sizeof (float), 0, &value);
        }
    }

    static void writeFunction (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol,
                               const void* buffer)
    {
        Write w{port, size, protocol, 0.0f};
        if (protocol == 0 && size == sizeof (float))
            std::memcpy (&w.value, buffer, sizeof (float));
        static_cast<std::vector<Write>*> (controller)->push_back (w);
    }

    /** One block of silence, as a playing host runs the plug-in: an empty atom input, the whole
        output buffer offered; counts the state:StateChanged the plug-in wrote. */
    void runBlock()
    {
        auto* in = reinterpret_cast<LV2_Atom_Sequence*> (atomIn.data());
        in->atom.type = urids.map (LV2_ATOM__Sequence);
        in->atom.size = sizeof (LV2_Atom_Sequence_Body);
        in->body.unit = 0;
        in->body.pad = 0;
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (atomOut.data());
        out->atom.type = urids.map (LV2_ATOM__Chunk);
        out->atom.size = (uint32_t) (atomOut.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
        library().plugin->run (instance, 512);

        // The events follow the sequence's body, each padded to 8 bytes.
        const auto stateChanged = urids.map (LV2_STATE__StateChanged), object = urids.map (LV2_ATOM__Object);
        const auto* bytes = reinterpret_cast<const char*> (&out->body);
        for (size_t at = sizeof (LV2_Atom_Sequence_Body); at + sizeof (LV2_Atom_Event) <= out->atom.size;)
        {
            const auto* event = reinterpret_cast<const LV2_Atom_Event*> (bytes + at);
            if (event->body.type == object &&
                reinterpret_cast<const LV2_Atom_Object*> (&event->body)->body.otype == stateChanged)
                ++stateChanges;
            at += (sizeof (LV2_Atom_Event) + event->body.size + 7) & ~size_t (7);
        }
    }

    const LV2_State_Interface* stateInterface() const
    {
        const auto* d = library().plugin;
        return d->extension_data != nullptr
                   ? static_cast<const LV2_State_Interface*> (d->extension_data (LV2_STATE__interface))
                   : nullptr;
    }

    SavedState save()
    {
        SavedState saved;
        const auto* state = stateInterface();
        if (state == nullptr)
            return saved;
        state->save (
            instance,
            [] (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type,
                uint32_t flags)
            {
                const auto* bytes = static_cast<const char*> (value);
                (*static_cast<SavedState*> (h))[key] = {std::vector<char> (bytes, bytes + size), type, flags};
                return LV2_STATE_SUCCESS;
            },
            &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, pluginFeaturePointers.data());
        return saved;
    }

    void restore (const SavedState& saved)
    {
        const auto* state = stateInterface();
        ASSERT_NE (state, nullptr) << "the plug-in has no state interface";
        const auto status = state->restore (
            instance,
            [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type,
                uint32_t* flags) -> const void*
            {
                const auto& all = *static_cast<const SavedState*> (h);
                const auto it = all.find (key);
                if (it == all.end())
                    return nullptr;
                *size = it->second.value.size();
                *type = it->second.type;
                *flags = it->second.flags;
                return it->second.value.data();
            },
            const_cast<SavedState*> (&saved), 0, pluginFeaturePointers.data());
        EXPECT_EQ (status, LV2_STATE_SUCCESS);
    }

    /** Turns the host's event loop for `milliseconds`: the UI's idle call, the host window's
        answers to the display. The plug-in never runs. */
    void turn (int milliseconds)
    {
        turnUntil ([] { return false; }, milliseconds);
    }

    bool turnUntil (const std::function<bool()>& done, int withinMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (withinMs);
        while (std::chrono::steady_clock::now() < end)
        {
            if (playing && instance != nullptr)
                runBlock();
            if (idle != nullptr && ui != nullptr)
                idle->idle (ui);
            if (idle != nullptr && secondUi != nullptr)
                idle->idle (secondUi);
            if (host != nullptr)
                host->answerRequests();
            if (done())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (kIdleMs));
        }
        return done();
    }

    void click (int x, int y)
    {
        qb::test::pointer::moveTo (x, y);
        turn (100);
        qb::test::pointer::pressLeft();
        turn (150);
        qb::test::pointer::releaseLeft();
    }

    /** Opens the footer's size box and picks its `index`-th item (Small, Medium, Large) in the
        menu window that opened. */
    void chooseSize (int index)
    {
        const auto before = qb::test::pointer::mappedTopLevels();
        std::optional<qb::test::pointer::WindowBox> menu;
        for (int attempt = 0; attempt < 3 && !menu; ++attempt)
        {
            host->takeFocus();
            click (kSizeBoxX, kSizeBoxY);
            turnUntil ([&] { return (menu = qb::test::pointer::largestNewWindow (before)).has_value(); },
                       3000);
        }
        ASSERT_TRUE (menu.has_value()) << "the size menu did not open";
        const int x = menu->x + menu->width / 2, y = menu->y + menu->height * (2 * index + 1) / 6;
        qb::test::pointer::moveTo (x, y);
        turn (200);
        click (x, y);
        EXPECT_TRUE (
            turnUntil ([&] { return !qb::test::pointer::largestNewWindow (before).has_value(); }, 3000))
            << "the size menu stayed open";
    }

    /** The writes to control input ports since `from`. */
    std::vector<Write> controlWritesSince (size_t from) const
    {
        std::vector<Write> found;
        for (size_t i = from; i < writes.size(); ++i)
            if (writes[i].protocol == 0)
                found.push_back (writes[i]);
        return found;
    }

    UridTable urids;
    int32_t maxBlock = 512;
    float rate = (float) kRate;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> pluginFeatures, uiFeatures;
    std::vector<const LV2_Feature*> pluginFeaturePointers, uiFeaturePointers;
    LV2UI_Resize resize{nullptr, [] (LV2UI_Feature_Handle, int, int) { return 0; }};
    LV2_Handle instance = nullptr;
    LV2UI_Handle ui = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    std::unique_ptr<qb::test::pointer::OtherProgramWindow> parent;
    std::unique_ptr<qb::test::pointer::ForeignHostWindow> host;
    std::vector<std::vector<float>> audio =
        std::vector<std::vector<float>> (kAudioPorts, std::vector<float> (512));
    // The output takes every value the plug-in announces in one block (about 70 bytes each).
    std::vector<uint64_t> atomIn = std::vector<uint64_t> (512), atomOut = std::vector<uint64_t> (1 << 17);
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    std::vector<Write> writes;
    /** Whether the host plays: runs a block each turn of its event loop. */
    bool playing = false;
    int stateChanges = 0;
    LV2_Handle secondInstance = nullptr;
    LV2UI_Handle secondUi = nullptr;
    std::unique_ptr<qb::test::pointer::OtherProgramWindow> secondParent;
    std::vector<LV2_Feature> secondUiFeatures;
    std::vector<const LV2_Feature*> secondUiFeaturePointers;
    std::vector<Write> secondWrites;
    bool hadPreferences = false;
    juce::String preferences;
};

TEST_F (RackInStoppedHost, EachEditInTheWindowReachesTheHostWithinASecondAsAnUnchangedControlValue)
{
    // Opening the window and letting it idle is no edit.
    turn (1500);
    EXPECT_TRUE (controlWritesSince (0).empty()) << "the host heard of an edit nobody made";

    struct Edit
    {
        const char* label;
        std::function<void()> make;
    };
    const Edit edits[] = {
        {"the header's Bypass pill switched on", [&] { click (kHeaderBypassX, kHeaderBypassY); }},
        {"the header's Bypass pill switched off", [&] { click (kHeaderBypassX, kHeaderBypassY); }},
        {"Medium chosen in the size box", [&] { chooseSize (1); }},
    };
    for (const auto& edit : edits)
    {
        SCOPED_TRACE (edit.label);
        const auto before = writes.size();
        edit.make();
        EXPECT_TRUE (turnUntil ([&] { return !controlWritesSince (before).empty(); }, kWithinMs))
            << "the host heard nothing of the edit";
        EXPECT_EQ (controlWritesSince (before).size(), 1u) << "one edit, one write";
        for (const auto& w : controlWritesSince (before))
        {
            // The enabled port, with the value the host holds there: the host's switch of the
            // plug-in stays as it is.
            EXPECT_EQ (w.port, kEnabled);
            EXPECT_EQ (w.size, sizeof (float));
            EXPECT_EQ (w.value, enabled);
        }
        EXPECT_EQ (enabled, 1.0f);

        // Idle again: told once, not again and again.
        turn (300);
        const auto after = writes.size();
        turn (1000);
        EXPECT_EQ (writes.size(), after) << "told again while idle after the edit";
    }
}

TEST_F (RackInStoppedHost, AnEditWhileTheHostPlaysIsToldByTheBlocksAloneAndAStoppedHostGetsTheValueItRanWith)
{
    // Playing: the next block tells the host with state:StateChanged, and the window writes
    // nothing (Qtractor would add an undo entry and clear its redo list for each edit).
    playing = true;
    turn (500);
    stateChanges = 0;
    const auto before = writes.size();
    click (kHeaderBypassX, kHeaderBypassY);
    EXPECT_TRUE (turnUntil ([&] { return stateChanges > 0; }, kWithinMs)) << "no block told the host";
    turn (1000);
    EXPECT_EQ (stateChanges, 1) << "one edit, told once";
    EXPECT_TRUE (controlWritesSince (before).empty()) << "a window wrote to a host that runs the plug-in";

    // The host switched the plug-in off and played on, then stopped: an edit now is the window's
    // to tell, with the value the host ran the plug-in with last, not the one it sent the window.
    enabled = 0.0f;
    turn (500);
    playing = false;
    turn (500);
    const auto stopped = writes.size();
    click (kHeaderBypassX, kHeaderBypassY);
    EXPECT_TRUE (turnUntil ([&] { return !controlWritesSince (stopped).empty(); }, kWithinMs))
        << "the stopped host heard nothing of the edit";
    for (const auto& w : controlWritesSince (stopped))
    {
        EXPECT_EQ (w.port, kEnabled);
        EXPECT_EQ (w.value, 0.0f) << "not the value the host holds";
    }

    // Told by the window, the edit is not told again when the host plays (a session saved
    // meanwhile would read modified).
    stateChanges = 0;
    playing = true;
    turn (1000);
    EXPECT_EQ (stateChanges, 0) << "the first block after the window's write told the edit again";
}

TEST_F (RackInStoppedHost, AnEditIsWrittenByTheWindowOfTheInstanceEditedAlone)
{
    openASecondRack();
    if (HasFatalFailure())
        return;
    turn (1500);
    const auto before = writes.size();
    secondWrites.clear();
    click (kHeaderBypassX, kHeaderBypassY);
    EXPECT_TRUE (turnUntil ([&] { return !controlWritesSince (before).empty(); }, kWithinMs))
        << "the host heard nothing of the edit";
    turn (1000);
    EXPECT_EQ (controlWritesSince (before).size(), 1u) << "the edited instance's window";
    EXPECT_TRUE (secondWrites.empty()) << "the other instance's window wrote for an edit not of its instance";
}

/** The host reopens a saved session before it opens the UI, as Qtractor does: the session holds
    the names the user gave (a renamed instance, a chain preset mark) and the window's size; the
    host deactivates the plug-in, restores the state, activates it again. */
class RestoredRackInHost : public RackInStoppedHost
{
protected:
    void beforeTheUiOpens() override
    {
        auto saved = save();
        bool rewritten = false;
        for (auto& [key, property] : saved)
        {
            // JUCE's state: the rack's bytes as text.
            const juce::String text (property.value.data(), property.value.size());
            juce::MemoryBlock bytes;
            if (!bytes.fromBase64Encoding (text) || qb::test::rackContainersIn (bytes).empty())
                continue;
            auto names = qb::test::kRenamedRackNames.replace (
                "</QB_RACK_LABELS>",
                "<WINDOW version=\"1\" width=\"820\" height=\"748\" instancesOpen=\"0\"/></QB_RACK_LABELS>");
            const auto again = qb::test::withRackNames (bytes, names).toBase64Encoding();
            property.value.assign (again.toRawUTF8(), again.toRawUTF8() + again.getNumBytesAsUTF8() + 1);
            rewritten = true;
        }
        ASSERT_TRUE (rewritten) << "no rack state among the saved properties";

        const auto* d = library().plugin;
        if (d->deactivate != nullptr)
            d->deactivate (instance);
        restore (saved);
        if (d->activate != nullptr)
            d->activate (instance);
    }
};

TEST_F (RestoredRackInHost, ASessionReopenedAndPlayedUntouchedTellsTheHostNothing)
{
    turn (1000);
    playing = true;
    turn (2000);
    EXPECT_EQ (stateChanges, 0) << "the host's blocks told it of an edit nobody made";
    EXPECT_TRUE (controlWritesSince (0).empty()) << "the window wrote to the host with nothing edited";
    playing = false;
    turn (1000);
    EXPECT_TRUE (controlWritesSince (0).empty()) << "the window wrote once the host stopped";

    // The names came back, and an edit is still told.
    const auto rack = [&]
    {
        for (const auto& [key, property] : save())
        {
            juce::MemoryBlock bytes;
            if (bytes.fromBase64Encoding (juce::String (property.value.data())) &&
                !qb::test::rackContainersIn (bytes).empty())
                return bytes;
        }
        return juce::MemoryBlock();
    }();
    EXPECT_EQ (qb::test::differencesFromRenamedRack (qb::test::rackNamesIn (rack).get()), "");
    click (kHeaderBypassX, kHeaderBypassY);
    EXPECT_TRUE (turnUntil ([&] { return !controlWritesSince (0).empty(); }, kWithinMs))
        << "the host heard nothing of an edit after the restore";
}

} // namespace stopped_lv2_host_test
