#include "shell/Navigator.hpp"
#include "server/Storage.hpp"
#include <SDL.h>
#include "tests/common/fixtures/FrameworkHarness.hpp"  // bad: test helpers are for tests
