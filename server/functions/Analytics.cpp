/*
 * Turns a parsed crash report into a short grouping key and a readable line, and builds the JSON
 * text of a push message. No state is kept, so equal input gives equal text.
 */
#include "server/functions/Analytics.hpp"

#include "base/sigv4/SigV4.hpp"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

namespace server::analytics {

std::string Signature(const CrashReportInput& report) {
    std::string key = std::to_string(report.signal);
    for (std::size_t i = 0; i < report.frames.size() && i < kSignatureFrames; ++i) {
        const CrashFrame& f = report.frames[i];
        key += "\n";
        // An unnamed frame of module "libx.so" at offset 4096 enters the key as "libx.so+4096".
        key += f.function.empty() ? f.module + "+" + std::to_string(f.offset) : f.function;
    }
    // 16 hex digits keep the first 64 bits of the hash.
    return sigv4::Sha256Hex(key).substr(0, 16);
}

std::string Summary(const CrashReportInput& report) {
    std::string text = report.signalName.empty() ? "signal " + std::to_string(report.signal) : report.signalName;
    for (const CrashFrame& f : report.frames)
        if (!f.function.empty()) return text + " in " + f.function + " (" + f.module + ")";
    // Without a named frame the innermost module stands in; without frames the signal stands
    // alone.
    if (!report.frames.empty()) text += " in " + report.frames.front().module;
    return text;
}

std::string PushMessageData(const std::string& guid, const std::string& title, const std::string& body) {
    boost::json::object data{{"messageGUID", guid}};
    if (!title.empty()) data["title"] = title;
    if (!body.empty()) data["body"] = body;
    return boost::json::serialize(data);
}

}  // namespace server::analytics
