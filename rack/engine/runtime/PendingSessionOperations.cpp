// Stand-ins for two authority operations that belong to the session edits and the UI reload:
// they keep the library linking and fail safe (nothing restored, nothing reloaded) until the
// real operations replace this file.

#include "rack/engine/runtime/ParameterAuthority.h"

#include "rack/engine/runtime/UiDelivery.h"

namespace qb::rack::runtime
{
bool ParameterAuthority::restoreNativeBank (schema::Identity, const juce::ValueTree&)
{
    return false;
}

void ParameterAuthority::deliverUi (schema::Identity identity)
{
    Hold hold (*this);
    if (schema::validIdentity (identity))
        uiDelivery->pending[(size_t) bankOf (identity)] = false;
}

} // namespace qb::rack::runtime
