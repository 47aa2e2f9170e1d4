#include "rack/engine/RackV3Processor.h"

#include "foundation/directory/InstanceDirectory.h"
#include "rack/engine/AudioPlan.h"
#include "rack/engine/runtime/BankSource.h"
#include "rack/engine/runtime/HostParameter.h"
#include "rack/engine/schema/SessionLabels.h"
#include "rack/engine/schema/SessionXmlCodec.h"

#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace qb::rack
{
namespace
{
using Directory = qb::directory::InstanceDirectory<RackV3Processor>;

/** Waits until the message thread has finished the message it is running (and every message
    posted before this call), at most `waitMs`. At once when already there, when this thread
    holds the message manager's lock (the message thread is then parked between messages, as
    when JUCE's VST3 wrapper destroys the plug-in), or when there is no message manager. Bounded:
    a host that destroys the plug-in on a worker while its message thread waits for that worker
    would otherwise deadlock. False when the wait ran out. */
bool waitForMessageThread (int waitMs)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->currentThreadHasLockedMessageManager())
        return true;

    struct Shared
    {
        std::mutex mutex;
        std::condition_variable done;
        bool reached = false;
    };
    auto shared = std::make_shared<Shared>();

    const bool posted = juce::MessageManager::callAsync (
        [shared]
        {
            const std::lock_guard<std::mutex> lock (shared->mutex);
            shared->reached = true;
            shared->done.notify_all();
        });
    if (!posted)
        return false;

    std::unique_lock<std::mutex> lock (shared->mutex);
    return shared->done.wait_for (lock, std::chrono::milliseconds (waitMs), [&] { return shared->reached; });
}

bool hostHasSidechain (const juce::AudioProcessor& p)
{
    return p.getBusCount (true) > 1 && p.getBus (true, 1) != nullptr && p.getBus (true, 1)->isEnabled();
}

/** The message-thread timer that reports latency changes and collects retired frames. */
constexpr int kTimerHz = 30;

/** The longest chain latency the rack bypass can align its dry signal to. */
constexpr float kRackMaxLatencyMs = 200.0f;

/** The instance of the playing plan that can play `identity` again: the same module on the same
    bank source. Null when there is none. */
std::shared_ptr<ModuleInstance> reusableInstance (const RackV3Processor::AudioPlan* old,
                                                  schema::Identity identity,
                                                  const runtime::ParameterAuthority::BankSource* bankSource)
{
    if (old != nullptr)
        for (const auto& e : old->entries)
            if (e.identity == identity && e.instance->bankSource.get() == bankSource)
                return e.instance;
    return nullptr;
}

/** A module's bus layout for the rack: the rack's main format in and out, and on a module with a
    sidechain bus the sidechain in stereo or disabled. */
juce::AudioProcessor::BusesLayout moduleLayout (juce::AudioProcessor::BusesLayout layout, int numChannels,
                                                bool hasSidechainBus, bool sidechainEnabled)
{
    const auto main = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    if (layout.inputBuses.isEmpty())
        layout.inputBuses.add (main);
    else
        layout.inputBuses.getReference (0) = main;
    if (layout.outputBuses.isEmpty())
        layout.outputBuses.add (main);
    else
        layout.outputBuses.getReference (0) = main;
    if (hasSidechainBus)
    {
        const auto side =
            sidechainEnabled ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
        if (layout.inputBuses.size() < 2)
            layout.inputBuses.add (side);
        else
            layout.inputBuses.getReference (1) = side;
    }
    return layout;
}

/** A stage that starts where its target is, at `latencySamples`, with no glide and no
    crossfade of its alignment: for the first block after a preparation, when nothing was heard
    to glide from (host values given with that block, a frame published before it). Audio
    thread, real-time safe. */
void settle (ModuleStage& stage, int latencySamples) noexcept
{
    stage.gain = stage.target;
    stage.alignDelay.setDelaySamples (latencySamples);
    stage.alignDelay.jumpToCurrentDelay();
}

} // namespace

//==============================================================================
juce::AudioProcessor::BusesProperties RackV3Processor::busesFor()
{
    // JUCE 7.0.5's LV2 wrapper crashes when a bus that is off by default stays unconnected, so
    // the sidechain starts enabled there.
    const bool lv2 = juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_LV2;
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), lv2);
}

