/*
 * Describes the desktop machine and gives it a lasting random id. The constructor fills in the
 * facts once, while UniqueId looks in memory, then in the preferences, and only then creates and
 * stores a new id.
 */
#include "platform/Device.hpp"

#include <sys/utsname.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>

#include "base/log/Log.hpp"
#include "base/prefs/PrefsStore.hpp"

namespace platform {

namespace {
const engine::log::Channel kLog("Device");
}

std::string NewRandomId() {
    std::random_device rd;
    std::array<std::uint8_t, 16> b{};
    for (std::size_t i = 0; i < b.size(); i += 4) {
        const std::uint32_t r = rd();
        for (std::size_t j = 0; j < 4; ++j) b[i + j] = static_cast<std::uint8_t>(r >> (8 * j));
    }
    // These two bytes mark a version 4 UUID: 0xFF becomes 0x4F in byte 6 and 0xBF in byte 8.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    // Holds 32 hex digits, four hyphens and the terminator.
    char out[37];
    std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return out;
}

DesktopDevice::DesktopDevice(engine::prefs::PrefsStore& prefs, std::string appVersion) : prefs_(prefs) {
    facts_.appVersion = std::move(appVersion);
    utsname u{};
    if (::uname(&u) == 0) {
        facts_.model = std::string("Desktop ") + u.machine;
        facts_.os = std::string(u.sysname) + " " + u.release;
    } else {
        facts_.model = "Desktop";
        facts_.os = "unknown";
    }
}

std::string DesktopDevice::UniqueId() {
    if (!id_.empty()) return id_;
    if (auto stored = prefs_.GetString(kUniqueIdKey); stored && !stored->empty()) {
        id_ = *stored;
        return id_;
    }
    // Kept in memory before storing, so later calls return the same id even if the store fails.
    id_ = NewRandomId();
    if (auto error = prefs_.SetString(kUniqueIdKey, id_))
        kLog.Warning("device id could not be stored, it lasts for this run only: " + *error);
    return id_;
}

}  // namespace platform
