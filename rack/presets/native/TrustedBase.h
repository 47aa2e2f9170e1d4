#pragma once

#include "rack/presets/StoreResult.h"
#include "rack/presets/native/FileIdentity.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace qb::rack::presets::native
{
class Root;

/** The pinned application-data folder: opened once by descriptor, so that a later change of
    what its path names is detected instead of followed. Always held in shared ownership; every
    Root opened through it keeps it alive. Message thread in use; openManagedRoot is serialised
    by the base's own mutex. */
class TrustedBase : public std::enable_shared_from_this<TrustedBase>
{
public:
    ~TrustedBase();

    /** Opens and pins `base` (links in its path are followed; it is never created here). Empty
        when it cannot be opened as a folder, with StoreResult::kMissing in `out` when it does not
        exist, else StoreResult::kUnreadable; the message names the folder. */
    static std::shared_ptr<TrustedBase> pin (const juce::File& base, StoreResult& out);

    /** Reaches "QuillbrookRack" / "Chain Presets" from the pinned descriptor without following
        links, creating missing components (mode 0700) when `create` is set. */
    std::unique_ptr<Root> openManagedRoot (bool create, StoreResult& out);

    TrustedBase (const TrustedBase&) = delete;
    TrustedBase& operator= (const TrustedBase&) = delete;

private:
    TrustedBase();
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace qb::rack::presets::native