RackV3Processor::RackV3Processor()
    : juce::AudioProcessor (busesFor())
{
    registerParameters (*this);
    stager = [this] (Frame& frame) { stage (frame); };

    if (!rebuild (stager))
        throw std::runtime_error ("Cannot create Rozu modules");

    editNotice = std::make_unique<SessionEditNotice> (*this);
    instanceId = Directory::instance().add (*this);
    startTimerHz (kTimerHz);
}

RackV3Processor::~RackV3Processor()
{
    // Synchronous on any thread: from here on no reader of the directory gets this rack, and
    // no withProcessor() call on it is running.
    Directory::instance().remove (instanceId);
    shutdownUiDelivery();
    stopTimer();

    // A message-thread caller that took this rack from the directory earlier in the message it
    // is running, and a timer callback under way, finish first. A message thread that does not
    // answer in time gets nothing more of this rack.
    waitForMessageThread (messageThreadWaitMs.load());
    editNotice.reset();
    {
        Hold hold (*this);
        stager = nullptr;
    }
    playingFrame.release();
    setChainPresetSnapshot (std::nullopt);
    rackSlotA.reset();
    rackSlotB.reset();
}

//==============================================================================
juce::AudioProcessorParameter* RackV3Processor::getBypassParameter() const
{
    // JUCE 7.0.5's LV2 wrapper writes the host's enabled port into the bypass parameter on every
    // block, from the audio thread, through setValueNotifyingHost (which takes the processor's
    // listener lock there), and so overrides "Rozu: Bypass". Under LV2 the host's switch uses
    // processBlockBypassed instead and "Rozu: Bypass" stays an ordinary parameter.
    if (wrapperType == wrapperType_LV2)
        return nullptr;
    return parameter (schema::kHostBypassId);
}

void RackV3Processor::announceValuesToLv2Host()
{
    // JUCE 7.0.5's LV2 wrapper tells the host a value (patch:Set on its output port, with the
    // next block) only for parameters whose listeners were notified, and answers no patch:Get;
    // the host would otherwise show 0 for every parameter after instantiation and for every
    // unchanged one after a restore. The wrapper's listener only marks a lock-free cache.
    if (wrapperType != wrapperType_LV2 || editNotice == nullptr)
        return;
    const SessionEditNotice::ScopedAnnouncement announcement (*editNotice);
    for (auto* p : getParameters())
        p->sendValueChangedMessageToListeners (p->getValue());
}

bool RackV3Processor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto mainIn =
        layout.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layout.inputBuses[0];
    const auto mainOut =
        layout.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layout.outputBuses[0];
    if (mainIn != mainOut)
        return false;
    if (mainIn != juce::AudioChannelSet::mono() && mainIn != juce::AudioChannelSet::stereo())
        return false;

    const auto side = layout.inputBuses.size() > 1 ? layout.inputBuses[1] : juce::AudioChannelSet::disabled();
    return side.size() == 0 || side == juce::AudioChannelSet::mono() ||
           side == juce::AudioChannelSet::stereo();
}

void RackV3Processor::prepareToPlay (double rate, int samplesPerBlock)
{
    // The host's call: the values the rebuild tells the host are not edits.
    const SessionEditNotice::ScopedAnnouncement hostCall (*editNotice);
    Hold hold (*this);
    prepared = false;
    playingFrame.release();

    sampleRate = rate;
    // blockSize is the chunk the modules are prepared for; the host keeps its announced block.
    blockSize = juce::jlimit (1, kMaxChunk, samplesPerBlock);
    numChannels = getBusCount (true) > 0 ? getChannelCountOfBus (true, 0) : 0;
    sidechainEnabled = getBusCount (true) > 1 && getChannelCountOfBus (true, 1) > 0;
    setRateAndBufferSizeDetails (sampleRate, juce::jmax (1, samplesPerBlock));
    shownRate.store (sampleRate, std::memory_order_relaxed);

    freshInstances = true;
    const bool rebuilt = rebuild (stager);
    freshInstances = false;
    if (!rebuilt)
        return;

    playingFrame = domain.pinCurrent();
    auto* frame = playingFrame.frame();
    if (frame == nullptr)
        return;

    int latency = 0;
    if (auto* plan = dynamic_cast<AudioPlan*> (frame->payload.get()))
        for (const auto& entry : plan->entries)
            if (AudioPlan::isOn (entry.power))
                latency += entry.instance->latency.load();

    if (sidechainScratch.getNumChannels() != 2 || sidechainScratch.getNumSamples() != blockSize)
        sidechainScratch.setSize (2, blockSize);
    sidechainScratch.clear();

    rackStage.prepare (sampleRate, blockSize, juce::jmax (1, numChannels), kRackMaxLatencyMs,
                       !AudioPlan::isOn (frame->bypass.get()), latency);

    switchState = ChainSwitch::Steady;
    flushRemaining = 0;
    playedSincePrepare = false;
    prepared = true;
    reportLatency();

    // The LV2 wrapper prepares once, right after it has started listening: the instantiation.
    announceValuesToLv2Host();
}

