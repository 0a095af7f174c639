#include "game/Table.hpp"
#include "common/Framework.hpp"
#include "shell/Navigator.hpp"
