#pragma once
// The table's log channel.

#include "base/log/Log.hpp"

namespace game {

inline const engine::log::Channel& TableLog()
{
    static const engine::log::Channel channel("Table");
    return channel;
}

}  // namespace game