void RackV3Processor::releaseResources()
{
    Hold hold (*this);
    prepared = false;
    playingFrame.release();
    sampleRate = 0.0;
    blockSize = 0;
}

//==============================================================================
void RackV3Processor::stage (Frame& frame)
{
    // Module processors read the values of the frame being staged while they are prepared.
    ReadFrameScope scope (&frame, true);

    Domain::ReadSection section (domain);
    const auto* published = section.frame();
    const auto* old =
        published != nullptr ? dynamic_cast<const AudioPlan*> (published->payload.get()) : nullptr;

    runtime::ParameterAuthority& authority = *this;
    auto plan = std::make_unique<AudioPlan> (authority, frame, descriptors);
    plan->entries.reserve (frame.state.live.size());

    for (const auto& identity : frame.state.live)
    {
        const auto bankSource = frame.sources[(size_t) bankOf (identity)];
        auto instance = reusableInstance (old, identity, bankSource.get());
        // A preparation builds every module anew, except one that was never prepared and is
        // still as it was built: that one is prepared where it is.
        InPlacePreparation inPlace;
        if (instance != nullptr && freshInstances && !inPlace.claim (*instance, frame, identity, *this))
            instance = nullptr;
        const bool isNew = instance == nullptr;
        if (isNew)
            instance = createInstance (frame, identity, bankSource);

        AudioPlan::Entry entry;
        entry.identity = identity;
        entry.instance = instance;
        entry.power = scalarOf (frame, schema::hostPowerId (identity));
        entry.tailSeconds = instance->module->processor()->getTailLengthSeconds();
        entry.bypass = scalarOf (frame, schema::identityKey (identity) + ".bypass");
        entry.isNew = isNew;
        plan->entries.push_back (std::move (entry));

        const bool powered = AudioPlan::isOn (plan->entries.back().power);
        if (isNew)
        {
            // Opens the creation bracket; the plan closes it once the commit has recalled the
            // new frame's values, or when the plan is dropped.
            instance->module->beginExternalRecall();
            if (sampleRate > 0.0 && blockSize > 0)
                prepareInstance (*instance, powered);
        }
        else if (inPlace)
        {
            prepareInstance (*instance, powered);
        }
    }

    frame.payload = std::move (plan);
}

std::shared_ptr<RackV3Processor::Instance>
RackV3Processor::createInstance (Frame& frame, Identity identity,
                                 const std::shared_ptr<BankSource>& bankSource)
{
    frame.uiDelivered[(size_t) bankOf (identity)] = uiRevisions[(size_t) bankOf (identity)];

    // A Delay's processor reads a processor-only source of its own (see createProcessorSource).
    std::shared_ptr<BankSource> source =
        identity.type == schema::ModuleType::Delay ? createProcessorSource (frame, identity) : bankSource;
    const auto chooser = factoryChooserForTests.load();
    const auto factory = chooser != nullptr ? chooser (identity.type) : nullptr;
    auto instance = factory != nullptr ? std::make_shared<Instance> (identity, source, bankSource, factory)
                                       : std::make_shared<Instance> (identity, source, bankSource);

    if (!(sampleRate > 0.0 && blockSize > 0))
    {
        // Built before the rack has a rate: keep what it was built with, so the first
        // preparation can tell whether it may prepare this one instead of building another.
        const auto b = (size_t) bankOf (identity);
        const auto& rows = bankScalars[b];
        instance->builtWords.reserve (rows.size() - 1);
        for (size_t s = 0; s + 1 < rows.size(); ++s)
            instance->builtWords.push_back (frame.scalars[(size_t) rows[s]]->loadWord());
        instance->builtUiRevision = uiRevisions[b];
    }
    return instance;
}

