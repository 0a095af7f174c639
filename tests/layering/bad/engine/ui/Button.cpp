#include "../core/Scene.hpp"  // bad: no ../ paths
#include "platform/Device.hpp"  // bad: the engine does not use platform
