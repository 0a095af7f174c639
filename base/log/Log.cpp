/*
 * Builds one process-wide spdlog logger behind a few free functions and swaps it whole when it is
 * configured again. Get creates the shared state on first use with default options, so a Write
 * that comes before Configure already has sinks. Write filters by level, asks the hook, adds the
 * tag, cuts long text and hands the line to spdlog, which passes it to the sinks. One mutex in the
 * state covers the logger, the ring, the level and the hook, so a line goes wholly to the old
 * sinks or wholly to the new ones.
 */
#include "base/log/Log.hpp"

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>

namespace engine::log {

namespace {

constexpr const char* kFilePattern = "%Y-%m-%d %H:%M:%S.%e [%l] %v";
// No time stamps in the ring: the automation driver compares these lines.
constexpr const char* kRingPattern = "[%l] %v";

// Keeps the newest capacity_ lines in memory. base_sink takes mutex_ around sink_it_, so Last and
// Clear, which are called from outside that path, must take it themselves.
class RingSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit RingSink(std::size_t capacity) : capacity_(capacity) {}

    std::vector<std::string> Last(std::size_t n) {
        std::lock_guard lock(mutex_);
        // Asking for more lines than are held gives all of them; without the cap the start
        // iterator would lie before the deque.
        n = std::min(n, lines_.size());
        return {lines_.end() - static_cast<std::ptrdiff_t>(n), lines_.end()};
    }

    void Clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        if (capacity_ == 0) return;
        spdlog::memory_buf_t buf;
        formatter_->format(msg, buf);
        // The formatter ends the text with a line break, which is stripped so that callers get
        // bare lines.
        std::string line(buf.data(), buf.size());
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        lines_.push_back(std::move(line));
        // With a capacity of 2 and lines a and b held, adding c makes three, so a is dropped from
        // the front.
        if (lines_.size() > capacity_) lines_.pop_front();
    }
    void flush_() override {}

private:
    std::size_t capacity_;
    std::deque<std::string> lines_;
};

struct State {
    std::mutex mutex;
    std::shared_ptr<spdlog::logger> logger;
    std::shared_ptr<RingSink> ring;
    Level level = Level::Debug;
    MuteHook hook;
    std::size_t max_line_bytes = Options{}.max_line_bytes;
};

spdlog::level::level_enum ToSpdlog(Level level) {
    switch (level) {
        case Level::Debug: return spdlog::level::debug;
        case Level::Info: return spdlog::level::info;
        case Level::Warning: return spdlog::level::warn;
        case Level::Error: return spdlog::level::err;
    }
    // Reached only by a value outside the enum, such as a cast integer.
    return spdlog::level::info;
}

// Builds the sinks of options; returns the file error, if any. Caller holds the lock.
std::optional<std::string> Install(State& s, const Options& options) {
    std::vector<spdlog::sink_ptr> sinks;
    std::optional<std::string> error;
    if (options.to_stderr) {
        auto err = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
        err->set_pattern(kFilePattern);
        err->set_level(ToSpdlog(options.stderr_level));
        sinks.push_back(std::move(err));
    }
    if (!options.folder.empty()) {
        // create_directories returns true only when it made a directory, so a folder that already
        // existed keeps its permissions. With ec these calls do not throw.
        std::error_code ec;
        // Logs name players and devices: the folder and the files are the owner's only.
        if (std::filesystem::create_directories(options.folder, ec))
            std::filesystem::permissions(options.folder, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, ec);
        try {
            const auto path = options.folder / options.file_name;
            auto file = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                path.string(), std::max<std::size_t>(options.file_max_bytes, 1), options.file_count);
            // A file left by an older version may be world-readable; rotated ones are new
            // files and follow the umask the programs set at start.
            std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::replace, ec);
            file->set_pattern(kFilePattern);
            sinks.push_back(std::move(file));
        } catch (const std::exception& e) {
            // Only the file sink is given up here; the remaining sinks are still installed and the
            // text goes back to the caller.
            error = std::string("cannot open the log file in ") + options.folder.string() + ": " + e.what();
        }
    }
    // The ring is new on each call, so lines kept before a reconfiguration are gone afterwards.
    auto ring = std::make_shared<RingSink>(options.ring_lines);
    ring->set_pattern(kRingPattern);
    sinks.push_back(ring);

    auto logger = std::make_shared<spdlog::logger>("brightpip", sinks.begin(), sinks.end());
    // Levels are filtered in Write and by the standard error sink, so the logger itself must let
    // everything through.
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::trace);  // a crash must not eat the last lines
    // The state changes only below this point, once the sinks and the logger exist: an exception
    // further up leaves the old logger and ring in use.
    if (s.logger) s.logger->flush();
    s.logger = std::move(logger);
    s.ring = std::move(ring);
    s.level = options.level;
    s.max_line_bytes = options.max_line_bytes;
    return error;
}