bool RackV3Processor::InPlacePreparation::claim (Instance& candidate, const Frame& frame, Identity identity,
                                                 const RackV3Processor& rack)
{
    if (candidate.prepared || candidate.shownInEditor.load())
        return false;

    // Its bank's values and UI state are still those it was built with (word for word: a value
    // written and written back reads the same, so it counts as unchanged).
    const auto b = (size_t) bankOf (identity);
    const auto& rows = rack.bankScalars[b];
    if (candidate.builtWords.size() + 1 != rows.size() || candidate.builtUiRevision != rack.uiRevisions[b])
        return false;
    for (size_t s = 0; s + 1 < rows.size(); ++s)
        if (frame.scalars[(size_t) rows[s]]->loadWord() != candidate.builtWords[s])
            return false;

    // No editor may have it while it is prepared: an editor taking it from now on waits for the
    // preparation (acquireEditorModule), and one that took it already keeps the rebuild.
    candidate.preparingInPlace.store (true);
    if (candidate.shownInEditor.load())
    {
        candidate.preparingInPlace.store (false);
        return false;
    }
    instance = &candidate;
    return true;
}

RackV3Processor::InPlacePreparation::~InPlacePreparation()
{
    if (instance != nullptr)
        instance->preparingInPlace.store (false);
}

void RackV3Processor::prepareInstance (Instance& instance, bool powered)
{
    auto& module = *instance.module;
    auto& p = *module.processor();
    if (!p.setBusesLayout (
            moduleLayout (p.getBusesLayout(), numChannels, module.hasSidechainBus(), sidechainEnabled)))
        throw std::runtime_error ("Native Rozu bus layout rejected");

    instance.sidechain = sidechainEnabled && module.hasSidechainBus();
    p.setRateAndBufferSizeDetails (sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
    instance.prepared = true;
    instance.builtWords = {};
    const auto latency = p.getLatencySamples();
    instance.latency.store (latency);
    instance.moduleStage.prepare (sampleRate, blockSize, juce::jmax (1, numChannels), module.maxLatencyMs(),
                                  powered, powered ? latency : 0);
}

runtime::ScalarValue* RackV3Processor::scalarOf (const Frame& frame, const juce::String& hostId) const
{
    const auto it = indexById.find (hostId);
    return it != indexById.end() ? frame.scalars[(size_t) it->second] : nullptr;
}

//==============================================================================
void RackV3Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    process (buffer, midi, false);
}

void RackV3Processor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // A host without a bypass parameter of ours (LV2's enabled port, a graph node switched off)
    // hears what the rack bypass plays: the modules keep running and the output glides to the
    // input delayed by the reported latency, so switching back neither clicks nor shifts time.
    process (buffer, midi, true);
}

void RackV3Processor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                               bool hostBypassed) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    if (buffer.getNumSamples() > 0)
        blocksGiven.store (blocksGiven.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);

    if (!prepared || !playingFrame || numChannels < 1 || buffer.getNumChannels() < numChannels)
        return;

    auto latest = domain.pinCurrent();
    if (!latest)
        return;

    hostTempo.update (getPlayHead());
    const auto total = buffer.getNumSamples();
    for (int start = 0; start < total; start += blockSize)
    {
        const auto n = juce::jmin (blockSize, total - start);
        const bool bypassed = hostBypassed || AudioPlan::isOn (latest.frame()->bypass.get());
        evaluateSwitch (latest, n, hostBypassed);
        processChunk (buffer, midi, start, n, bypassed);
        playedSincePrepare = true;
    }
}

