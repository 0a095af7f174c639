#include "base/log/Log.hpp"
#include "engine/core/GameObject.hpp"  // bad: base uses nothing above it
