/*
 * Measures play time and decides on each resume whether the old session goes on. A pause or quit
 * stores the end time and adds the play time since the last resume to a running sum, both in
 * LocalPrefs. The next resume compares the time away with the grace period and, past it, reports
 * the sum, raises the session count and clears the sum.
 */
#include "common/SessionTracker.hpp"

#include <fmt/format.h>

#include "common/ConnectivityTimings.hpp"
#include "common/Framework.hpp"
#include "common/OstrelCommon.hpp"
#include "common/OstrelEvents.hpp"
#include "common/storage/Debug.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "engine/time/Time.hpp"

namespace Ostrel {

namespace {

constexpr const char* kTag = "SessionTracker";

DateTime DeviceNow() {
    // Without the framework there is no clock to ask. Resumed takes the same value to mean that no
    // end time is stored.
    if (!Framework::Installed()) return DateTime::MinValue();
    return DateTime::FromUnixMilliseconds(Framework::Platform().clock->UtcNow().time_since_epoch().count());
}

std::string Number(double v) { return fmt::format("{}", v); }

}  // namespace

void SessionTracker::Awake() {
    appResumeTimeStamp = time().time;
    if (LocalPrefs::HasKey(prefsKey)) return;
    OstrelCommon::GetGameSettings<SessionSettings>(std::function<void(const SessionSettings&)>(
        [](const SessionSettings& settings) {
            // Checked again because the answer can come later, when the key may have been stored
            // in the meantime.
            if (LocalPrefs::HasKey(prefsKey)) return;  // stored once, never refreshed
            LocalPrefs::SetFloat(prefsKey, settings.sessionGracePeriod);
            Debug::Log("SessionTracker: session grace period stashed: " + Number(settings.sessionGracePeriod),
                       LogLevel::Message, kTag);
        }));
}

void SessionTracker::OnApplicationPause(bool paused) {
    if (paused)
        Paused();
    else
        Resumed();
}

void SessionTracker::OnApplicationQuit() { Paused(); }

void SessionTracker::Paused() {
    const DateTime now = DeviceNow();
    LocalPrefs::SetDateTime(kSessionEndKey, now);
    // Play time is taken from the game clock, while the end time above comes from the device
    // clock, which can also measure the time spent away.
    const double played = time().time - appResumeTimeStamp;
    LocalPrefs::AddFloat(kSessionLengthKey, static_cast<float>(played));
    // A quit right after a pause must not count the same play time twice.
    appResumeTimeStamp = time().time;
    Debug::Log("SessionTracker: Game paused at " + LocalPrefs::GetString(kSessionEndKey), LogLevel::Message, kTag);
}

void SessionTracker::Resumed() {
    appResumeTimeStamp = time().time;
    const DateTime now = DeviceNow();
    const DateTime last = LocalPrefs::GetDateTime(kSessionEndKey);
    // Absent or unreadable: as if there had been no pause.
    const double elapsed_s =
        last == DateTime::MinValue() ? 0.0 : std::chrono::duration<double>(now - last).count();
    // The default applies as long as no period from the game settings has been stored.
    const float grace = LocalPrefs::GetFloat(prefsKey, kDefaultGracePeriod_s);
    Debug::Log("SessionTracker: timeElapsedSincePreviousSession: " + Number(elapsed_s), LogLevel::Message, kTag);
    Debug::Log("SessionTracker: gracePeriodInSeconds: " + Number(grace), LogLevel::Message, kTag);
    // The time away must be strictly longer: with a period of 30 s, 30 s away stays in the session
    // and 31 s starts the next.
    if (static_cast<double>(grace) < elapsed_s) {
        // Sent before the sum is cleared below; in the other order the event would carry 0.
        OstrelEvents::RecordEvent(Text("Session_end"), "", LocalPrefs::GetFloat(kSessionLengthKey));
        LocalPrefs::AddInt(kSessionCountKey, 1);
        LocalPrefs::SetFloat(kSessionLengthKey, 0.0f);
        Debug::Log("SessionTracker: started session " + std::to_string(LocalPrefs::GetInt(kSessionCountKey)),
                   LogLevel::Message, kTag);
    } else {
        Debug::Log("SessionTracker: still in session " + std::to_string(LocalPrefs::GetInt(kSessionCountKey)),
                   LogLevel::Message, kTag);
    }
}

}  // namespace Ostrel
