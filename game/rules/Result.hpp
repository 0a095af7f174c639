// The rules library reports failures (bad deal orders, damaged snapshots,
// records that do not replay) with the one result type of every layer.
#pragma once

#include "base/result/Result.hpp"

namespace rules {

using base::Error;
using base::fail;
using base::Result;

}  // namespace rules
