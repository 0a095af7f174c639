#pragma once
// The one check every record reader gets: a text either fails with a reason
// or reads into a record that writes out as a text reading back to the same
// record (so what the game stores after reading a reply is what it read).

#include "base/json/Records.hpp"

#include <string_view>

namespace fuzzing {

template <class T> void CheckRecord(std::string_view text) {
  auto parsed = engine::json::Parse<T>(text);
  if (!parsed) {
    if (parsed.error().empty()) __builtin_trap();
    return;
  }
  const std::string written = engine::json::Write(*parsed);
  auto again = engine::json::Parse<T>(written);
  if (!again || engine::json::Write(*again) != written) __builtin_trap();
}

// Calls CheckRecord for the i-th type of Ts.
template <class... Ts> void CheckRecordAt(std::size_t i, std::string_view text) {
  std::size_t k = 0;
  ((k++ == i ? CheckRecord<Ts>(text) : void()), ...);
}

}  // namespace fuzzing
