// The saved game as the preference store hands it back after any crash or
// tampering: decoded, checked, and what a restore builds from it.
#include "game/SaveRecords.hpp"
#include "game/rules/GameRecord.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  game::DecodedGame decoded = game::DecodeUndoData(text);
  if (decoded.usable()) {
    // A game called usable puts every snapshot on the table and replays its record.
    for (const auto& snapshot : decoded.data.States) {
      auto position = rules::positionOf(snapshot);
      if (!position || !rules::allCardsAreThere(*position)) __builtin_trap();
    }
    const rules::GameRecord record = rules::recordOf(decoded.data.States);
    (void)rules::replayGameRecord(record, true, true);
  }
  if (decoded.offerable()) {
    auto last = game::LastPositionOnly(decoded);
    if (last) {
      // What is offered instead must itself decode as a sound game.
      const game::DecodedGame again = game::DecodeUndoData(game::EncodeUndoData(*last));
      if (!again.usable()) __builtin_trap();
    }
  }
  return 0;
}
