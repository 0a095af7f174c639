#pragma once
// The server's components report failures with the one result type of every
// layer and never throw across their boundaries.

#include <string>
#include <utility>

#include "base/result/Result.hpp"

namespace server {

using base::Result;

struct Done {};
using Status = Result<Done>;
inline Status Ok() { return Status::Ok(Done{}); }
inline Status Fail(std::string error) { return Status::Fail(std::move(error)); }

}  // namespace server
