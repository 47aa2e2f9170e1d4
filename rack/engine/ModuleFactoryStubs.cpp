// Stand-in factories for module kinds whose real factory is not in the library yet (see
// ModuleFactories.h). Each throws, so an instance of a missing kind fails to build like any
// module that rejects its source, and the plan build that asked for it fails as a whole.

#include "rack/engine/ModuleFactories.h"

#include <stdexcept>

#define QB_RACK_MODULE_STUB(functionName, kindName)                                                          \
    std::unique_ptr<Module> functionName (qb::parameters::ExternalParameterSource*)                          \
    {                                                                                                        \
        throw std::runtime_error ("The " kindName " module is not available in this build");                 \
    }

namespace qb::rack
{
#if !QB_HAS_EQ_MODULE
QB_RACK_MODULE_STUB (makeEqModule, "EQ")
#endif
#if !QB_HAS_COMP_MODULE
QB_RACK_MODULE_STUB (makeCompModule, "Comp")
#endif
#if !QB_HAS_DEESS_MODULE
QB_RACK_MODULE_STUB (makeDeEssModule, "De-Ess")
#endif
#if !QB_HAS_GATE_MODULE
QB_RACK_MODULE_STUB (makeGateModule, "Gate")
#endif
#if !QB_HAS_LIMIT_MODULE
QB_RACK_MODULE_STUB (makeLimitModule, "Limit")
#endif
#if !QB_HAS_COLOR_MODULE
QB_RACK_MODULE_STUB (makeColorModule, "Color")
#endif
#if !QB_HAS_IMAGE_MODULE
QB_RACK_MODULE_STUB (makeImageModule, "Image")
#endif
#if !QB_HAS_ATTACK_MODULE
QB_RACK_MODULE_STUB (makeAttackModule, "Attack")
#endif
#if !QB_HAS_DELAY_MODULE
QB_RACK_MODULE_STUB (makeDelayModule, "Delay")
#endif
} // namespace qb::rack
