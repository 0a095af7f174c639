/*
 * Stores notifications in a JSON schedule and has them shown by one of two processes: the running
 * game, or a short-lived poster started by a systemd user timer. DesktopLocalNotifications reads
 * the file once, works on its own copy, writes the whole copy back after a change, and posts due
 * entries from Poll. PostStoredNotification is the poster's side: it loads the file, posts one
 * entry, records that and waits for a click. Two lock files keep the processes apart:
 * schedule.lock covers access to the file, and running.lock, held shared for the object's
 * lifetime, tells a poster to leave the posting to the game.
 */
#include "platform/DesktopNotifications.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <date/date.h>

#include "base/json/Records.hpp"
#include "base/log/Log.hpp"

namespace platform {

namespace {

const engine::log::Channel kLog("Notifications");

constexpr const char* kFolder = "notifications";
constexpr const char* kScheduleFile = "schedule.json";
constexpr const char* kScheduleLock = "schedule.lock";
constexpr const char* kRunningLock = "running.lock";
// The poster waits for signals in slices of this length, so it looks at its deadline and the bus
// connection between slices.
constexpr auto kPosterPoll = std::chrono::milliseconds(200);

std::filesystem::path FolderOf(const std::filesystem::path& dataDir) { return dataDir / kFolder; }

// Held for a read-modify-write of the schedule, across processes.
class ScheduleLock {
public:
    explicit ScheduleLock(const std::filesystem::path& folder) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        // Close-on-exec keeps a program started meanwhile from inheriting the descriptor, which
        // would hold the lock beyond this object's life.
        fd_ = ::open((folder / kScheduleLock).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // A signal can interrupt the blocking flock, so EINTR means asking again rather than going
        // on without the lock.
        if (fd_ >= 0)
            while (flock(fd_, LOCK_EX) < 0 && errno == EINTR) {
            }
    }
    ~ScheduleLock() {
        // Closing the only descriptor of this open releases the flock; the lock file itself stays
        // in the folder.
        if (fd_ >= 0) ::close(fd_);
    }
    ScheduleLock(const ScheduleLock&) = delete;
    ScheduleLock& operator=(const ScheduleLock&) = delete;

private:
    int fd_ = -1;
};

// The caller holds the ScheduleLock. A missing file and one that does not parse both give a
// default schedule, whose nextId starts at 1000000.
StoredSchedule ReadUnlocked(const std::filesystem::path& folder) {
    std::ifstream in(folder / kScheduleFile, std::ios::binary);
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = engine::json::Parse<StoredSchedule>(text.str());
    if (!parsed) {
        kLog.Warning("the notification schedule is unreadable and starts again empty: " + parsed.error());
        return {};
    }
    return std::move(*parsed);
}

void WriteUnlocked(const std::filesystem::path& folder, const StoredSchedule& s) {
    // The text goes to a neighbouring file that is then renamed over the schedule, so a failed
    // write leaves the old schedule in place. The same folder keeps the rename within one file
    // system.
    const auto tmp = folder / (std::string(kScheduleFile) + ".tmp");
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << engine::json::Write(s);
        // Flushing first brings out errors of buffered writes, such as a full disk, before the
        // stream is tested.
        out.flush();
        if (!out) {
            kLog.Warning("the notification schedule could not be written");
            return;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, folder / kScheduleFile, ec);
    if (ec) kLog.Warning("the notification schedule could not be written: " + ec.message());
}

// A running game holds the lock shared; a poster that can take it alone knows no game runs.
bool GameRunning(const std::filesystem::path& folder) {
    const int fd = ::open((folder / kRunningLock).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // Only EWOULDBLOCK proves another holder; other failures count as no game. LOCK_NB keeps the
    // probe from waiting, and closing the descriptor gives back a lock it did get.
    const bool running = flock(fd, LOCK_EX | LOCK_NB) < 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return running;
}

// systemd expands '$' and '%' in command lines, so a path holding either could turn into a
// different one. Spaces pass, because the path travels as one argument. The unsigned char matters:
// as negative signed values, the bytes of UTF-8 letters would fall below 0x20 and be refused.
bool SafeForSystemd(const std::string& s) {
    if (s.empty() || s[0] != '/') return false;
    return std::none_of(s.begin(), s.end(),
                        [](unsigned char c) { return c < 0x20 || c == 0x7F || c == '$' || c == '%'; });
}

// 32-bit FNV-1a, wrapping on overflow. Timer unit names contain the result, so a changed hash
// could no longer cancel timers that were set earlier.
std::uint32_t Fnv1a(const std::string& s) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

std::string IconUri(const std::filesystem::path& folder, const std::string& name) {
    // Names only: a name that could climb out of the icon folder is ignored.
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return {};
    // The name "dice" leads to icons/dice.svg in the notification folder; without such a file the
    // result is empty, meaning no icon.
    const auto path = folder / "icons" / (name + ".svg");
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return {};
    return "file://" + path.string();
}

// A notification whose channel has no record gets Default, so it is still shown.
NotificationImportance ImportanceOf(const StoredSchedule& s, const std::string& channel) {
    for (const auto& c : s.channels)
        if (c.id == channel) return static_cast<NotificationImportance>(c.importance);
    return NotificationImportance::Default;
}

BusNotice NoticeFor(const StoredSchedule& s, const StoredNotification& n, const std::filesystem::path& folder,
                    const std::string& appName) {
    BusNotice notice;
    notice.appName = appName;
    notice.appIcon = IconUri(folder, n.smallIcon);
    notice.summary = n.title;
    notice.body = n.text;
    // The list holds pairs of key and label. In the freedesktop protocol "default" is the key sent
    // when the notification itself is clicked, while "open" is the button labelled Play.
    notice.actions = {"default", "Open", "open", "Play"};
    notice.urgency = UrgencyFor(ImportanceOf(s, n.channel));
    const std::string large = IconUri(folder, n.largeIcon);
    if (!large.empty()) notice.imagePath = large;
    notice.desktopEntry = "brightpip";
    return notice;
}

// After posting: a repeating one moves to its next time, a one-shot is done.
void Advance(StoredNotification& n, std::int64_t nowMs) {
    if (n.repeatSeconds > 0) {
        const std::int64_t step = n.repeatSeconds * 1000;
        // Skips missed times in one go and keeps the original rhythm. With fireMs 1000, a step of
        // 60000 and nowMs 130000, the division gives 2, so three steps are added and the next time
        // is 181000. A time equal to nowMs moves one step on.
        if (n.fireMs <= nowMs) n.fireMs += ((nowMs - n.fireMs) / step + 1) * step;
    } else {
        n.done = true;
    }
}

std::int64_t Ms(UtcTime t) { return t.time_since_epoch().count(); }

}  // namespace

BusConnector SessionBusConnector() {
    return [](std::string* error) -> std::unique_ptr<NotificationBus> {
        auto address = NotificationBus::SessionAddress();
        if (!address) {
            if (error) *error = "no session bus";
            return nullptr;
        }
        return NotificationBus::Connect(*address, error);
    };
}

std::string TimerUnitName(const std::filesystem::path& dataDir, int id) {
    char tag[9];
    // The path is made absolute and normalised first, so a relative and an absolute spelling of a
    // folder lead to the same unit. Eight hex digits and the terminator fill the nine characters.
    std::snprintf(tag, sizeof tag, "%08x", Fnv1a(std::filesystem::absolute(dataDir).lexically_normal().string()));
    return "brightpip-notification-" + std::string(tag) + "-" + std::to_string(id);
}

std::string CalendarUtc(UtcTime t) {
    // Flooring to whole seconds keeps %S from printing a fraction.
    return date::format("%Y-%m-%d %H:%M:%S UTC", std::chrono::floor<std::chrono::seconds>(t));
}

std::optional<std::vector<std::string>> TimerCommand(const std::filesystem::path& dataDir,
                                                     const std::filesystem::path& executable,
                                                     const StoredNotification& n) {
    const std::string dir = std::filesystem::absolute(dataDir).lexically_normal().string();
    if (n.id < 0 || !SafeForSystemd(dir) || !SafeForSystemd(executable.string())) return std::nullopt;
    // The unit name is fixed by folder and id, so cancelling can work it out again without storing
    // it. With --collect systemd unloads the unit even after a failed run, which frees the name
    // for reuse.
    std::vector<std::string> argv{"systemd-run",
                                  "--user",
                                  "--quiet",
                                  "--collect",
                                  "--unit=" + TimerUnitName(dataDir, n.id),
                                  "--on-calendar=" + CalendarUtc(UtcTime(std::chrono::milliseconds(n.fireMs))),
                                  "--timer-property=AccuracySec=1s"};
    // The calendar time starts the first run; later ones are counted from the service's last
    // activation.
    if (n.repeatSeconds > 0)
        argv.push_back("--timer-property=OnUnitActiveSec=" + std::to_string(n.repeatSeconds) + "s");
    // The "--" ends systemd-run's own options. The folder is passed in absolute form because the
    // timer's process does not share this one's working directory.
    argv.insert(argv.end(),
                {"--", executable.string(), "--post-notification", std::to_string(n.id), "--data-dir", dir});
    return argv;
}

std::vector<std::string> TimerCancelCommand(const std::filesystem::path& dataDir, int id) {
    const std::string unit = TimerUnitName(dataDir, id);
    // Stopping the timer prevents a coming run; stopping the service ends a poster that is still
    // waiting for a click.
    return {"systemctl", "--user", "stop", unit + ".timer", unit + ".service"};
}

std::uint8_t UrgencyFor(NotificationImportance importance) {
    // The numbers are the freedesktop urgency levels: 0 low, 1 normal, 2 critical. Importance
    // comes from the file as a plain integer, and a value outside the enum also ends at 1.
    switch (importance) {
        case NotificationImportance::None:
        case NotificationImportance::Low:
            return 0;
        case NotificationImportance::High:
            return 2;
        case NotificationImportance::Default:
            break;
    }
    return 1;
}

StoredSchedule ReadSchedule(const std::filesystem::path& dataDir) {
    ScheduleLock lock(FolderOf(dataDir));
    return ReadUnlocked(FolderOf(dataDir));
}

DesktopLocalNotifications::DesktopLocalNotifications(DesktopNotificationsOptions options)
    : options_(std::move(options)), folder_(FolderOf(options_.dataDir)) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    // Taken before the schedule is read, so a timer's poster either finished
    // before this read or leaves the posting to us.
    runningLock_ = ::open((folder_ / kRunningLock).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Shared, so several holders can coexist; it waits at most for a poster's brief exclusive
    // probe.
    if (runningLock_ >= 0) flock(runningLock_, LOCK_SH);
    {
        ScheduleLock lock(folder_);
        schedule_ = ReadUnlocked(folder_);
    }
    // The payload is copied out now, so LastOpenedData still has it after the entry is cancelled
    // or removed.
    if (options_.openedBy)
        if (auto* n = Find(*options_.openedBy)) openedData_ = n->data;
    std::string error;
    if (options_.connect) bus_ = options_.connect(&error);
    if (!bus_) kLog.Info("no desktop notification service (" + error + "): reminders stay in the schedule");
}

DesktopLocalNotifications::~DesktopLocalNotifications() {
    bus_.reset();
    // From here on a poster can take the lock alone and does the posting again.
    if (runningLock_ >= 0) ::close(runningLock_);
}

// The pointer leads into the notifications vector and is valid only until an entry is added or
// removed.
StoredNotification* DesktopLocalNotifications::Find(int id) {
    for (auto& n : schedule_.notifications)
        if (n.id == id) return &n;
    return nullptr;
}

// Overwrites the file from memory without rereading it. That loses nothing to a poster, which
// returns before writing when it finds the game running.
void DesktopLocalNotifications::Save() {
    ScheduleLock lock(folder_);
    WriteUnlocked(folder_, schedule_);
}

bool DesktopLocalNotifications::TimersAvailable() {
    if (!timers_) {
        // Without a runner the answer is no. The result is kept, so the command runs once per
        // object.
        timers_ = options_.runner && options_.runner->Run({"systemctl", "--user", "show-environment"}) == 0;
        if (!*timers_)
            kLog.Info("no user service manager: reminders due while the game is closed are posted at its next start");
    }
    return *timers_;
}

void DesktopLocalNotifications::CreateChannel(const NotificationChannelInfo& channel) {
    StoredChannel stored{channel.id, channel.name, channel.description, static_cast<int>(channel.importance)};
    // A known id is overwritten in place, which keeps ids unique for ImportanceOf, where the first
    // match wins.
    auto it = std::find_if(schedule_.channels.begin(), schedule_.channels.end(),
                           [&](const StoredChannel& c) { return c.id == channel.id; });
    if (it != schedule_.channels.end())
        *it = stored;
    else
        schedule_.channels.push_back(stored);
    Save();
}

std::optional<int> DesktopLocalNotifications::Schedule(const PlatformNotification& p, const std::string& channelId,
                                                       std::optional<int> id) {
    if (id && *id < 0) return std::nullopt;
    // Rescheduling replaces: the old timer is stopped, its notice closed and its entry removed.
    // Otherwise the new timer would ask for a unit name still in use and the id would be stored
    // twice.
    if (id) Cancel(*id);
    StoredNotification n;
    n.id = id ? *id : schedule_.nextId++;
    n.channel = channelId;
    n.title = p.title;
    n.text = p.text;
    n.smallIcon = p.smallIcon;
    n.largeIcon = p.largeIcon;
    n.color = p.color;
    n.data = p.data;
    n.fireMs = Ms(p.fireTime);
    n.repeatSeconds = p.repeatInterval.count();
    // A timer is a bonus: if it is unavailable or refused, the entry is stored all the same and
    // Poll posts it, in this run or a later one.
    if (TimersAvailable()) {
        if (auto argv = TimerCommand(options_.dataDir, options_.executable, n)) {
            n.timer = options_.runner->Run(*argv) == 0;
            if (!n.timer) kLog.Warning("the user timer for notification " + std::to_string(n.id) + " was refused");
        } else {
            kLog.Warning("no user timer: the data folder or program path is not safe to hand to systemd");
        }
    }
    schedule_.notifications.push_back(n);
    Save();
    return n.id;
}

void DesktopLocalNotifications::Cancel(int id) {
    auto it = std::find_if(schedule_.notifications.begin(), schedule_.notifications.end(),
                           [id](const StoredNotification& n) { return n.id == id; });
    if (it == schedule_.notifications.end()) return;
    // Timer and notice are dealt with before the erase, which invalidates the iterator.
    if (it->timer && options_.runner) options_.runner->Run(TimerCancelCommand(options_.dataDir, id));
    if (it->shown && bus_) bus_->Close(it->busId);
    schedule_.notifications.erase(it);
    Save();
}

void DesktopLocalNotifications::RemoveAllDelivered() {
    bool changed = false;
    for (auto& n : schedule_.notifications) {
        if (!n.shown) continue;
        if (bus_) bus_->Close(n.busId);
        n.shown = false;
        changed = true;
    }
    // One-shots that have been shown and put away are finished.
    const auto before = schedule_.notifications.size();
    // The loop above has cleared the shown flags, so one-shots just closed go too, as do those the
    // player closed earlier. Repeating entries never become done and stay.
    std::erase_if(schedule_.notifications, [](const StoredNotification& n) { return n.done && !n.shown; });
    if (changed || before != schedule_.notifications.size()) Save();
}

std::optional<std::string> DesktopLocalNotifications::LastOpenedData() { return openedData_; }

void DesktopLocalNotifications::SetReceivedHandler(std::function<void(const std::string& data)> handler) {
    received_ = std::move(handler);
}

// Needs a live bus_, which Poll checks beforehand.
void DesktopLocalNotifications::Deliver(StoredNotification& n, UtcTime now) {
    if (ImportanceOf(schedule_, n.channel) == NotificationImportance::None) {
        Advance(n, Ms(now));  // a silenced channel shows nothing
        return;
    }
    BusNotice notice = NoticeFor(schedule_, n, folder_, options_.appName);
    // A repeating notification still on display is replaced rather than stacked.
    if (n.shown) notice.replacesId = n.busId;
    std::string error;
    auto busId = bus_->Notify(notice, &error);
    // The entry is not advanced here, so it remains due and the next Poll tries again.
    if (!busId) {
        kLog.Warning("notification " + std::to_string(n.id) + " not shown: " + error);
        return;
    }
    n.busId = *busId;
    n.shown = true;
    Advance(n, Ms(now));
}

void DesktopLocalNotifications::Poll(UtcTime now) {
    if (!bus_) return;
    bool changed = false;
    int late = 0;
    for (auto& n : schedule_.notifications) {
        if (n.done || n.fireMs > Ms(now)) continue;
        // Entries with a timer were expected to be posted while the game was closed, so only the
        // others count as late.
        if (firstPoll_ && !n.timer) ++late;
        Deliver(n, now);
        changed = true;
    }
    if (firstPoll_ && late > 0)
        kLog.Info(std::to_string(late) + " reminder(s) fell due while the game was closed; posting them now");
    firstPoll_ = false;
    for (const BusSignal& s : bus_->Poll(0)) {
        // Signals for notices that are not ours, or no longer marked as shown, find no entry and
        // are skipped.
        auto it = std::find_if(schedule_.notifications.begin(), schedule_.notifications.end(),
                               [&](const StoredNotification& n) { return n.shown && n.busId == s.id; });
        if (it == schedule_.notifications.end()) continue;
        // The action key is not looked at: a click on the notice and the Play button count alike.
        if (s.kind == BusSignal::Kind::ActionInvoked) {
            openedData_ = it->data;
            if (received_) received_(it->data);
        } else {
            // Only the display state ends; a repeating entry still fires at its next time.
            it->shown = false;
            changed = true;
        }
    }
    if (!bus_->Connected()) {
        kLog.Warning("the session bus went away: reminders stay in the schedule");
        // Later Polls return at once and Available turns false, while Schedule and Cancel go on
        // maintaining the file.
        bus_.reset();
    }
    if (changed) Save();
}

int PostStoredNotification(const PostRequest& r) {
    const auto folder = FolderOf(r.dataDir);
    std::string error;
    std::unique_ptr<NotificationBus> bus;
    std::optional<std::uint32_t> busId;
    {
        // Held from the read to the write, but not during the wait for a click, so a game started
        // meanwhile can read the schedule.
        ScheduleLock lock(folder);
        StoredSchedule s = ReadUnlocked(folder);
        auto it = std::find_if(s.notifications.begin(), s.notifications.end(),
                               [&](const StoredNotification& n) { return n.id == r.id; });
        if (it == s.notifications.end()) {
            kLog.Warning("no stored notification " + std::to_string(r.id));
            return 1;
        }
        // Asked under the schedule lock. A game that starts after this test has to wait for that
        // lock before reading, and then finds this posting already recorded.
        if (GameRunning(folder)) {
            kLog.Info("the game is running and posts notification " + std::to_string(r.id) + " itself");
            return 0;
        }
        // A game may have posted the one-shot before it closed.
        if (it->done) return 0;
        if (r.connect) bus = r.connect(&error);
        if (!bus) {
            kLog.Warning("notification " + std::to_string(r.id) + " kept for the next start: " + error);
            // Nothing has been written, so the entry is still due when the game next starts.
            return 1;
        }
        BusNotice notice = NoticeFor(s, *it, folder, r.appName);
        if (it->shown) notice.replacesId = it->busId;
        busId = bus->Notify(notice, &error);
        if (!busId) {
            kLog.Warning("notification " + std::to_string(r.id) + " not shown: " + error);
            return 1;
        }
        it->busId = *busId;
        it->shown = true;
        Advance(*it, Ms(r.now));
        WriteUnlocked(folder, s);
    }
    // The steady clock keeps a change of the system time from stretching or cutting the wait. A
    // wait of zero skips the loop.
    const auto until = std::chrono::steady_clock::now() + r.waitForAction;
    while (std::chrono::steady_clock::now() < until && bus->Connected()) {
        for (const BusSignal& sig : bus->Poll(static_cast<int>(kPosterPoll.count()))) {
            if (sig.id != *busId) continue;
            if (sig.kind == BusSignal::Kind::NotificationClosed) return 0;
            // The connection is closed first, since Exec replaces this process with the game. The
            // lines after Exec run only if that failed.
            bus.reset();
            std::vector<std::string> argv{r.executable.string()};
            argv.insert(argv.end(), r.gameFlags.begin(), r.gameFlags.end());
            argv.insert(argv.end(), {"--data-dir", std::filesystem::absolute(r.dataDir).string(),
                                     "--opened-by-notification", std::to_string(r.id)});
            r.runner->Exec(argv);
            kLog.Warning("the game could not be started from the notification");
            return 1;
        }
    }
    // A wait that ran out or a lost bus is still success, because the notice was posted.
    return 0;
}

}  // namespace platform
