#include "game/Table.hpp"
#include "tests/game/TableFixture.hpp"  // bad: test helpers are for tests
