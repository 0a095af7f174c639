/*
 * Passes app and game events to the analytics stream, and fetches, delivers and confirms the
 * player's push messages. The end of loading and each status report that finds the back end flush
 * the stream and then ask for messages. A reply goes to Deliver, which hands unseen messages to
 * the listener and gives the ids to Confirm. The seen ids are also kept in local preferences and
 * read back by the constructor.
 */
#include "shell/DesktopAnalytics.hpp"

#include <algorithm>

#include <boost/json/parse.hpp>

#include "base/json/Records.hpp"
#include "common/BasePayload.hpp"
#include "common/OfflineController.hpp"
#include "common/OstrelCommon.hpp"
#include "common/storage/Debug.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "shell/AnalyticsStream.hpp"

namespace shell {

namespace {

constexpr const char* kTag = "Analytics";

struct MessagesRequest : Ostrel::BasePayload {
    std::string requestType = "messages";
};
// Reflection sees only what is named here, so a new field has to be added to this list too.
BOOST_DESCRIBE_STRUCT(MessagesRequest, (Ostrel::BasePayload), (requestType))

struct MessagesReceivedRequest : Ostrel::BasePayload {
    std::string requestType = "messagesReceived";
    std::vector<std::string> guids;
};
BOOST_DESCRIBE_STRUCT(MessagesReceivedRequest, (Ostrel::BasePayload), (requestType, guids))

boost::json::value ToJson(const decltype(platform::AnalyticsParameter::value)& v) {
    // Keeps each value's own JSON type; a new alternative in the variant must be convertible to a
    // JSON value or this will not compile.
    return std::visit([](const auto& x) { return boost::json::value(x); }, v);
}

}  // namespace

DesktopAppAnalytics::DesktopAppAnalytics(AnalyticsStream& stream, bool crashCollection)
    : stream_(stream), crashCollection_(crashCollection), self_(std::make_shared<DesktopAppAnalytics*>(this)) {
    // A missing key reads as an empty list. Stored text that does not parse leaves seen_ empty,
    // and messages the server still lists would then be delivered again.
    auto seen = engine::json::Parse<std::vector<std::string>>(Ostrel::LocalPrefs::GetString(kSeenKey, "[]"));
    if (seen) seen_.assign(seen->begin(), seen->end());
    // Start-up's end and every check that finds the back end: send what
    // waits and look for messages.
    std::weak_ptr<DesktopAppAnalytics*> weak = self_;
    // Holds the weak cell and not this, so a trigger that fires after destruction finds nothing to
    // call.
    auto wake = [weak] {
        auto alive = weak.lock();
        if (!alive || !*alive) return;
        (*alive)->stream_.Flush();
        (*alive)->FetchMessages();
    };
    triggers_.push_back(Ostrel::OstrelCommon::OnGameLoadingComplete().Subscribe([wake](bool done) {
        if (done) wake();
    }));
    triggers_.push_back(Ostrel::OfflineController::OnStatusReported().Subscribe([wake](bool online) {
        if (online) wake();
    }));
}

// Clearing the cell is needed besides the weak pointers: a callback that has it locked at this
// moment keeps it alive, but now reads null.
DesktopAppAnalytics::~DesktopAppAnalytics() { *self_ = nullptr; }

void DesktopAppAnalytics::CheckAndFixDependencies(std::function<void(platform::DependencyStatus)> done) {
    done(platform::DependencyStatus::Available);
}

void DesktopAppAnalytics::LogEvent(const std::string& name, const std::vector<platform::AnalyticsParameter>& parameters) {
    boost::json::object params;
    // With two parameters of the same name the later value wins.
    for (const auto& p : parameters) params[p.name] = ToJson(p.value);
    stream_.Add(name, std::move(params), "app");
}

void DesktopAppAnalytics::SetMessagingListeners(TokenListener onToken, MessageListener onMessage) {
    // Both listeners are stored before the token is reported, which happens within this call.
    // Messages are not fetched here but at the next trigger.
    onToken_ = std::move(onToken);
    onMessage_ = std::move(onMessage);
    // Our server addresses messages by player: the player id is the token.
    if (onToken_) onToken_(Ostrel::BasePayload().UID);
}

void DesktopAppAnalytics::FetchMessages() {
    // The flag allows one request at a time, so triggers that come close together do not fetch the
    // same messages twice.
    if (!onMessage_ || fetching_ || !Ostrel::OfflineController::IsOnline()) return;
    fetching_ = true;
    std::weak_ptr<DesktopAppAnalytics*> weak = self_;
    Ostrel::TextCallback done = [weak](const Ostrel::Text& error, const Ostrel::Text& reply) {
        auto alive = weak.lock();
        if (!alive || !*alive) return;
        (*alive)->fetching_ = false;
        // An empty error text counts as success. A failure is only logged; with fetching_ already
        // cleared, the next trigger asks again.
        if (!Ostrel::IsNullOrEmpty(error) || !reply) {
            Ostrel::Debug::Log("Push messages not fetched: " + (error ? *error : std::string("no reply")),
                               Ostrel::LogLevel::Message, kTag);
            return;
        }
        (*alive)->Deliver(*reply);
    };
    Ostrel::OstrelCommon::CallServer(Ostrel::ServerRequestType::AWS, AnalyticsStream::kFunction, MessagesRequest{},
                                     std::move(done));
}

void DesktopAppAnalytics::Deliver(const std::string& reply) {
    boost::system::error_code ec;
    // With an error code, malformed text does not throw but ends in the warning below.
    const boost::json::value parsed = boost::json::parse(reply, ec);
    const auto* list = !ec && parsed.is_object() ? parsed.as_object().if_contains("messages") : nullptr;
    if (!list || !list->is_array()) {
        Ostrel::Debug::Log("Push messages reply unreadable", Ostrel::LogLevel::Warning, kTag);
        return;
    }
    std::vector<std::string> received;
    for (const auto& item : list->as_array()) {
        const auto* m = item.if_object();
        const auto* data = m ? m->if_contains("data") : nullptr;
        // A malformed item is skipped on its own; the rest of the reply is still delivered.
        if (!data || !data->is_object()) continue;
        platform::PushMessage message;
        if (const auto* from = m->if_contains("from"); from && from->is_string()) message.from = from->as_string();
        for (const auto& [key, value] : data->as_object())
            if (value.is_string()) message.data[std::string(key)] = std::string(value.as_string());
        // The server's id of the message; without one it cannot be confirmed.
        auto guid = message.data.find("messageGUID");
        if (guid == message.data.end() || guid->second.empty()) continue;
        // Collected before the seen check, so a repeated message is confirmed again though not
        // delivered. If the confirmation of "g1" was lost, the next reply lists "g1" again and
        // only the confirmation is repeated.
        received.push_back(guid->second);
        if (std::find(seen_.begin(), seen_.end(), guid->second) != seen_.end()) continue;
        // Remembered before it is handed on: a confirmation lost on the way
        // must not hand it on a second time.
        seen_.push_back(guid->second);
        while (seen_.size() > kSeenKept) seen_.pop_front();
        // Stored for each new message, before its listener runs. The list holds at most 200 ids by
        // now: a 201st has pushed out the oldest.
        Ostrel::LocalPrefs::SetString(kSeenKey, engine::json::Write(std::vector<std::string>(seen_.begin(), seen_.end())));
        if (onMessage_) onMessage_(message);
    }
    if (!received.empty()) Confirm(std::move(received));
}

void DesktopAppAnalytics::Confirm(std::vector<std::string> guids) {
    MessagesReceivedRequest request;
    request.guids = std::move(guids);
    // Captures nothing of the object, so it may run after the object is gone.
    Ostrel::ErrorCallback done = [](const Ostrel::Text& error) {
        if (!Ostrel::IsNullOrEmpty(error))
            Ostrel::Debug::Log("Push messages not confirmed (asked again later): " + *error, Ostrel::LogLevel::Message,
                               kTag);
    };
    Ostrel::OstrelCommon::CallServer(Ostrel::ServerRequestType::AWS, AnalyticsStream::kFunction, request,
                                     std::move(done));
}

void DesktopGameAnalytics::Initialize() {
    if (initialised_) return;
    // Set once and not cleared, so further calls add no second event.
    initialised_ = true;
    stream_.Add("session_start", boost::json::object{}, "game");
}

}  // namespace shell
