/*
 * Replaces real device effects with public fields that a test sets beforehand and inspects
 * afterwards. Calls made through the service interfaces append to vectors or raise counters, and
 * answers come from plain members, so nothing happens on its own: the test moves the clock,
 * answers advertising requests and invokes the notification handler itself. RecordingPlatform
 * holds one double of each service and hands them out as the same bundle the app uses, while the
 * command runner stands apart from it.
 */
#pragma once
// Recording doubles of the device services, for unit tests of their callers:
// each remembers what it was asked and answers what the test set.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/CommandRunner.hpp"
#include "platform/Platform.hpp"

namespace platform {

class RecordingDevice final : public Device {
public:
    std::string uniqueId = "test-device-id";
    DeviceFacts facts{"Test Model", "Test OS 1.0", "1.4.2", false};
    // False plays a platform that cannot start the request: the callback is dropped and never
    // recorded.
    bool canRequestAdvertisingId = true;
    std::vector<AdvertisingIdCallback> advertisingRequests;

    std::string UniqueId() override { return uniqueId; }
    DeviceFacts Facts() const override { return facts; }
    bool RequestAdvertisingId(AdvertisingIdCallback callback) override {
        if (!canRequestAdvertisingId) return false;
        // The callback is kept rather than run, so the caller sees the answer arrive later, as the
        // interface promises.
        advertisingRequests.push_back(std::move(callback));
        return true;
    }
    // Answers every waiting request.
    void AnswerAdvertisingId(const std::string& id) {
        // The list is moved out first, so a callback that asks again is queued for the next answer
        // and cannot disturb this loop.
        auto waiting = std::move(advertisingRequests);
        advertisingRequests.clear();
        for (auto& cb : waiting) cb(id);
    }
};

class RecordingReachability final : public Reachability {
public:
    NetworkReachability state = NetworkReachability::ReachableViaLocalAreaNetwork;
    int asked = 0;
    NetworkReachability Current() override {
        ++asked;
        return state;
    }
    void SetReachable(bool reachable) {
        state = reachable ? NetworkReachability::ReachableViaLocalAreaNetwork : NetworkReachability::NotReachable;
    }
};

class RecordingClipboard final : public Clipboard {
public:
    std::string text;
    std::vector<std::string> set;
    // When set, SetText returns this error and leaves both `text` and `set` as they were.
    std::optional<std::string> failWith;
    std::optional<std::string> SetText(const std::string& t) override {
        if (failWith) return failWith;
        set.push_back(t);
        text = t;
        return std::nullopt;
    }
    std::string GetText() override { return text; }
};

class RecordingUrlOpener final : public UrlOpener {
public:
    std::vector<std::string> opened;
    std::optional<std::string> Open(const std::string& url) override {
        // The link test runs here as well, so a refused address gives an error and does not appear
        // in `opened`.
        if (!IsOpenableUrl(url)) return std::string("not a web or mail link");
        opened.push_back(url);
        return std::nullopt;
    }
};

class RecordingHaptics final : public Haptics {
public:
    struct Constant {
        float amplitude, frequency, duration_s;
    };
    std::vector<HapticPreset> presets;
    std::vector<Constant> constants;
    void Play(HapticPreset p) override { presets.push_back(p); }
    void PlayConstant(float a, float f, float d) override { constants.push_back({a, f, d}); }
};

class RecordingShareSheet final : public ShareSheet {
public:
    std::vector<ShareRequest> shared;
    std::optional<std::string> Share(const ShareRequest& r) override {
        shared.push_back(r);
        return std::nullopt;
    }
};

// A calendar clock that moves only when told.
class FakeWallClock final : public WallClock {
public:
    // A fixed start keeps results the same from run to run.
    UtcTime now{std::chrono::milliseconds(1'700'000'000'000)};
    UtcTime UtcNow() const override { return now; }
    void Advance(std::chrono::milliseconds by) { now += by; }
};

// Keeps what it is asked to schedule; ids as the device would assign them.
class RecordingLocalNotifications final : public LocalNotifications {
public:
    // `explicitId` tells whether the caller chose the id or it came from nextId.
    struct Scheduled {
        int id;
        PlatformNotification notification;
        std::string channel;
        bool explicitId;
    };
    std::vector<NotificationChannelInfo> channels;
    std::vector<Scheduled> scheduled;  // every Schedule call, in order
    std::vector<int> cancelled;
    int removedAllDelivered = 0;
    int nextId = 500;
    std::optional<std::string> openedData;
    // Holds the handler last set; a test calls it to play a notification opened while the app
    // runs.
    std::function<void(const std::string&)> received;
    std::vector<UtcTime> polls;

    void CreateChannel(const NotificationChannelInfo& c) override { channels.push_back(c); }
    std::optional<int> Schedule(const PlatformNotification& n, const std::string& channel,
                                std::optional<int> id) override {
        // With id 7 given, 7 is used and nextId stays at 500; a following call without one gets
        // 500 and leaves 501. This double never refuses, so it always returns an id.
        const int assigned = id ? *id : nextId++;
        scheduled.push_back({assigned, n, channel, id.has_value()});
        // Reusing an id replaces its entry here, while `scheduled` keeps both calls.
        pending.insert_or_assign(assigned, scheduled.back());
        return assigned;
    }
    void Cancel(int id) override {
        cancelled.push_back(id);
        // Cancelling an unknown id is still recorded, and erasing it changes nothing.
        pending.erase(id);
    }
    void RemoveAllDelivered() override { ++removedAllDelivered; }
    std::optional<std::string> LastOpenedData() override { return openedData; }
    void SetReceivedHandler(std::function<void(const std::string&)> h) override { received = std::move(h); }
    // Notes the time only; pending entries neither fire nor expire, whatever their fireTime.
    void Poll(UtcTime now) override { polls.push_back(now); }

    // What the device holds now: the last schedule of each id not cancelled since.
    std::map<int, Scheduled> pending;
};

// Keeps the command lines it is given and answers with the set exit codes.
class RecordingCommandRunner final : public CommandRunner {
public:
    std::vector<std::vector<std::string>> runs;
    std::vector<std::vector<std::string>> execs;
    int exitCode = 0;
    // Exit code by program name (argv[0] plus first verb), overriding exitCode.
    std::function<int(const std::vector<std::string>&)> answer;
    int Run(const std::vector<std::string>& argv) override {
        runs.push_back(argv);
        // `answer` gets the whole argument list and wins over exitCode when set. Exec only records
        // and asks neither.
        return answer ? answer(argv) : exitCode;
    }
    void Exec(const std::vector<std::string>& argv) override { execs.push_back(argv); }
};

// One of each, wired as a bundle.
struct RecordingPlatform {
    RecordingDevice device;
    RecordingReachability reachability;
    RecordingClipboard clipboard;
    RecordingUrlOpener urlOpener;
    RecordingHaptics haptics;
    RecordingShareSheet shareSheet;
    FakeWallClock clock;
    RecordingLocalNotifications notifications;

    // Values fill Services by position, so the order must follow its declaration. The pointers
    // refer to this object's members, so it must outlive the bundle and stay in place. Unlike the
    // desktop set, notifications are filled in too.
    Services services() {
        return Services{&device, &reachability, &clipboard, &urlOpener, &haptics, &shareSheet, &clock, &notifications};
    }
};

}  // namespace platform
