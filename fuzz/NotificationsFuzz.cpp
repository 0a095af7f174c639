// The reminder definitions as the back end (or the packaged file) hands them
// to the game: the list's rules, then the model the scheduler builds.
#include "base/notificationrules/NotificationRules.hpp"
#include "packages/localnotifications/NotificationModel.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace N = Ostrel::Notifications;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto problems = N::rules::CheckText(text, 1'700'000'000'000, N::rules::Packaged());
  std::string error;
  std::vector<std::string> skipped;
  auto model = N::ScheduledNotifications::FromJson(text, &error, &skipped);
  if (!model && error.empty()) __builtin_trap();
  return 0;
}
