#include "wallet/Wallet.hpp"  // bad: the shell sits below the features
#include "game/stats/Stats.hpp"
#include "app/Program.hpp"  // bad: only app knows app
