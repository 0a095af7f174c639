#pragma once
// The device services the app uses, in one bundle, and the desktop set.

#include <memory>
#include <string>

#include "platform/Clipboard.hpp"
#include "platform/Device.hpp"
#include "platform/Haptics.hpp"
#include "platform/LocalNotifications.hpp"
#include "platform/Reachability.hpp"
#include "platform/ShareSheet.hpp"
#include "platform/UrlOpener.hpp"
#include "platform/WallClock.hpp"

namespace platform {

// Non-owning; every member is set.
struct Services {
    Device* device = nullptr;
    Reachability* reachability = nullptr;
    Clipboard* clipboard = nullptr;
    UrlOpener* urlOpener = nullptr;
    Haptics* haptics = nullptr;
    ShareSheet* shareSheet = nullptr;
    WallClock* clock = nullptr;
    // Null when the app runs without a notification service.
    LocalNotifications* notifications = nullptr;
};

// Owns the desktop implementations.
class DesktopPlatform {
public:
    DesktopPlatform(engine::prefs::PrefsStore& prefs, std::string appVersion, bool backEndOnLoopback)
        : device_(prefs, std::move(appVersion)), reachability_(backEndOnLoopback), share_(clipboard_) {}

    Services services() {
        return Services{&device_, &reachability_, &clipboard_, &url_opener_, &haptics_, &share_, &clock_};
    }

private:
    DesktopDevice device_;
    DesktopReachability reachability_;
    SdlClipboard clipboard_;
    SdlUrlOpener url_opener_;
    DesktopHaptics haptics_;
    DesktopShareSheet share_;
    SystemWallClock clock_;
};

}  // namespace platform
