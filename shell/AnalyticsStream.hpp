#pragma once
// The app-analytics events on their way to our server ("Framework-Analytics",
// request "events"): a stream of their own beside the framework's event
// batches, kept by the same rules. Every event is stored before anything is
// sent and leaves storage only once the server confirmed the batch that
// carried it; a batch that failed is sent again, in this run or the next,
// with the same id, so the server stores it once. At most one batch is in
// flight, and nothing is sent while the app is offline.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>
#include <boost/json/value.hpp>

namespace shell {

struct AnalyticsEventRecord {
    std::string name;
    boost::json::value params;  // an object of typed values
    std::int64_t atMs = 0;      // server time when it happened
    std::string source;         // "app" or "game": which service logged it
};
BOOST_DESCRIBE_STRUCT(AnalyticsEventRecord, (), (name, params, atMs, source))

struct AnalyticsInFlight {
    std::string batchId;
    int count = 0;
};
BOOST_DESCRIBE_STRUCT(AnalyticsInFlight, (), (batchId, count))

class AnalyticsStream {
public:
    static constexpr const char* kStoredKey = "AnalyticsEvents";
    static constexpr const char* kInFlightKey = "AnalyticsEventsInFlight";
    static constexpr const char* kFunction = "Framework-Analytics";
    static constexpr std::size_t kMaxPerBatch = 200;
    // A long offline spell keeps the newest this many; older ones are dropped.
    static constexpr std::size_t kMaxStored = 5000;

    // Reads what an earlier run left (the preference store must be installed).
    explicit AnalyticsStream(std::function<std::int64_t()> nowMs);
    ~AnalyticsStream();
    AnalyticsStream(const AnalyticsStream&) = delete;
    AnalyticsStream& operator=(const AnalyticsStream&) = delete;

    // Stores the event, then tries to send.
    void Add(std::string name, boost::json::value params, std::string source);
    // Sends the stored front unless offline or a batch is in flight.
    void Flush();

    const std::vector<AnalyticsEventRecord>& Stored() const { return stored_; }
    bool Sending() const { return sending_; }

private:
    void Save();
    void SaveInFlight();
    void Send();

    std::function<std::int64_t()> nowMs_;
    std::vector<AnalyticsEventRecord> stored_;
    std::optional<AnalyticsInFlight> inFlight_;
    bool sending_ = false;
    // Replies that arrive after this stream is gone are dropped.
    std::shared_ptr<AnalyticsStream*> self_;
};

}  // namespace shell