void RackV3Processor::evaluateSwitch (Domain::Pin& latest, int n, bool hostBypassed) noexcept
{
    const auto pinLatest = [this, &latest]
    {
        playingFrame = std::move (latest);
        latest = domain.pinCurrent();
    };
    const auto planOf = [] (const Frame* f)
    { return f != nullptr ? static_cast<const AudioPlan*> (f->payload.get()) : nullptr; };

    const Frame* l = latest.frame();
    const Frame* p = playingFrame.frame();

    // Nothing has been heard since preparing: a frame published meanwhile (a host's state
    // restore between its prepare and its first block, as JUCE's LV2 hosting makes in every
    // prepareToPlay) plays from the first sample, with no fade from a chain nobody heard
    // (processChunk settles the stages).
    if (!playedSincePrepare)
    {
        if (l != p)
            pinLatest();
        switchState = ChainSwitch::Steady;
        flushRemaining = 0;
        return;
    }

    if (l != p)
    {
        const auto* lp = planOf (l);
        const auto* pp = planOf (p);
        if (switchState == ChainSwitch::Steady && l->bypass == p->bypass && lp != nullptr && pp != nullptr &&
            pp->sameAudibleChain (*lp))
            pinLatest();
        else
            switchState = ChainSwitch::FadingOut;
    }

    const bool bypassed = hostBypassed || AudioPlan::isOn (latest.frame()->bypass.get());
    switch (switchState)
    {
        case ChainSwitch::FadingOut:
            if (rackStage.gain == 0.0f && rackStage.target == 0.0f)
            {
                pinLatest();
                int sum = 0;
                if (const auto* plan = planOf (playingFrame.frame()))
                    for (const auto& e : plan->entries)
                        if (AudioPlan::isOn (e.power) || e.instance->moduleStage.gain != 0.0f ||
                            e.instance->moduleStage.target != 0.0f)
                            sum +=
                                e.instance->module->latencyForAudio (sampleRate, e.instance->latency.load());
                flushRemaining = n + sum;
                switchState = ChainSwitch::Flushing;
            }
            break;
        case ChainSwitch::Flushing:
            if (flushRemaining <= 0)
                switchState = ChainSwitch::FadingIn;
            break;
        case ChainSwitch::FadingIn:
            if ((rackStage.gain == 1.0f && rackStage.target == 1.0f) || bypassed)
                switchState = ChainSwitch::Steady;
            break;
        case ChainSwitch::Steady:
            break;
    }
}

void RackV3Processor::processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int start,
                                    int n, bool bypassed) noexcept
{
    const auto* frame = playingFrame.frame();
    const auto* plan = frame != nullptr ? static_cast<const AudioPlan*> (frame->payload.get()) : nullptr;

    ReadFrameScope scope (frame, false);

    // Sidechain: host channels after the main ones; a mono sidechain feeds both scratch channels.
    const int sideChannels =
        sidechainEnabled && hostHasSidechain (*this) ? getChannelCountOfBus (true, 1) : 0;
    if (sideChannels >= 1 && buffer.getNumChannels() >= numChannels + sideChannels)
    {
        sidechainScratch.copyFrom (0, 0, buffer, numChannels, start, n);
        sidechainScratch.copyFrom (1, 0, buffer, sideChannels > 1 ? numChannels + 1 : numChannels, start, n);
    }
    else
    {
        sidechainScratch.clear (0, n);
    }

    float* mainChannels[2] = {};
    float* sideViewChannels[4] = {};
    const int mainCount = juce::jmin (numChannels, 2);
    for (int ch = 0; ch < mainCount; ++ch)
        sideViewChannels[ch] = mainChannels[ch] = buffer.getWritePointer (ch, start);
    sideViewChannels[mainCount] = sidechainScratch.getWritePointer (0);
    sideViewChannels[mainCount + 1] = sidechainScratch.getWritePointer (1);
    juce::AudioBuffer<float> mainView (mainChannels, mainCount, n);
    juce::AudioBuffer<float> sideView (sideViewChannels, mainCount + 2, n);

    const bool switching = switchState == ChainSwitch::FadingOut || switchState == ChainSwitch::Flushing;
    rackStage.target = (bypassed || switching) ? 0.0f : 1.0f;
    const auto copyDry = [n] (ModuleStage& stage, const juce::AudioBuffer<float>& from)
    {
        if (n > stage.dry.getNumSamples())
            return;
        const auto channels = juce::jmin (stage.dry.getNumChannels(), from.getNumChannels());
        for (int ch = 0; ch < channels; ++ch)
            stage.dry.copyFrom (ch, 0, from, ch, 0, n);
        stage.dryValidSamples = n;
    };
    copyDry (rackStage, mainView);

    int chainDelay = 0;
    if (plan != nullptr)
    {
        bool auditioning = false;
        for (const auto& entry : plan->entries)
        {
            auto& instance = *entry.instance;
            auto& module = *instance.module;
            const bool on = AudioPlan::isOn (entry.power);
            instance.moduleStage.target = on && !auditioning ? 1.0f : 0.0f;
            auto& view = instance.sidechain ? sideView : mainView;
            copyDry (instance.moduleStage, view);

            auto* p = module.processor();
            p->setPlayHead (&hostTempo);
            p->processBlock (view, midi);

            const auto latency = on ? module.latencyForAudio (sampleRate, instance.latency.load()) : 0;
            if (!playedSincePrepare)
                settle (instance.moduleStage, latency);
            instance.moduleStage.blend (mainView, latency);
            chainDelay += instance.moduleStage.alignDelay.getDelaySamples();
            if (on && module.skipsLaterModules())
                auditioning = true;
        }
    }

    if (!playedSincePrepare)
        settle (rackStage, chainDelay);
    rackStage.blend (mainView, chainDelay);
    if (switchState == ChainSwitch::Flushing)
        flushRemaining = juce::jmax (0, flushRemaining - n);
}

