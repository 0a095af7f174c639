/*
 * Converts game records to and from JSON; reading resets the target first, so no earlier values
 * linger.
 */
#include "game/rules/json/RulesJson.hpp"

#include "base/json/Records.hpp"

namespace rules {

std::string GameRecordJson(const GameRecord& record) { return engine::json::Write(record); }

std::optional<std::string> ReadGameRecord(const boost::json::value& value, GameRecord& out)
{
    out = GameRecord{};
    return engine::json::ReadValue(value, out);
}

}  // namespace rules
