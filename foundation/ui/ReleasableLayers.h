#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb::ui
{
/** A view that keeps images it can paint again from what it shows (a cached background, grid,
    vignette, curve or trace layer) and gives them back while its editor is hidden: its next
    paint builds them anew. At Large such a layer takes 1 to 3.5 MB, and the rack keeps every
    module editor it has shown (hidden while another module is focused), so a hidden editor
    holds none. Message thread. */
class ReleasableLayers
{
public:
    virtual ~ReleasableLayers() = default;

    /** Frees every image the view rebuilds when it paints (never what it could not rebuild). */
    virtual void releaseLayers() = 0;
};

/** Frees the rebuildable images of `root` and of every component inside it: those of each view
    that holds layers (ReleasableLayers) and the images JUCE keeps for components buffered to an
    image. For an editor that was just hidden; never from a paint. Message thread. */
void releaseLayers (juce::Component& root);

} // namespace qb::ui
