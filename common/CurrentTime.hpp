#pragma once
// The server's clock, for every countdown: fetched from the time endpoint
// and extrapolated with the engine's real time. Until the first answer (a
// launch without network) it reads the device's UTC clock. A failed fetch is
// retried with a growing real-time pause, at most four attempts in a row;
// then the clock keeps the last good value until asked again. While offline it
// waits for the network; it fetches again when the back end comes back.

#include <cstdint>

#include "common/Hook.hpp"
#include "common/storage/DateTime.hpp"
#include "engine/core/Signal.hpp"
#include "engine/core/Singleton.hpp"
#include "engine/routine/Routine.hpp"

namespace Ostrel {

class CurrentTime final : public engine::Singleton<CurrentTime> {
public:
    DateTime time;                 // the server time at the last answer
    double timeWhenResponse = 0;   // real seconds since start at that answer
    int tries = 0;                 // failed fetches since the last answer
    bool fromBackground = false;

    static inline bool IsDone = false;
    static Hook<>& OnGetTimeComplete();
    static constexpr DateTime epoch = DateTime::FromTicks(DateTime::kUnixEpochTicks);

    // The synchronised clock of the live instance, else the device's UTC clock.
    static DateTime GetCurrentTime();
    DateTime Now() const;
    void getTimeFromServer(bool fromBG);
    static DateTime FromUnixTime(std::int64_t milliseconds);
    // Real-time pause before the n-th retry (n from 1).
    static double RetryDelaySeconds(int retry);
    static constexpr int kMaxRetries = 3;  // after the first attempt

    static void ResetStatics();

protected:
    void Start() override;
    void OnDestroy() override;

private:
    engine::Routine GetText();
    engine::RoutineHandle fetch_;
    engine::Connection reconnect_;
};

}  // namespace Ostrel
