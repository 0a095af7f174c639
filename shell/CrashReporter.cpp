/*
 * Carries crashes of earlier runs to the server through files in one folder. The constructor turns
 * raw crash files into JSON reports, then subscribes to the end of loading and to the online
 * status; either one triggers SendPending. A report file is deleted only after a send without
 * error or when it cannot be used, so failed sends are tried again at a later trigger or in the
 * next run. The sending_ set holds the paths in flight.
 */
#include "shell/CrashReporter.hpp"

#include <fstream>
#include <sstream>

#include <boost/describe/class.hpp>

#include "base/json/Records.hpp"
#include "common/BasePayload.hpp"
#include "common/OfflineController.hpp"
#include "common/OstrelCommon.hpp"
#include "common/storage/Debug.hpp"
#include "platform/CrashHandler.hpp"
#include "shell/AnalyticsStream.hpp"

namespace shell {

namespace {

constexpr const char* kTag = "CrashReporter";
constexpr const char* kReportExtension = ".report";

struct CrashFrameRecord {
    std::string module;
    std::string function;
    std::int64_t offset = 0;
};
BOOST_DESCRIBE_STRUCT(CrashFrameRecord, (), (module, function, offset))

// What is kept between the crash and its send: the report without the
// request's player fields (those are the sender's at send time).
struct StoredCrashReport {
    std::string reportId;
    int signal = 0;
    std::string signalName;
    std::string crashedVersion;  // the build that crashed (the request's "version" is the sender's)
    std::int64_t crashedMs = 0;
    std::vector<CrashFrameRecord> frames;
};
// Boost.Describe knows only the members listed here, so a new field must be added to this list
// too.
BOOST_DESCRIBE_STRUCT(StoredCrashReport, (), (reportId, signal, signalName, crashedVersion, crashedMs, frames))

struct CrashReportRequest : Ostrel::BasePayload, StoredCrashReport {
    std::string requestType = "crashReport";
};
BOOST_DESCRIBE_STRUCT(CrashReportRequest, (Ostrel::BasePayload, StoredCrashReport), (requestType))

constexpr std::size_t kMaxFrames = 128;

// A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes next to the final name and renames: a kill never leaves half a report.
bool WriteReport(const std::filesystem::path& target, const std::string& text) {
    // The added suffix makes the extension ".partial", so Pending and SendPending pass over an
    // unfinished file.
    std::filesystem::path partial = target;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        // The flush brings out write errors such as a full disk before the rename, so an existing
        // target stays as it was.
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(partial, target, ec);
    return !ec;
}

// Writes one report per crash file, named by its report id; a report with the same id is replaced.
void SymboliseCrashFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> unreadable;
    for (const platform::CrashFile& crash : platform::ReadCrashFiles(folder, &unreadable)) {
        StoredCrashReport report{crash.reportId, crash.signal, crash.signalName, crash.version, crash.crashedMs, {}};
        for (const auto& f : crash.frames) {
            // Keeps the first 128 frames: a 200-frame stack loses its last 72.
            if (report.frames.size() == kMaxFrames) break;
            report.frames.push_back({f.module, f.function, f.offset});
        }
        std::filesystem::path target = folder / (crash.reportId + kReportExtension);
        if (!WriteReport(target, engine::json::Write(report))) {
            Ostrel::Debug::Log("Crash report not written: " + target.string(), Ostrel::LogLevel::Warning, kTag);
            // The raw crash file stays in the folder, so the next start can try again.
            continue;
        }
        Ostrel::Debug::Log("Crash of the last run (" + crash.signalName + ") kept for the server", Ostrel::LogLevel::Info,
                           kTag);
        std::error_code ec;
        // Removed only once the report is in place; the other order could lose the crash if the
        // process died in between.
        std::filesystem::remove(crash.path, ec);
    }
    for (const auto& p : unreadable) {
        Ostrel::Debug::Log("Unreadable crash file dropped: " + p.filename().string(), Ostrel::LogLevel::Warning, kTag);
        std::error_code ec;
        std::filesystem::remove(p, ec);
    }
}

}  // namespace

// Converts before subscribing, so the first trigger already finds the new reports. The callbacks
// hold only a weak pointer to self_, because they may outlive the reporter.
CrashReporter::CrashReporter(std::filesystem::path folder)
    : folder_(std::move(folder)), self_(std::make_shared<CrashReporter*>(this)) {
    SymboliseCrashFiles(folder_);
    std::weak_ptr<CrashReporter*> weak = self_;
    auto wake = [weak] {
        if (auto alive = weak.lock(); alive && *alive) (*alive)->SendPending();
    };
    triggers_.push_back(Ostrel::OstrelCommon::OnGameLoadingComplete().Subscribe([wake](bool done) {
        if (done) wake();
    }));
    triggers_.push_back(Ostrel::OfflineController::OnStatusReported().Subscribe([wake](bool online) {
        if (online) wake();
    }));
}

// Clears the shared pointer's target, so a callback that still manages to lock it sees null and
// does nothing.
CrashReporter::~CrashReporter() { *self_ = nullptr; }

// Counts reports in flight as well, since their files remain until the send succeeds. A folder
// that cannot be opened counts as 0.
std::size_t CrashReporter::Pending() const {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ec))
        if (entry.path().extension() == kReportExtension) ++n;
    return n;
}

void CrashReporter::SendPending() {
    if (!Ostrel::OfflineController::IsOnline()) return;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
        const std::filesystem::path path = entry.path();
        // Two triggers close together, such as loading complete and then online, would otherwise
        // send the same report twice.
        if (path.extension() != kReportExtension || sending_.count(path.string())) continue;
        auto stored = engine::json::Parse<StoredCrashReport>(ReadAll(path));
        // A report that parses but has no frames is dropped as well.
        if (!stored || stored->frames.empty()) {
            Ostrel::Debug::Log("Unreadable crash report dropped: " + path.filename().string(),
                               Ostrel::LogLevel::Warning, kTag);
            std::filesystem::remove(path, ec);
            continue;
        }
        CrashReportRequest request;
        // Fills only the stored half of the request; the BasePayload fields stay as the request's
        // own construction left them.
        static_cast<StoredCrashReport&>(request) = *stored;
        // Marked before the call, so that even a callback run inside CallServer finds the path to
        // erase.
        sending_.insert(path.string());
        std::weak_ptr<CrashReporter*> weak = self_;
        Ostrel::ErrorCallback done = [weak, path](const Ostrel::Text& error) {
            auto alive = weak.lock();
            // With the reporter gone the file is left alone, and the next run picks it up.
            if (!alive || !*alive) return;
            (*alive)->sending_.erase(path.string());
            // A null or empty error means success. On failure the path is already out of sending_,
            // so the next trigger can retry it.
            if (!Ostrel::IsNullOrEmpty(error)) {
                Ostrel::Debug::Log("Crash report kept for the next send: " + *error, Ostrel::LogLevel::Message, kTag);
                return;
            }
            std::error_code removed;
            std::filesystem::remove(path, removed);
            Ostrel::Debug::Log("Crash report sent", Ostrel::LogLevel::Info, kTag);
        };
        Ostrel::OstrelCommon::CallServer(Ostrel::ServerRequestType::AWS, AnalyticsStream::kFunction, request,
                                         std::move(done));
    }
}

}  // namespace shell
