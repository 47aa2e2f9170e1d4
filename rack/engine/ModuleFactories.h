#pragma once

// The nine factory functions through which the engine creates module adapters. The rack picks
// one by a switch on the module type; there is no registry.
//
// Each factory takes the parameter source the module's processor is built on (the source must
// outlive the returned adapter) and returns the adapter in sole ownership. A processor that
// rejects the source throws its kind's std::invalid_argument, which passes out unchanged.
//
// Linking while the kinds land one by one: ModuleFactoryStubs.cpp defines, for every kind whose
// real factory is not in the library yet, a stub that throws std::runtime_error. A kind that
// lands its real factory switches its stub off by adding to its own modules/<kind>/CMakeLists.txt
//     target_compile_definitions(qb_rozu PRIVATE QB_HAS_<KIND>_MODULE=1)
// with <KIND> one of EQ, COMP, DEESS, GATE, LIMIT, COLOR, IMAGE, ATTACK, DELAY.

#include "rack/engine/Module.h"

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
