#pragma once
// libasound writes its own complaints (no card, no "default" device) straight
// to standard error before SDL reports the failure; they go to the log at
// debug level instead. Call before SDL's audio starts; a no-op where there is
// no libasound.

namespace engine {

void RouteAlsaMessagesToLog();

}  // namespace engine
