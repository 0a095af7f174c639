#include "server/Storage.hpp"
#include "Helper.hpp"
#include "shell/Navigator.hpp"  // bad: not even from a test
