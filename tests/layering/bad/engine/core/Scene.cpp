#include "engine/render/Renderer.hpp"
#include <SDL.h>
#include "game/Table.hpp"  // bad: the engine knows nothing of the game
