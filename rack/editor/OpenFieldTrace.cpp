/*
 * Builds, when the environment asks for it, a listener for JUCE's focus changes, the desktop's
 * mouse events and the text events of one editor at a time. Each callback becomes a line through
 * note(), which OpenFieldKeys calls too, so both kinds of line stand in the order they happened.
 * note() adds state(), read as the line is written and not when the cause arose.
 */
#include "rack/editor/OpenFieldTrace.h"

#include "rack/editor/JuceX11.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qb::rack::ui
{
namespace
{
// The address at the end tells apart two components of the same class and name. The class is the
// dynamic one, spelled as the compiler's typeid gives it.
juce::String describe (const juce::Component* c)
{
    if (c == nullptr)
        return "none";
    auto text = juce::String (typeid (*c).name());
    if (c->getName().isNotEmpty())
        text << " '" << c->getName() << "'";
    // getText() gives the label's own text, not what is being typed into its editor.
    if (auto* label = dynamic_cast<const juce::Label*> (c->getParentComponent()))
        text << " of box '" << label->getText() << "'";
    return text << " @" << juce::String::toHexString ((juce::pointer_sized_int) c);
}

class Trace final : public OpenFieldTrace,
                    private juce::FocusChangeListener,
                    private juce::MouseListener,
                    private juce::TextEditor::Listener
{
public:
    explicit Trace (juce::Component& r)
        : root (r)
    {
        juce::Desktop::getInstance().addFocusChangeListener (this);
        juce::Desktop::getInstance().addGlobalMouseListener (this);
        note ("trace of the rack window " + describe (&root));
    }

    ~Trace() override
    {
        // The pointer is null if the editor was deleted first, and then there is no listener left
        // to remove.
        if (auto* field = followed.getComponent())
            if (auto* editor = dynamic_cast<juce::TextEditor*> (field))
                editor->removeListener (this);
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
    }

    void note (const juce::String& what) override
    {
        // Set by the first note in the process and shared by every Trace: a second one carries on
        // the same clock instead of starting again at 0.
        static const double start = juce::Time::getMillisecondCounterHiRes();
        const auto line = juce::String (juce::Time::getMillisecondCounterHiRes() - start, 1) + " ms  " +
                          what + "  [" + state() + "]";
        std::fprintf (stderr, "qb-field %s\n", line.toRawUTF8());
        // Flushed line by line, so what led up to a crash of the host is already written.
        std::fflush (stderr);
    }

private:
    juce::String state() const
    {
        juce::String text = "focus " + describe (juce::Component::getCurrentlyFocusedComponent());
        auto* peer = root.getPeer();
        text << ", window " << (peer == nullptr ? "no peer" : peer->isFocused() ? "focused" : "unfocused");
#if JUCE_LINUX || JUCE_BSD
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        if (peer != nullptr && windowSystem != nullptr && windowSystem->getDisplay() != nullptr)
        {
            auto* display = windowSystem->getDisplay();
            // Held to the end of the block, around the X call.
            juce::XWindowSystemUtilities::ScopedXLock lock;
            ::Window focused = 0;
            int revert = 0;
            juce::X11Symbols::getInstance()->xGetInputFocus (display, &focused, &revert);
            const auto own = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
            // 0x0 (None) and 0x1 (PointerRoot) can appear here as well; neither is a window.
            text << ", X focus 0x" << juce::String::toHexString ((juce::int64) focused) << " (rack's 0x"
                 << juce::String::toHexString ((juce::int64) own) << ")";
        }
#endif
        return text;
    }

    void globalFocusChanged (juce::Component* focused) override
    {
        // Focus on nothing, or on something other than a text editor, leaves the last editor
        // followed, so its later text and focus loss are still reported.
        note ("JUCE focus moved to " + describe (focused));
        // Follow the text of a field that takes the focus: what reached it and how it ended.
        if (auto* editor = dynamic_cast<juce::TextEditor*> (focused); editor != nullptr && editor != followed)
        {
            if (auto* old = dynamic_cast<juce::TextEditor*> (followed.getComponent()))
                old->removeListener (this);
            followed = editor;
            editor->addListener (this);
        }
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        // The click count tells the second press of a double click (2) from a fresh single press
        // (1).
        note ("press on " + describe (e.eventComponent) + ", clicks " + juce::String (e.getNumberOfClicks()));
    }
    void mouseUp (const juce::MouseEvent& e) override
    {
        note ("release on " + describe (e.eventComponent) + ", clicks " +
              juce::String (e.getNumberOfClicks()));
    }
    void mouseDoubleClick (const juce::MouseEvent& e) override
    {
        note ("double click on " + describe (e.eventComponent));
    }

    void textEditorTextChanged (juce::TextEditor& e) override
    {
        note ("field text now '" + e.getText() + "' in " + describe (&e));
    }
    void textEditorReturnKeyPressed (juce::TextEditor& e) override
    {
        note ("Return in " + describe (&e) + " with '" + e.getText() + "'");
    }
    void textEditorEscapeKeyPressed (juce::TextEditor& e) override
    {
        note ("Escape in " + describe (&e));
    }
    void textEditorFocusLost (juce::TextEditor& e) override
    {
        note ("told of a focus loss: " + describe (&e) + " with '" + e.getText() + "'");
    }

    // Read for each line, so it must outlive the trace.
    juce::Component& root;
    juce::Component::SafePointer<juce::Component> followed;
};
} // namespace

bool OpenFieldTrace::wanted()
{
    static const bool on = []
    {
        // Unset, empty and "0" all mean off; "false" would turn the trace on. The result is kept,
        // so a change to the variable after the first call has no effect.
        const auto* value = std::getenv ("QB_ROZU_TRACE_FIELDS");
        return value != nullptr && *value != '\0' && std::strcmp (value, "0") != 0;
    }();
    return on;
}

std::unique_ptr<OpenFieldTrace> OpenFieldTrace::createIfWanted (juce::Component& root)
{
    // Null is the usual result: callers test the pointer before they put a line together.
    if (!wanted())
        return nullptr;
    return std::make_unique<Trace> (root);
}

} // namespace qb::rack::ui