//==============================================================================
void RackV3Processor::reportLatency()
{
    int sum = 0;
    {
        Domain::ReadSection section (domain);
        const auto* frame = section.frame();
        const auto* plan = frame != nullptr ? dynamic_cast<const AudioPlan*> (frame->payload.get()) : nullptr;
        if (plan != nullptr && sampleRate > 0.0)
            for (const auto& entry : plan->entries)
                if (AudioPlan::isOn (entry.power))
                    sum +=
                        entry.instance->module->latencyForAudio (sampleRate, entry.instance->latency.load());
    }
    if (sum != getLatencySamples())
        setLatencySamples (sum);
    shownLatency.store (sum, std::memory_order_relaxed);
}

double RackV3Processor::refreshTailFromPublishedState() const
{
    Domain::ReadSection section (domain);
    const auto* frame = section.frame();
    const auto* plan = frame != nullptr ? dynamic_cast<const AudioPlan*> (frame->payload.get()) : nullptr;
    if (plan == nullptr || AudioPlan::isOn (frame->bypass.get()))
        return 0.0;

    ReadFrameScope scope (frame);

    double tail = 0.0;
    for (const auto& entry : plan->entries)
    {
        if (!AudioPlan::isOn (entry.power))
            continue;
        if (entry.bypass == nullptr || !AudioPlan::isOn (entry.bypass))
            tail += entry.tailSeconds;
        if (entry.instance->module->skipsLaterModules())
            break;
    }
    return tail;
}

double RackV3Processor::getTailLengthSeconds() const
{
    return refreshTailFromPublishedState();
}

void RackV3Processor::timerCallback()
{
    Hold hold (*this);
    {
        Domain::ReadSection section (domain);
        const auto* frame = section.frame();
        if (const auto* plan =
                frame != nullptr ? dynamic_cast<const AudioPlan*> (frame->payload.get()) : nullptr)
            for (const auto& entry : plan->entries)
                entry.instance->module->refreshExternalLatency();
    }
    reportLatency();
    domain.collect();
}

//==============================================================================
void RackV3Processor::getStateInformation (juce::MemoryBlock& destination)
{
    juce::ValueTree tree;
    schema::SessionState session;
    if (!save (tree, session))
        return;
    const auto xml = tree.createXml();
    if (xml == nullptr)
        return;

    juce::MemoryBlock blob;
    copyXmlToBinary (*xml, blob);
    schema::appendSessionLabels (labelsFor (session), blob);
    destination = std::move (blob);
}

void RackV3Processor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0)
        return;
    // The host's call: what the load tells the host (the values it changed) is not an edit.
    const SessionEditNotice::ScopedAnnouncement hostCall (*editNotice);
    const auto xml = schema::parseSessionBlob (data, (size_t) sizeInBytes);
    if (xml == nullptr)
        return;
    // Read before the load, so a blob whose session is refused changes no name either.
    const auto labels = schema::readSessionLabels (data, (size_t) sizeInBytes);
    if (!load (juce::ValueTree::fromXml (*xml), stager))
        return;
    if (labels.has_value())
        applyLabels (*labels);
    else
        // A session without names (an older build's) or with names refused never had this
        // rack's preset: a mark kept from before would read as that preset edited.
        setChainPresetSnapshot (std::nullopt);
    announceValuesToLv2Host();

    // The latency of the chain just loaded, for the host's next block rather than a timer tick
    // later. Not under VST3, whose wrapper tells the host through restartComponent, a call a host
    // need not take inside its own setState: there the timer reports it.
    if (wrapperType == wrapperType_VST3)
        return;
    Hold hold (*this);
    if (prepared)
        reportLatency();
}

