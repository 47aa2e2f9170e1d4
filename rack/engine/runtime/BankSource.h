#pragma once

#include "foundation/parameters/ExternalParameterSource.h"
#include "rack/engine/runtime/HostParameter.h"

#include <string>
#include <unordered_map>

namespace qb::rack::runtime
{
/** The parameter source a module processor of one identity is built on: one lock-free raw
    reader per parameter of the bank (power switch excluded), one parameter proxy per parameter
    for editors, native-tree capture and restore through the authority, the bank's UI tree and
    realtime listeners.

    A frame's bank source (no token) is shared by the frames that share the bank; a Delay's
    processor-only source (with a token) serves one processor for its whole life and is frozen
    with a terminal bank when retired. Raw reads run on the audio thread without lock or
    allocation; editor-side operations take the authority's mutex. */
class ParameterAuthority::BankSource final : public qb::parameters::ExternalParameterSource
{
public:
    class UiParameter;

    /** Frozen words (plain low, snapped high) of a retired source, one per non-power scalar in
        bankScalars order, so a scalar's entry is at its binding's slot. */
    using TerminalBank = std::vector<std::uint64_t>;

    /** The context of one raw reader; its address is stable for the source's life. */
    struct Reader
    {
        const BankSource* source = nullptr;
        int row = -1;
        const ScalarValue* fallback = nullptr;

        /** The value a module processor reads (audio thread; no lock, no allocation). */
        float load() const noexcept;
        static float loadThunk (const void* context) noexcept;
    };

    /** A realtime listener registration: hangs on the row's host parameter and forwards
        changes on the changing thread while the module is current. */
    class RealtimeBinding final : public juce::AudioProcessorParameter::Listener
    {
    public:
        RealtimeBinding (int row, juce::AudioProcessorParameter::Listener* listener,
                         std::shared_ptr<HostParameter::Lifetime> lifetime, const BankValues* values,
                         schema::Identity identity, Token token);
        ~RealtimeBinding() override;

        void parameterValueChanged (int parameterIndex, float newValue) override;
        void parameterGestureChanged (int, bool) override {}

        const int row;
        juce::AudioProcessorParameter::Listener* const listener;

    private:
        std::shared_ptr<HostParameter::Lifetime> lifetime;
        const BankValues* values;
        schema::Identity identity;
        Token token;
    };

    BankSource (ParameterAuthority& authority, Frame& frame, schema::Identity identity,
                Token processorToken = nullptr);
    ~BankSource() override;

    //==============================================================================
    ComparisonMemory& comparisonMemory() override;
    juce::ValueTree copyUiState() const override;
    void storeUiState (const juce::ValueTree& ui) override;
    void addRealtimeListener (const juce::String& parameterId,
                              juce::AudioProcessorParameter::Listener* listener) override;
    void removeRealtimeListener (const juce::String& parameterId,
                                 juce::AudioProcessorParameter::Listener* listener) override;
    juce::RangedAudioParameter* findParameter (const juce::String& parameterId) const override;
    qb::parameters::RawParameterRead findRawParameter (const juce::String& parameterId) const override;
    juce::ValueTree copyState() const override;
    bool restoreState (const juce::ValueTree& nativeTree) override;
    /** The row's layout parameter (whose traits every proxy of the row has), so verifying a
        processor makes no proxy; null when findParameter would give null. */
    const juce::RangedAudioParameter* describeParameter (const juce::String& parameterId) const override;

    //==============================================================================
    /** Whether this source is current in frame f (null: false). Lock-free. */
    bool matches (const Frame* f) const noexcept;

    /** Writes the values this source's processor sees into the session's words of the bank
        (power switch excluded); nothing when it is current in `f` itself. */
    void projectTimeline (schema::SessionState& session, const Frame* f) const;

    /** The normalised value a proxy of a processor-only source shows. Lock-free. */
    float normalized (int row, const juce::RangedAudioParameter& layout) const;

    /** Terminal words for this source from the previous frame's capture (commit). */
    TerminalBank prepareTerminal (const schema::SessionState& before,
                                  const std::array<ScalarValue::Snapshot, kScalarCount>& snapshots) const;

    /** Installs the terminal bank (commit, before the retiring frame is published). */
    void installTerminal (std::unique_ptr<TerminalBank> terminal) noexcept;

    /** Ends every open proxy gesture and refuses the rest of those drags (commit). */
    void cancelGestures();

    /** How many parameter proxies this source has made so far (they are made when an editor
        first asks). For tests and memory checks; takes the authority's mutex. */
    std::size_t proxyCount() const;

    schema::Identity getIdentity() const noexcept { return identity; }
    int getBank() const noexcept { return bankOf (identity); }
    const Token& getToken() const noexcept { return token; }
    const std::shared_ptr<BankValues>& getValues() const noexcept { return values; }

private:
    float processingAt (const Frame& f, int row) const noexcept;
    float terminalSnapped (int row) const noexcept;

    mutable std::vector<Reader> rawReaders;            // by slot; made once by the first request
    int rowOf (const juce::String& parameterId) const; // -1 for an identifier of another kind
    ParameterAuthority& authority;
    std::shared_ptr<BankValues> values;
    schema::Identity identity;
    Token token;
    std::unique_ptr<TerminalBank> terminalBank;
    std::atomic<const TerminalBank*> terminalView{nullptr};
    class ProxyHost;
    mutable std::unique_ptr<ProxyHost> proxyHost; // owns the proxies
    mutable std::unordered_map<int, UiParameter*> proxies;
    std::vector<std::unique_ptr<RealtimeBinding>> realtimeBindings;
};

} // namespace qb::rack::runtime
