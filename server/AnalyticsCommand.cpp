/*
 * Opens the data folder's storage and then, by the chosen action, either lists crash signatures or
 * queues one push message. Results go to out; each failure prints one line to err and returns 1.
 */
#include "server/AnalyticsCommand.hpp"

#include "base/sigv4/SigV4.hpp"
#include "server/Clock.hpp"
#include "server/EmbeddedServer.hpp"
#include "server/functions/Analytics.hpp"
#include "server/functions/Statistics.hpp"

#include <fmt/format.h>

#include <openssl/rand.h>

namespace server {
namespace {

// Formats 16 random bytes as a version 4 UUID. An empty result means the random source failed,
// which the caller tests before queuing.
std::string FreshGuid() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    // The high half of byte 6 holds the version and the top two bits of byte 8 the variant: 0xAB
    // becomes 0x4B here, and 0xFF becomes 0xBF below.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    const std::string hex = sigv4::HexEncode(bytes, sizeof bytes);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20);
}

}  // namespace

int RunAnalyticsCommand(const AnalyticsCommand& c, std::FILE* out, std::FILE* err) {
    auto storage = OpenDataFolder(c.dataDir, c.database);
    if (!storage) {
        fmt::print(err, "{}\n", storage.error());
        return 1;
    }
    if (c.action == AnalyticsCommand::Action::Crashes) {
        auto rows = (*storage)->CrashSignatures(c.limit);
        if (!rows) {
            fmt::print(err, "cannot read the crash reports: {}\n", rows.error());
            return 1;
        }
        for (const CrashSignatureRow& r : *rows)
            fmt::print(out, "{}\t{}\t{}\t{}\n", r.signature, r.count, stats::TimestampText(r.lastMs), r.summary);
        fmt::print(out, "{} signatures\n", rows->size());
        return 0;
    }
    const std::string guid = c.guid.empty() ? FreshGuid() : c.guid;
    if (guid.empty()) {
        fmt::print(err, "no random source for a message id\n");
        return 1;
    }
    // The same guid goes into the row and into the message data, so both name one message.
    QueuedPushMessage message{guid, c.uid, analytics::PushMessageData(guid, c.title, c.body), SystemClock().NowMs()};
    auto queued = (*storage)->QueuePushMessage(message);
    if (!queued) {
        fmt::print(err, "cannot queue the message: {}\n", queued.error());
        return 1;
    }
    // The outer result reports a storage failure; a false value inside it means the uid is
    // unknown.
    if (!*queued) {
        fmt::print(err, "no player {} on this server\n", c.uid);
        return 1;
    }
    fmt::print(out, "queued {}\n", guid);
    return 0;
}

}  // namespace server
