#pragma once
// Crash reports and push messages as the analytics function and the
// operator commands share them.

#include <boost/describe/class.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace server::analytics {

// One frame of a crashed stack, symbolised by the client from its own build.
struct CrashFrame {
    std::string module;       // the file name of the executable or library
    std::string function;     // demangled; empty when no symbol covers it
    std::int64_t offset = 0;  // from the start of the function, else of the module
};
BOOST_DESCRIBE_STRUCT(CrashFrame, (), (module, function, offset))

struct CrashReportInput {
    std::string reportId;
    int signal = 0;
    std::string signalName;
    std::string crashedVersion;  // the build that crashed
    std::int64_t crashedMs = 0;
    std::vector<CrashFrame> frames;  // innermost first, the crash handler's own frames left out
};
BOOST_DESCRIBE_STRUCT(CrashReportInput, (), (reportId, signal, signalName, crashedVersion, crashedMs, frames))

inline constexpr std::size_t kMaxFrames = 128;
inline constexpr std::size_t kSignatureFrames = 5;
inline constexpr const char* kMessageSender = "brightpip-server";

// What groups reports of one fault: the signal and the innermost frames,
// by function name (the module and offset where no symbol covers a frame),
// so the same fault in another run (other load addresses) or another build
// counts together.
std::string Signature(const CrashReportInput& report);

// "SIGSEGV in game::Deal()": the signal and the innermost frame with a name.
std::string Summary(const CrashReportInput& report);

// The data of a push message: "messageGUID" plus the operator's texts.
std::string PushMessageData(const std::string& guid, const std::string& title, const std::string& body);

}  // namespace server::analytics
