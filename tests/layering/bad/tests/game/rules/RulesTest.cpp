#include <gtest/gtest.h>
#include "tests/game/rules/TablePositions.hpp"
#include "engine/core/GameObject.hpp"  // bad: a test is held to its folder's layer
