#include "base/prefs/PrefsStore.hpp"
#include "engine/core/Scene.hpp"  // bad: platform sits beside the engine
