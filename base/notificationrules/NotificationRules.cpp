/*
 * Checks a list of notification definitions against a catalogue of channels, icons and reminder
 * ids, and returns the problems as readable texts; an empty result means none was found. CheckText
 * parses the text and passes the value to Check, which walks the definitions once. Guids and
 * explicit ids are gathered across the whole walk to find duplicates, and the guids are used again
 * at the end to find missing reminders. A problem does not stop the walk, so one call can report
 * several for the same definition.
 */
#include "base/notificationrules/NotificationRules.hpp"

#include <algorithm>
#include <cctype>
#include <set>

#include <boost/json/parse.hpp>

#include "base/notificationrules/NotificationTimings.hpp"

namespace Ostrel::Notifications::rules {

namespace {

// Treats a JSON null like a missing key, and the helpers below inherit that.
const boost::json::value* Member(const boost::json::object& o, std::string_view key) {
    const auto* v = o.if_contains(key);
    return v && !v->is_null() ? v : nullptr;
}

// A missing key, a null and a value of another type all give an empty string, so callers that must
// tell them apart also ask Member.
std::string Str(const boost::json::object& o, std::string_view key) {
    const auto* v = Member(o, key);
    return v && v->is_string() ? std::string(v->as_string()) : std::string();
}

// A missing value is a success and gives the fallback. False means the value is there but is not
// an integer that fits in int64, for example 1.5 or "5"; out is then left unchanged.
bool Int(const boost::json::object& o, std::string_view key, std::int64_t& out, std::int64_t fallback) {
    const auto* v = Member(o, key);
    if (!v) {
        out = fallback;
        return true;
    }
    if (v->is_int64())
        out = v->as_int64();
    else if (v->is_uint64() && v->as_uint64() <= INT64_MAX)
        out = static_cast<std::int64_t>(v->as_uint64());
    else
        return false;
    return true;
}

// Removes the marks wherever they stand, then wants 6 or 8 hex digits: "#FF8800" leaves 6 and
// "0xFFFF8800" leaves 8, while "#FFF" leaves 3 and fails. The parameter is a copy because it is
// edited here.
bool ValidColour(std::string c) {
    for (const std::string mark : {"#", "0x"})
        for (auto at = c.find(mark); at != std::string::npos; at = c.find(mark)) c.erase(at, mark.size());
    return (c.size() == 6 || c.size() == 8) &&
           std::all_of(c.begin(), c.end(), [](unsigned char ch) { return std::isxdigit(ch) != 0; });
}

bool Known(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool NonEmptyArray(const boost::json::object& o, std::string_view key) {
    const auto* v = Member(o, key);
    return v && v->is_array() && !v->as_array().empty();
}

}  // namespace

const Catalogue& Packaged() {
    // Built on the first call and kept for the rest of the process, so the returned reference
    // stays valid.
    static const Catalogue catalogue{
        {
            {"default", "General", "News about the game", 3},
            {"reminders", "Reminders", "A nudge when a deal or a bonus is waiting", 3},
            {"rewards", "Rewards", "Prizes and bonuses ready to collect", 4},
        },
        {"brightpip_small", "brightpip_large", "brightpip_coin"},
        {"glimbo_24", "glimbo_27", "glimbo_48"},
    };
    return catalogue;
}

std::vector<std::string> CheckText(std::string_view text, std::int64_t nowMs, const Catalogue& catalogue) {
    boost::system::error_code ec;
    // The overload with an error code reports bad syntax through ec instead of throwing, so it can
    // become an ordinary problem text.
    boost::json::value v = boost::json::parse(text, ec);
    if (ec) return {"the list is not JSON: " + ec.message()};
    return Check(v, nowMs, catalogue);
}

std::vector<std::string> Check(const boost::json::value& list, std::int64_t nowMs, const Catalogue& catalogue) {
    std::vector<std::string> problems;
    const auto* root = list.if_object();
    const auto* items = root ? Member(*root, "notifications") : nullptr;
    if (!items || !items->is_array() || items->as_array().empty())
        return {"the list needs a non-empty \"notifications\" array"};

    std::vector<std::string> channelIds;
    for (const auto& c : catalogue.channels) channelIds.push_back(c.id);
    std::set<std::string> guids;
    std::set<std::int64_t> ids;
    std::size_t index = 0;
    for (const auto& item : items->as_array()) {
        const auto* def = item.if_object();
        // Problems are labelled with the guid or, without one, with the position counted from 0:
        // the third definition becomes "definition 2".
        const std::string name =
            def && !Str(*def, "guid").empty() ? "\"" + Str(*def, "guid") + "\"" : "definition " + std::to_string(index);
        ++index;
        auto bad = [&](const std::string& what) { problems.push_back(name + ": " + what); };
        if (!def) {
            bad("not an object");
            continue;
        }
        const std::string guid = Str(*def, "guid");
        if (guid.empty())
            bad("no guid");
        else if (!guids.insert(guid).second)
            bad("guid used twice");

        std::int64_t explicitID = -1;
        // A missing id falls back to -1 and so fails the range test like a negative one. Only ids
        // in range enter the set, so a bad id is not also reported as a duplicate.
        if (!Int(*def, "explicitID", explicitID, -1) || explicitID < 0 || explicitID > INT32_MAX)
            bad("needs an explicitID from 0 to 2147483647 (so a new run replaces, not repeats, it)");
        else if (!ids.insert(explicitID).second)
            bad("explicitID " + std::to_string(explicitID) + " used twice");

        const auto* contentValue = Member(*def, "content");
        const auto* content = contentValue ? contentValue->if_object() : nullptr;
        if (!content) {
            bad("no content");
        } else {
            if (Str(*content, "title").empty()) bad("no title");
            const std::string colour = Str(*content, "color");
            if (!colour.empty() && !ValidColour(colour)) bad("colour \"" + colour + "\" is not 6 or 8 hex digits");
            const std::string small = Str(*content, "smallIcon"), large = Str(*content, "largeIcon");
            // The small icon is required, since an empty name is not in the catalogue; the large
            // icon and the colour may be left out.
            if (!Known(catalogue.icons, small)) bad("small icon \"" + small + "\" does not exist");
            if (!large.empty() && !Known(catalogue.icons, large)) bad("large icon \"" + large + "\" does not exist");
            if (const auto* data = Member(*content, "data")) {
                // Keys need to be unique only within one definition, so the set starts empty for
                // each.
                std::set<std::string> keys;
                if (!data->is_array())
                    bad("data is not a list");
                else
                    for (const auto& pair : data->as_array()) {
                        const auto* p = pair.if_object();
                        const std::string key = p ? Str(*p, "key") : std::string();
                        if (key.empty())
                            bad("a data pair without a key");
                        else if (!keys.insert(key).second)
                            bad("data key \"" + key + "\" given twice");
                    }
            }
        }

        const auto* schedValue = Member(*def, "scheduling");
        const auto* sched = schedValue ? schedValue->if_object() : nullptr;
        if (!sched) {
            bad("no scheduling");
            // The checks below all read the scheduling object. The guid is already recorded, so a
            // reminder skipped here is not also reported as missing.
            continue;
        }
        std::string channel = Str(*sched, "channelId");
        // Only an absent or null channel falls back to the default. An empty string or a number
        // stays empty here and is reported as a channel that does not exist.
        if (!Member(*sched, "channelId")) channel = "default";
        if (!Known(channelIds, channel)) bad("channel \"" + channel + "\" does not exist");
        std::int64_t kind = 0, delay = 0, instant = 0, repeat = 0, type = 0;
        // Absent fields count as 0, which means a delay for fireTimeType and on close for
        // scheduleType. The chain stops at the first bad field, and the definition is left there
        // so that half-read timings are not judged.
        if (!Int(*sched, "fireTimeType", kind, 0) || !Int(*sched, "fireTimeDelay", delay, 0) ||
            !Int(*sched, "fireTimeDateTime", instant, 0) || !Int(*sched, "repeatTime", repeat, 0) ||
            !Int(*sched, "scheduleType", type, 0)) {
            bad("a timing field is not an integer");
            continue;
        }
        if (kind == 0) {
            // A definition without fireTimeDelay gets 0 and is refused here.
            if (delay < 1 || delay > INT32_MAX) bad("a delay must be at least one second");
        } else if (kind == 1 || kind == 2) {
            // The instant is compared directly with nowMs; one equal to it is already too late.
            if (instant <= nowMs) bad("fire time " + std::to_string(instant) + " is not in the future");
        } else {
            bad("fireTimeType " + std::to_string(kind) + " is not a delay, local or UTC time");
        }
        // The minimum is converted to whole seconds to compare it with repeatTime. A repeat of 0
        // skips the range test.
        const std::int64_t minRepeat = std::chrono::seconds(timing::kMinRepeatInterval).count();
        if (repeat != 0 && (repeat < minRepeat || repeat > INT32_MAX))
            bad("repeatTime " + std::to_string(repeat) + " must be 0 or at least " + std::to_string(minRepeat));
        if (type == 1) {
            const auto* actionsValue = Member(*sched, "inGameActions");
            const auto* actions = actionsValue ? actionsValue->if_object() : nullptr;
            // One non-empty list is enough, either events or stats; an empty array counts as
            // absent.
            if (!actions || (!NonEmptyArray(*actions, "events") && !NonEmptyArray(*actions, "stats")))
                bad("an on-event definition needs events or stats to wait for");
        } else if (type != 0) {
            bad("scheduleType " + std::to_string(type) + " is neither on close nor on event");
        }
        // Applies only to guids in the catalogue's reminder list; other definitions may use a
        // fixed time.
        if (Known(catalogue.reminderIds, guid) && kind != 0)
            bad("a reminder of the switchable set is counted from when the set is scheduled (a delay)");
    }
    // Must come after the loop, when the guids of the whole list are known. These problems belong
    // to no single definition, so they are added without its label.
    for (const auto& id : catalogue.reminderIds)
        if (!guids.count(id)) problems.push_back("the reminder \"" + id + "\" of the switchable set is missing");
    return problems;
}

}  // namespace Ostrel::Notifications::rules
