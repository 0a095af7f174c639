// A tournament result as a player submits it: the claimed seed, moves and
// time and the move record, replayed as the server does before a win counts.
#include "game/rules/GameRecord.hpp"
#include "game/rules/TournamentDeal.hpp"
#include "game/rules/json/RulesJson.hpp"

#include <boost/json/parse.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

std::int64_t IntField(const boost::json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  if (!v) return 0;
  if (auto i = v->if_int64()) return *i;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  boost::system::error_code ec;
  const boost::json::value input = boost::json::parse(std::string_view(reinterpret_cast<const char*>(data), size), ec);
  if (ec || !input.is_object()) return 0;
  const auto& o = input.as_object();
  const auto* gameData = o.if_contains("gameData");
  if (!gameData) return 0;
  rules::GameRecord record;
  if (rules::ReadGameRecord(*gameData, record)) return 0;
  (void)rules::replayGameRecord(record, true, false);
  const auto anyRule = rules::replayGameRecord(record, true, true);
  const std::int64_t moves = IntField(o, "moves");
  const std::int64_t time = IntField(o, "time");
  if (moves < 0 || moves > 1'000'000 || time < 0 || time > 1'000'000) return 0;
  const rules::TournamentClaim claim{IntField(o, "seed"), static_cast<int>(moves), static_cast<int>(time)};
  const auto verified = rules::verifyTournamentWin(claim, record, 10'000);
  // A win the server counts is a legal game that ends with the foundations full.
  if (verified && (!anyRule || !anyRule->won)) __builtin_trap();
  return 0;
}
