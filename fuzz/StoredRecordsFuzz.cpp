// Records the game keeps on the device and reads back at the next start
// (after a crash, a full disk or a hand edit): the reminder schedule, the
// queue of events not yet sent and its in-flight marker, the analytics
// stream's queue and marker, the push messages already handed on, and the
// stored instants (the session's end). The first byte picks the record. (The
// saved game has its own target.)
#include "common/OstrelEvents.hpp"
#include "common/storage/DateTime.hpp"
#include "fuzz/RecordCheck.hpp"
#include "packages/aws/OstrelAWS.hpp"
#include "platform/DesktopNotifications.hpp"
#include "shell/AnalyticsStream.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The first four selectors keep their meaning: the seeds and past failures use them.
  const std::size_t pick = static_cast<std::uint8_t>(data[0] - 'A') % 7;
  if (pick < 3) {
    fuzzing::CheckRecordAt<platform::StoredSchedule, std::vector<Ostrel::EventData>, Ostrel::AWS::EventsInFlight>(pick,
                                                                                                                  text);
    return 0;
  }
  if (pick > 3) {
    fuzzing::CheckRecordAt<std::vector<shell::AnalyticsEventRecord>, shell::AnalyticsInFlight,
                           std::vector<std::string>>(pick - 4, text);
    return 0;
  }
  // An instant read back writes as a text that reads back to the same instant.
  if (auto when = Ostrel::DateTime::ParseGeneral(text)) {
    auto again = Ostrel::DateTime::ParseGeneral(when->ToGeneralString());
    if (!again || again->ToGeneralString() != when->ToGeneralString()) __builtin_trap();
  }
  return 0;
}
