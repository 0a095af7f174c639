#include "game/Table.hpp"
#include "server/Storage.hpp"
#include "tests/common/fixtures/FrameworkHarness.hpp"
