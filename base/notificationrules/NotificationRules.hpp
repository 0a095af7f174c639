#pragma once
// The rules a definition list must follow before anyone serves or packages
// it: shared by the back end (which refuses to start with a list that breaks
// them) and the client's packaged list. Boost.JSON only, so the server can
// link it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

namespace Ostrel::Notifications::rules {

struct ChannelInfo {
    std::string id;
    std::string name;
    std::string description;
    int importance = 3;
};

// What the client ships: its channels, its icon resources, and the guids of
// the reminder set behind the player's on/off switch.
struct Catalogue {
    std::vector<ChannelInfo> channels;
    std::vector<std::string> icons;
    std::vector<std::string> reminderIds;
};
const Catalogue& Packaged();

// Every problem of the list, each naming the definition; empty when it
// follows the rules: every definition has an explicitID (unique) and a
// unique guid, a known channel and icons, a valid colour, a fire time in the
// future (a positive delay, or an instant later than nowMs), a repeat of 0
// or at least a minute, a schedule type with the conditions it needs, data
// keys given once; and the reminder set is there, each with an explicitID
// and a delay counted from when the set is scheduled.
std::vector<std::string> Check(const boost::json::value& list, std::int64_t nowMs, const Catalogue& catalogue);
std::vector<std::string> CheckText(std::string_view text, std::int64_t nowMs, const Catalogue& catalogue);

}  // namespace Ostrel::Notifications::rules
