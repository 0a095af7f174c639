#include "game/rules/Position.hpp"
#include "base/sigv4/SigV4.hpp"
#include <httplib.h>
#include "engine/core/GameObject.hpp"  // bad: the server has no scene
#include "common/Framework.hpp"  // bad: nor the framework
#include "game/Table.hpp"  // bad: the server replays with rules only
