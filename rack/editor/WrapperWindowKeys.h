#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::rack::ui
{
/** In the Standalone the rack sits in a window of JUCE's own making, with controls of its own
    around the rack (the Options button in its title bar, the Settings… button of the bar that
    says the input is muted). They draw no focus ring, so none of them takes the keyboard focus:
    no click leaves it there and Tab from the rack never reaches one, so no key (Return, Space)
    acts on a control where nothing shows it. The mouse works on them as before.

    Applies that to every component of `rack`'s window outside the rack and its parents (the
    window itself keeps its own flags). Call whenever the rack is placed in a window. Message
    thread only. */
void keepWrapperControlsOffTheKeyboard (juce::Component& rack);

} // namespace qb::rack::ui
