#include "wallet/Wallet.hpp"
#include "game/stats/Stats.hpp"
#include "app/Program.hpp"  // bad: only app knows app
