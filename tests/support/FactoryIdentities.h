#pragma once

// The modules of the factory session, in its order: Color, EQ, Comp and Limit, one of each.

#include "foundation/module/Identity.h"

namespace qb::test
{
inline const rack::schema::Identity kColor{rack::schema::ModuleType::Color, 1};
inline const rack::schema::Identity kEq{rack::schema::ModuleType::Eq, 1};
inline const rack::schema::Identity kComp{rack::schema::ModuleType::Comp, 1};
inline const rack::schema::Identity kLimit{rack::schema::ModuleType::Limit, 1};
} // namespace qb::test
