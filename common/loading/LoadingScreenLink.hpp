#pragma once
// What the connectivity component asks of the loading overlay, which lives in
// the app shell above the framework: whether it still covers the lobby, the
// "continue offline" hand-over (hide it, show the lobby), and the restart of
// its progress bar after a successful retry. The shell attaches the handlers
// while its loading screen lives; without them each call does nothing.

#include <functional>

#include "engine/core/Signal.hpp"

namespace Ostrel {

class LoadingScreenLink {
public:
    struct Handlers {
        std::function<bool()> showing;
        std::function<void()> continueOffline;
        std::function<void()> restartAfterOffline;
    };

    // The handlers stay until the connection goes away.
    [[nodiscard]] static engine::Connection Attach(Handlers handlers);

    static bool Showing();
    static void ContinueOffline();
    static void RestartAfterOffline();
};

}  // namespace Ostrel
