#include "base/sigv4/SigV4.hpp"
#include "game/Table.hpp"  // bad: the framework sits below the table
