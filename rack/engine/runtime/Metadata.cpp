#include "rack/engine/runtime/Metadata.h"

#include "modules/attack/ParameterLayout.h"
#include "modules/color/ParameterLayout.h"
#include "modules/comp/ParameterLayout.h"
#include "modules/deess/ParameterLayout.h"
#include "modules/delay/ParameterLayout.h"
#include "modules/eq/ParameterLayout.h"
#include "modules/gate/ParameterLayout.h"
#include "modules/image/ParameterLayout.h"
#include "modules/limit/ParameterLayout.h"

#include <stdexcept>

namespace qb::rack::runtime
{
namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout layoutOf (schema::ModuleType type)
{
    using T = schema::ModuleType;
    switch (type)
    {
        case T::Eq:
            return qb::plugin::createParameterLayout();
        case T::Comp:
            return qb::comp::createParameterLayout();
        case T::DeEss:
            return deess::createParameterLayout();
        case T::Gate:
            return gate::createParameterLayout();
        case T::Limit:
            return qb::limit::createParameterLayout();
        case T::Color:
            return qb::color::createParameterLayout();
        case T::Image:
            return qb::image::createParameterLayout();
        case T::Attack:
            return qb::attack::createParameterLayout();
        case T::Delay:
            return qbdelay_m3::createParameterLayout();
    }
    throw std::logic_error ("Rozu metadata");
}
} // namespace

ParameterAuthority::Metadata::Metadata()
{
    for (int t = 0; t < kTypeCount; ++t)
        hosts[(size_t) t] = std::make_unique<LayoutHost> (layoutOf ((schema::ModuleType) t));

    for (int t = 0; t < kTypeCount; ++t)
    {
        for (auto* p : hosts[(size_t) t]->getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            if (ranged == nullptr)
                throw std::logic_error ("Rozu metadata");
            parameters[(size_t) t].push_back (ranged);
        }
    }
}

ParameterAuthority::Metadata::~Metadata() = default;

} // namespace qb::rack::runtime