State& Get() {
    // Never destroyed: static objects may still log while the process exits.
    static State* state = [] {
        auto* s = new State;
        Install(*s, Options{});
        return s;
    }();
    return *state;
}

// Appends at most max bytes of message, then a note with its full size. The cut moves back while
// it would land on a UTF-8 continuation byte: for the bytes 61 C3 A9 62 and a max of 2, message[2]
// is A9, so the cut becomes 1 and the result is "a ... [4 bytes]".
void AppendCut(std::string& line, std::string_view message, std::size_t max) {
    if (message.size() <= max) {
        line.append(message);
        return;
    }
    std::size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80) --cut;  // keep UTF-8 whole
    line.append(message.substr(0, cut));
    line.append(" ... [");
    line.append(std::to_string(message.size()));
    line.append(" bytes]");
}

}  // namespace

// An error text can mean two things: the file failed but the other sinks were replaced, or
// building threw and the previous setup stays. The mute hook is kept in both cases.
std::optional<std::string> Configure(const Options& options) {
    State& s = Get();
    std::lock_guard lock(s.mutex);
    try {
        return Install(s, options);
    } catch (const std::exception& e) {
        return std::string("cannot configure the log: ") + e.what();
    }
}

void SetLevel(Level level) {
    State& s = Get();
    std::lock_guard lock(s.mutex);
    s.level = level;
}

Level GetLevel() {
    State& s = Get();
    std::lock_guard lock(s.mutex);
    return s.level;
}

void SetMuteHook(MuteHook hook) {
    State& s = Get();
    std::lock_guard lock(s.mutex);
    s.hook = std::move(hook);
}

void Write(Level level, std::string_view tag, std::string_view message) {
    State& s = Get();
    std::lock_guard lock(s.mutex);
    try {
        if (level < s.level) return;
        // The hook sees the message before the tag is added and before it is cut. If it throws,
        // the line is dropped by the catch below.
        if (s.hook && s.hook(level, tag, message)) return;
        std::string line;
        line.reserve(std::min(message.size(), s.max_line_bytes) + tag.size() + 32);
        if (!tag.empty()) {
            line += '[';
            line.append(tag);
            line.append("] ");
        }
        AppendCut(line, message, s.max_line_bytes);
        s.logger->log(ToSpdlog(level), spdlog::string_view_t(line.data(), line.size()));
    } catch (...) {
        // Logging never fails its caller.
    }
}

std::vector<std::string> LastLines(std::size_t n) {
    State& s = Get();
    std::lock_guard lock(s.mutex);
    return s.ring->Last(n);
}

void ClearLines() {
    State& s = Get();
    std::lock_guard lock(s.mutex);
    // Empties the ring only; what went to standard error or the file stays there.
    s.ring->Clear();
}

void Flush() {
    State& s = Get();
    std::lock_guard lock(s.mutex);
    s.logger->flush();
}

const char* LevelName(Level level) {
    switch (level) {
        case Level::Debug: return "debug";
        case Level::Info: return "info";
        case Level::Warning: return "warning";
        case Level::Error: return "error";
    }
    return "info";
}

}  // namespace engine::log
