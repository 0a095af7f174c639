/*
 * Keeps the server clock as a pair: the time in the last good reply and the engine's real time
 * when it arrived. Now() extrapolates from that pair, while the GetText routine refreshes it.
 * Start launches the first fetch, and each online-restored signal replaces the running fetch with
 * a new one. Until IsDone is set, readers get the device clock.
 */
#include "common/CurrentTime.hpp"

#include <algorithm>
#include <cmath>

#include "common/ConnectivityTimings.hpp"
#include "common/Framework.hpp"
#include "common/OfflineController.hpp"
#include "common/TimeEndpoint.hpp"
#include "common/storage/Debug.hpp"
#include "base/json/Records.hpp"
#include "engine/time/Time.hpp"

namespace Ostrel {

namespace {

constexpr const char* kTag = "CurrentTime";

Hook<>& CompleteHook() {
    static Hook<> hook("CurrentTime.OnGetTimeComplete");
    return hook;
}

DateTime DeviceUtc() {
    // Without an installation there is no platform clock to ask, so callers get MinValue.
    if (!Framework::Installed()) return DateTime::MinValue();
    return DateTime::FromUnixMilliseconds(Framework::Platform().clock->UtcNow().time_since_epoch().count());
}

}  // namespace

Hook<>& CurrentTime::OnGetTimeComplete() { return CompleteHook(); }

void CurrentTime::ResetStatics() {
    IsDone = false;
    CompleteHook().Clear();
}

DateTime CurrentTime::FromUnixTime(std::int64_t milliseconds) { return DateTime::FromUnixMilliseconds(milliseconds); }

DateTime CurrentTime::GetCurrentTime() { return instance ? instance->Now() : DeviceUtc(); }

DateTime CurrentTime::Now() const {
    if (!IsDone) return DeviceUtc();
    const double elapsed = Component::time().unscaledTime - timeWhenResponse;
    // Ticks are 100 ns units, 1e7 to the second: an answer 1.5 s old adds 15,000,000 ticks.
    return time + DateTime::Ticks(static_cast<std::int64_t>(std::llround(elapsed * 1e7)));
}

double CurrentTime::RetryDelaySeconds(int retry) {
    const double first = engine::Duration(kTimeRetryFirstDelay).seconds();
    const double cap = engine::Duration(kTimeRetryMaxDelay).seconds();
    if (retry <= 1) return first;
    // Retries 1, 2 and 3 wait 1, 2 and 4 s; retry 6 would give 32 s and is capped at 30. Clamping
    // the exponent keeps the power small for large n.
    return std::min(cap, first * std::pow(2.0, std::min(retry - 1, 30)));
}

void CurrentTime::Start() {
    reconnect_ = OfflineController::OnOnlineRestored().Subscribe([this] { getTimeFromServer(false); });
    fetch_ = StartRoutine(GetText());
}

void CurrentTime::OnDestroy() { reconnect_.Disconnect(); }

void CurrentTime::getTimeFromServer(bool fromBG) {
    fromBackground = fromBG;
    // Two live loops would both write time and tries, so the old one ends first.
    StopRoutine(fetch_);
    fetch_ = StartRoutine(GetText());
}

engine::Routine CurrentTime::GetText() {
    for (;;) {
        auto probe = ProbeTimeEndpoint();
        // A named awaiter: g++ 12 mishandles non-trivial temporaries inside co_await.
        engine::WaitUntil answered([p = probe.get()] { return p->done; });
        co_await answered;
        std::string error = probe->error;
        if (error.empty()) {
            auto parsed = engine::json::Parse<TimeResponse>(probe->body);
            if (parsed) {
                time = FromUnixTime(parsed->time);
                timeWhenResponse = Component::time().unscaledTime;
                IsDone = true;
                tries = 0;
                // Raised last, so that a subscriber calling Now() already gets the new value.
                CompleteHook().Raise();
                co_return;
            }
            error = "time reply unreadable: " + parsed.error();
        }
        Debug::Log("time gettext error " + error, LogLevel::Message, kTag);
        // Failures while offline don't use up attempts: the loop waits for the network and starts
        // counting afresh.
        if (!OfflineController::IsOnline()) {
            while (!OfflineController::IsOnline()) co_await engine::WaitForSecondsRealtime(kTimeOfflinePoll);
            tries = 0;
            continue;
        }
        // The fourth failure finds tries at 3 and gives up. IsDone is left alone, so an earlier
        // answer goes on being extrapolated.
        if (tries >= kMaxRetries) {
            Debug::Log("time: no answer after " + std::to_string(tries + 1) + " attempts; keeping the last value",
                       LogLevel::Warning, kTag);
            tries = 0;
            co_return;
        }
        ++tries;
        co_await engine::WaitForSecondsRealtime(RetryDelaySeconds(tries));
    }
}

}  // namespace Ostrel
