/*
 * Reads the notification definitions from JSON and tracks, for those with in-game conditions, when
 * their events and stat thresholds have all been met. NotificationConfig::SetListeners starts a
 * NotificationActions, whose callbacks mark one event or stat at a time and then call
 * CheckForCompletion; the moment stamped there is what NotificationSchedule::CompleteTime reports
 * for an OnEvent schedule. The callbacks hold the tracker's address, so a definition has to sit in
 * its final place before it starts listening: a copied or moved one carries the progress but
 * receives no callbacks.
 */
#include "packages/localnotifications/NotificationModel.hpp"

#include <algorithm>

#include <boost/json/parse.hpp>

#include "base/json/Records.hpp"
#include "common/CurrentTime.hpp"
#include "common/OstrelCommon.hpp"
#include "common/OstrelEvents.hpp"

namespace Ostrel::Notifications {

namespace {

void LogLine(const std::string& text) {
    if (NotificationConfig::Log) NotificationConfig::Log(text);
}

std::string FloatText(float v) {
    // to_string gives six decimals, so 2.5 arrives as "2.500000" and leaves as "2.5". The search
    // for a point keeps text without one from losing real zeros, as in "100" becoming "1".
    std::string s = std::to_string(v);
    // "10.000000" reads as "10"
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

}  // namespace

std::optional<std::map<std::string, std::string>> NotificationContent::IntentData() const {
    if (data.empty()) return std::nullopt;
    std::map<std::string, std::string> map;
    for (const auto& pair : data) map.insert_or_assign(pair.key, pair.value);
    return map;
}

// completion_ is not touched: the target keeps the subscriptions it had, and the source's stay
// with the source. A new field that holds progress has to be added here, or copies and moves lose
// it.
void NotificationActions::CopyData(const NotificationActions& o) {
    transitionIncludes = o.transitionIncludes;
    transitionExcludes = o.transitionExcludes;
    events = o.events;
    stats = o.stats;
    Completed = o.Completed;
    CompleteTime = o.CompleteTime;
    EventsBeingTracked = o.EventsBeingTracked;
}

void NotificationActions::InitListeners() {
    if (!events.empty()) {
        // Starting drops event progress that came with the data, while a stat's ConditionMet is
        // kept. Start a tracker once, since each call adds subscriptions to those already held.
        EventsBeingTracked.clear();
        for (const auto& name : events) EventsBeingTracked.push_back({name, false});
        completion_.push_back(OstrelEvents::Subscribe([this](const EventData& e) { CheckTrackedEvent(e); }));
    }
    if (!stats.empty()) {
        completion_.push_back(OstrelCommon::OnStatValueIncreased().Subscribe(
            [this](const std::string& stat, int from, int to) { CheckStats(stat, from, to); }));
    }
}

void NotificationActions::CheckTrackedEvent(const EventData& eventData) {
    // Takes the first entry still unfired, so a name listed twice needs the event twice: the first
    // one marks one entry, the second the other.
    auto it = std::find_if(EventsBeingTracked.begin(), EventsBeingTracked.end(), [&](const TrackedEvents& t) {
        return !t.eventFired && t.key == eventData.eventDescription;
    });
    if (it == EventsBeingTracked.end()) return;
    it->eventFired = true;
    CheckForCompletion();
}

void NotificationActions::CheckStats(const std::string& stat, int fromValue, int toValue) {
    auto it =
        std::find_if(stats.begin(), stats.end(), [&](const StatValue& s) { return !s.ConditionMet && s.stat == stat; });
    if (it == stats.end()) return;
    // Only a change that crosses the threshold counts. For a value of 10, going from 8 to 10 meets
    // it, but 10 to 12 does not, because the start is no longer below 10.
    if (static_cast<float>(fromValue) < it->value && static_cast<float>(toValue) >= it->value) {
        it->ConditionMet = true;
        CheckForCompletion();
        LogLine("stat threshold matched for: " + FloatText(it->value));
    } else {
        LogLine("stat changed for value: " + FloatText(it->value) + " but threshold not met");
    }
}

bool NotificationActions::AllConditionsMet() const {
    // all_of is true for an empty list, so a tracker with stats alone is not held up by having no
    // events, and the other way round.
    const bool statsMet = std::all_of(stats.begin(), stats.end(), [](const StatValue& s) { return s.ConditionMet; });
    const bool eventsMet = std::all_of(EventsBeingTracked.begin(), EventsBeingTracked.end(),
                                       [](const TrackedEvents& t) { return t.eventFired; });
    return statsMet && eventsMet;
}

void NotificationActions::CheckForCompletion() {
    if (!AllConditionsMet()) return;
    CompleteTime = ScheduledNotifications::NowUnixSeconds();
    Completed = true;
    // Run the completion hook from a copy of its list: unsubscribing changes
    // the listener lists while the recorder may be walking them.
    std::vector<engine::Connection> undo = std::move(completion_);
    completion_.clear();
    for (auto& c : undo) c.Disconnect();
}

bool NotificationActions::TransitionRulesValid() const {
    // Taken once, so both lists are judged against the same visits. With "Shop" included and
    // "Bank" excluded, a session that saw only Shop passes, and one that saw both fails; empty
    // lists pass.
    const std::vector<Text> visited = OstrelCommon::SessionLocations();
    auto seen = [&](const std::string& location) {
        return std::any_of(visited.begin(), visited.end(), [&](const Text& t) { return t && *t == location; });
    };
    return std::all_of(transitionIncludes.begin(), transitionIncludes.end(), seen) &&
           std::none_of(transitionExcludes.begin(), transitionExcludes.end(), seen);
}

DateTime NotificationSchedule::CompleteTime() const {
    // The stamp is in whole seconds, so the result can lie up to 999 ms before the actual
    // completion.
    if (scheduleType == OnEvent && inGameActions && inGameActions->Completed)
        return DateTime::FromUnixMilliseconds(inGameActions->CompleteTime * 1000);
    return CurrentTime::GetCurrentTime();
}

void NotificationConfig::SetListeners() {
    // Goes by the presence of conditions, not by scheduleType: an OnClose definition that has them
    // is tracked too, though its CompleteTime still reads as now.
    if (scheduling.inGameActions) scheduling.inGameActions->InitListeners();
}

std::int64_t ScheduledNotifications::NowUnixSeconds() {
    return CurrentTime::GetCurrentTime().ToUnixMilliseconds() / 1000;
}

std::optional<ScheduledNotifications> ScheduledNotifications::FromJson(std::string_view text, std::string* error,
                                                                       std::vector<std::string>* skipped) {
    boost::system::error_code ec;
    boost::json::value doc = boost::json::parse(text, ec);
    if (ec || !doc.is_object()) {
        if (error) *error = ec ? "not JSON: " + ec.message() : std::string("the list is not a JSON object");
        return std::nullopt;
    }
    ScheduledNotifications list;
    const auto& obj = doc.as_object();
    // A missing InitTime, or one written as text or a fraction, leaves the current time set by the
    // field's initializer.
    if (const auto* init = obj.if_contains("InitTime"); init && init->is_int64()) list.InitTime = init->as_int64();
    const auto* items = obj.if_contains("notifications");
    // No list at all counts as an empty set of definitions; only a value of another type is an
    // error.
    if (!items || items->is_null()) return list;
    if (!items->is_array()) {
        if (error) *error = "notifications is not a list";
        return std::nullopt;
    }
    std::size_t index = 0;
    for (const auto& item : items->as_array()) {
        NotificationConfig config;
        if (auto e = engine::json::ReadValue(item, config)) {
            if (skipped) skipped->push_back("definition " + std::to_string(index) + ": " + *e);
        } else {
            list.notifications.push_back(std::move(config));
        }
        // Counts the skipped entries too, so the number is the position in the document. With
        // three entries and the middle one unreadable, two are kept and the message names
        // "definition 1".
        ++index;
    }
    return list;
}

std::string ReplaceName(std::string_view text, std::string_view name) {
    constexpr std::string_view kMark = "{0}";
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(kMark, from);
        if (at == std::string_view::npos) break;
        out.append(text.substr(from, at - from));
        // The search resumes after the mark in the source text, so a name that itself contains
        // "{0}" is inserted as it is and cannot loop.
        out.append(name);
        from = at + kMark.size();
    }
    out.append(text.substr(from));
    return out;
}

}  // namespace Ostrel::Notifications
