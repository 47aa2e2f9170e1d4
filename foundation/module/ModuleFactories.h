#pragma once

// The nine factory functions through which the engine creates module adapters. The rack picks
// one by a switch on the module type; there is no registry.
//
// Each factory takes the parameter source the module's processor is built on (the source must
// outlive the returned adapter) and returns the adapter in sole ownership. A processor that
// rejects the source throws its kind's std::invalid_argument, which passes out unchanged. Each
// kind defines its own in modules/<kind>/.

#include "foundation/module/Module.h"

#include <memory>

namespace qb::parameters
{
class ExternalParameterSource;
}

namespace qb::rack
{
std::unique_ptr<Module> makeEqModule (qb::parameters::ExternalParameterSource* source);
std::unique_ptr<Module> makeCompModule (qb::parameters::ExternalParameterSource* source);
std::unique_ptr<Module> makeDeEssModule (qb::parameters::ExternalParameterSource* source);
std::unique_ptr<Module> makeGateModule (qb::parameters::ExternalParameterSource* source);
std::unique_ptr<Module> makeLimitModule (qb::parameters::ExternalParameterSource* source);
std::unique_ptr<Module> makeColorModule (qb::parameters::ExternalParameterSource* source);
std::unique_ptr<Module> makeImageModule (qb::parameters::ExternalParameterSource* source);
std::unique_ptr<Module> makeAttackModule (qb::parameters::ExternalParameterSource* source);
std::unique_ptr<Module> makeDelayModule (qb::parameters::ExternalParameterSource* source);

} // namespace qb::rack