std::optional<schema::SessionLabels::Window> RackV3Processor::windowChoice() const noexcept
{
    const auto word = windowWord.load();
    if ((word & (std::uint64_t (1) << 32)) == 0)
        return std::nullopt;
    return schema::SessionLabels::Window{(int) (word & 0xffffu), (int) ((word >> 16) & 0xffffu),
                                         (word & (std::uint64_t (1) << 33)) != 0};
}

void RackV3Processor::setWindowChoice (const schema::SessionLabels::Window& window)
{
    if (keepWindowChoice (window))
        tellHostOfEdit();
}

bool RackV3Processor::keepWindowChoice (const schema::SessionLabels::Window& window)
{
    if (window.width < schema::kMinWindowWidth || window.width > schema::kMaxWindowWidth ||
        window.height < schema::kMinWindowHeight || window.height > schema::kMaxWindowHeight)
        return false;
    const auto word = (std::uint64_t (1) << 32) | (window.instancesOpen ? std::uint64_t (1) << 33 : 0) |
                      ((std::uint64_t) window.height << 16) | (std::uint64_t) window.width;
    const auto before = windowWord.exchange (word);
    return (before & (std::uint64_t (1) << 32)) != 0 && before != word;
}

void RackV3Processor::tellHostOfEdit()
{
    if (editNotice != nullptr)
        editNotice->tellOfEdit();
}

schema::SessionLabels RackV3Processor::labelsFor (const schema::SessionState& saved) const
{
    schema::SessionLabels labels;
    for (const auto& info : Directory::instance().snapshot())
        if (info.id == instanceId)
            labels.instanceName = info.customName;

    if (const auto marked = chainPresetSnapshotCopy())
        labels.chainPreset = schema::SessionLabels::ChainPreset{
            marked->mark.name, marked->mark.isFactory, marked->mark.id, marked->live,
            schema::changedScalarBits (marked->scalarBits, saved.scalarBits)};
    labels.window = windowChoice();
    return labels;
}

void RackV3Processor::applyLabels (const schema::SessionLabels& labels)
{
    // Only a name that changes is given to the directory: every rename has the windows refresh
    // at once, and a load that keeps the name must not (a drag in the rack ends at the next tick).
    auto& directory = Directory::instance();
    for (const auto& info : directory.snapshot())
        if (info.id == instanceId && info.customName != labels.instanceName)
            directory.rename (instanceId, labels.instanceName);

    // The preset's values are the loaded session's but for the words the labels list: a load
    // merged into an edited rack keeps parked modules the session did not hold, and their values
    // count as the preset's.
    std::optional<ChainSnapshot> marked;
    if (const auto& preset = labels.chainPreset)
    {
        schema::SessionState current;
        if (captureChainPreset (current))
        {
            ChainSnapshot kept{
                {preset->name, preset->isFactory, preset->id}, preset->live, current.scalarBits};
            for (const auto& [index, word] : preset->changedBits)
                kept.scalarBits[(size_t) index] = word;
            marked = std::move (kept);
        }
    }
    setChainPresetSnapshot (std::move (marked));

    // The host's load, not an edit of its session.
    if (labels.window.has_value())
        keepWindowChoice (*labels.window);
}

void RackV3Processor::updateTrackProperties (const TrackProperties& properties)
{
    juce::MessageManager::callAsync (
        [id = instanceId, name = properties.name, colour = properties.colour]
        {
            auto& directory = Directory::instance();
            if (directory.find (id) == nullptr)
                return;
            for (const auto& info : directory.snapshot())
                if (info.id == id)
                    directory.setTrackInfo (id, name.isNotEmpty() ? name : info.trackName,
                                            colour.isTransparent() ? info.trackColour : colour);
        });
}

} // namespace qb::rack
