#include <vector>
#include "game/rules/Position.hpp"
#include <SDL2/SDL.h>  // bad: the standard library only
#include <engine/core/GameObject.hpp>  // bad: angle brackets count too
#include "base/json/Records.hpp"  // bad: not even base
