#pragma once

#include <string>

namespace qb::plugin
{
/** Mends the LV2 description JUCE 7.0.5 writes into the bundle (dsp.ttl, manifest.ttl,
    ui.ttl), text in, text out. Plain string work, no JUCE: it runs as a build step right after
    JUCE's own description writer. Each function is idempotent.

    - Named values: JUCE lists a choice's names (lv2:scalePoint) at i / (n - 1), on a 0...1
      scale, while the parameter's range and every value a host sends are in the parameter's
      own units (Band Type 0...7). Each point gets min + i * (max - min) / (n - 1) instead,
      which is what the plug-in reads back for the i-th name: every parameter with names has a
      linear range of whole steps.
    - Author: JUCE writes an empty e-mail IRI (foaf:mbox <>) when the company has none; the
      line goes, the name and home page stay.
    - Presets: JUCE lists one preset per program; ours is a single nameless program whose
      recall does nothing, so the manifest lists no presets.
    - Window size: JUCE lists ui:noUserResize among the UI's extension data whatever the
      editor allows (the UI has no data for it). A host that reads that list, as JUCE's own
      LV2 hosting does, then keeps the user from resizing a window the rack lets resize. The
      entry goes; ui:resize and the features stay as JUCE wrote them. */
std::string mendLv2Dsp (const std::string& dspTtl);
std::string mendLv2Manifest (const std::string& manifestTtl);
std::string mendLv2Ui (const std::string& uiTtl);

} // namespace qb::plugin
