#include "game/Table.hpp"
#include "common/Framework.hpp"
#include "shell/Navigator.hpp"  // bad: features sit below the shell
