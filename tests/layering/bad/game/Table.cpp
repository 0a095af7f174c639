#include "engine/core/GameObject.hpp"
#include "game/rules/Position.hpp"
#include "common/Framework.hpp"
#include <cairo.h>
#include "shell/Navigator.hpp"  // bad: the table sits below the shell
#include "wallet/Wallet.hpp"  // bad: the features sit above the table
#include "server/Storage.hpp"  // bad: the client never reaches into the server
