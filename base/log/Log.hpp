#pragma once
// Process-wide log: levels, component tags, a mute hook, sinks to standard
// error and to a rotating file, and a ring of the last lines for tools.
// Safe to call from any thread; works before Configure (standard error and the
// ring only).

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::log {

enum class Level { Debug, Info, Warning, Error };

struct Options {
    std::filesystem::path folder;  // where the rotating file lives; empty = no file
    std::string file_name = "brightpip.log";
    std::size_t file_max_bytes = 5 * 1024 * 1024;
    std::size_t file_count = 3;
    bool to_stderr = true;
    // Standard error gets only lines at or above this (the file and the ring get all).
    Level stderr_level = Level::Debug;
    std::size_t ring_lines = 500;
    // Longer messages are cut (with their full size noted): a saved game is megabytes.
    std::size_t max_line_bytes = 64 * 1024;
    Level level = Level::Debug;
};

// Replaces every sink. Returns an error text when the file could not be
// opened; the other sinks still work then.
std::optional<std::string> Configure(const Options& options);

// Lines below the level are dropped.
void SetLevel(Level level);
Level GetLevel();

// Returns true to drop a line. Called under the log's lock: it must not log.
using MuteHook = std::function<bool(Level level, std::string_view tag, std::string_view message)>;
void SetMuteHook(MuteHook hook);

// tag empty: the message stands alone; otherwise the line reads "[tag] message".
void Write(Level level, std::string_view tag, std::string_view message);

// The last n lines (oldest first) as "[level] [tag] message", without time stamps.
std::vector<std::string> LastLines(std::size_t n);
void ClearLines();

void Flush();

const char* LevelName(Level level);

// A component's handle: carries its tag.
class Channel {
public:
    explicit Channel(std::string tag) : tag_(std::move(tag)) {}

    void Debug(std::string_view message) const { Write(Level::Debug, tag_, message); }
    void Info(std::string_view message) const { Write(Level::Info, tag_, message); }
    void Warning(std::string_view message) const { Write(Level::Warning, tag_, message); }
    void Error(std::string_view message) const { Write(Level::Error, tag_, message); }
    const std::string& Tag() const { return tag_; }

private:
    std::string tag_;
};

}  // namespace engine::log
