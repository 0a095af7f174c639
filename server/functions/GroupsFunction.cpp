// "Vozeruzaz-Groups": groups of friends who compare results. A player acts
// only on groups they belong to, named by guid; invite codes are the one way
// in, so they are unguessable and tried at a limited rate.

#include "base/json/Records.hpp"
#include "base/sigv4/SigV4.hpp"
#include "server/Functions.hpp"
#include "server/RateLimiter.hpp"
#include "server/RequestIds.hpp"
#include "server/SecretBox.hpp"
#include "server/functions/Text.hpp"

#include <boost/describe/class.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <memory>
#include <mutex>

namespace server::functions {
namespace {

// One record serves all the request types, and each handler reads its own part: create takes
// groupName, join takes inviteCode, and leave, delete and get take groupGuid.
struct GroupInput {
    std::string requestType;
    std::string groupName;
    std::string groupGuid;
    std::string inviteCode;
};
// Reflection sees only the members listed here, so a field added to the struct must be added to
// this list too.
BOOST_DESCRIBE_STRUCT(GroupInput, (), (requestType, groupName, groupGuid, inviteCode))

constexpr int kCodeAttempts = 8;
// The client's "no best time yet".
constexpr std::int64_t kNoBestTime = 3599;

FunctionResult Invalid(std::string message) { return FunctionResult::Error("InvalidRequest", std::move(message)); }
FunctionResult StorageFailure() {
    return FunctionResult::Error("StorageError", "The groups could not be reached; try again.");
}

// A name other players will see: refused rather than cleaned, so the creator
// sees exactly what the others will.
std::optional<std::string> CheckGroupName(std::string_view raw, std::size_t limit) {
    // Length is measured after trimming, so outer spaces don't count towards the limit and a name
    // of spaces alone is refused as empty. Create trims the same way before it stores the name.
    const std::string_view name = text::TrimSpaces(raw);
    auto length = text::Utf8Length(name);
    if (!length) return "The group name is not valid text.";
    if (*length == 0) return "Give the group a name.";
    if (*length > limit) return "The group name is longer than " + std::to_string(limit) + " characters.";
    if (text::HasControlCharacters(name) || text::HasMarkupCharacters(name))
        return "The group name may not contain < > { } or control characters.";
    return std::nullopt;
}

// Accepts only the 36-character form with dashes at positions 8, 13, 18 and 23 and lower-case hex
// elsewhere; an upper-case guid is refused. Handlers call this before they pass a client's guid to
// storage.
bool IsGuid(std::string_view s) {
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// Another member's id as this caller sees it: stable within the group, useless elsewhere.
std::string OpaqueMemberId(const std::string& guid, const std::string& uid) {
    // With the guid in the hashed text, one player gets a different id in each group, so ids can't
    // be matched across groups. The 20 hex digits kept are 80 bits of the hash.
    return "member-" + sigv4::Sha256Hex(guid + "/" + uid).substr(0, 20);
}

boost::json::object GroupHeader(const GroupRecord& g) {
    boost::json::object o;
    o["name"] = g.name;
    o["inviteCode"] = g.inviteCode;
    o["guid"] = g.guid;
    return o;
}

// Builds the full view of one group for Get and GetAll. It doesn't check membership: both callers
// first obtain the group through a lookup by the caller's uid.
Result<boost::json::object> GroupWithMembers(const GroupRecord& g, const InvokeContext& context, Storage& storage) {
    using R = Result<boost::json::object>;
    auto members = storage.GroupMembers(g.guid);
    if (!members) return R::Fail(members.error());
    const std::size_t nameLimit = context.config ? context.config->DisplayNameLimit() : 16;
    boost::json::array rows;
    for (const GroupMemberRow& m : *members) {
        boost::json::object row;
        // Only the caller's own row carries a real uid, which lets the client find itself in the
        // list.
        row["UID"] = m.uid == context.playerUid ? m.uid : OpaqueMemberId(g.guid, m.uid);
        row["displayName"] = text::CleanDisplayName(m.displayName, nameLimit);
        // The search starts from the placeholder, so it is also a ceiling: times 210 and 185 give
        // 185, no times give 3599, and a lone 4000 also gives 3599.
        std::int64_t best = kNoBestTime;
        for (const BestTimeEntry& t : m.stats.bestTimes) best = std::min(best, t.seconds);
        row["bestTime"] = best;
        // Zero wins would divide by zero, hence the guard. The cast keeps the fraction: 250 moves
        // over 4 wins give 62.5.
        row["avgMoves"] = m.stats.won > 0 ? static_cast<double>(m.stats.winMovesTotal) / m.stats.won : 0.0;
        row["wins"] = m.stats.won;
        rows.push_back(std::move(row));
    }
    boost::json::object o = GroupHeader(g);
    o["members"] = std::move(rows);
    return R::Ok(std::move(o));
}

FunctionResult Reply(const boost::json::object& o) { return FunctionResult::Ok(boost::json::serialize(o)); }

FunctionResult CodeReply(const GroupRecord& g) {
    boost::json::object o;
    o["groupName"] = g.name;
    o["inviteCode"] = g.inviteCode;
    o["groupGuid"] = g.guid;
    return Reply(o);
}

// Answers a repeated create from storage: the most recently created group that the player owns and
// still belongs to. On equal creation times the later one in storage's list wins.
FunctionResult NewestOwnGroup(const InvokeContext& context, Storage& storage) {
    auto groups = storage.GroupsOf(context.playerUid);
    if (!groups) return StorageFailure();
    const GroupRecord* newest = nullptr;
    for (const GroupRecord& g : *groups)
        if (g.ownerUid == context.playerUid && (!newest || g.createdMs >= newest->createdMs)) newest = &g;
    // Reached when the player no longer has a group of their own, for instance because it was
    // deleted before the resend arrived.
    if (!newest) return Invalid("That group is gone.");
    return CodeReply(*newest);
}

// Returns a reference, so the fallback is static to outlive the call; without a configuration the
// defaults of GroupSettings apply.
const GroupSettings& Limits(const InvokeContext& context) {
    static const GroupSettings defaults;
    return context.config ? context.config->settings().groups : defaults;
}

FunctionResult Create(const InvokeContext& context, const GroupInput& input, Storage& storage) {
    const std::size_t limit = context.config ? context.config->GroupNameLimit() : 20;
    if (auto problem = CheckGroupName(input.groupName, limit)) return Invalid(*problem);
    GroupRecord group;
    group.name = std::string(text::TrimSpaces(input.groupName));
    group.ownerUid = context.playerUid;
    group.createdMs = context.nowMs;
    // A resend of the same create answers with the group the first one made.
    RequestOnce once(RequestKeyOf(context, "create"));
    // Only a taken code leads to another round, with a fresh guid and code; every other outcome
    // returns at once. After eight taken codes the player gets the storage error and can try
    // again.
    for (int attempt = 0; attempt < kCodeAttempts; ++attempt) {
        group.guid = RandomUuid();
        group.inviteCode = text::RandomCode();
        auto outcome = storage.CreateGroup(group, Limits(context).maxGroupsPerPlayer);
        if (!outcome) return StorageFailure();
        // This must come before the outcome is used: on a repeat, `group` holds a guid and code
        // drawn just now, not the ones the first call handed out.
        if (once.Repeated()) return NewestOwnGroup(context, storage);
        switch (*outcome) {
            case CreateGroupOutcome::Created:
                return CodeReply(group);
            case CreateGroupOutcome::TooManyGroups:
                return Invalid("You are in " + std::to_string(Limits(context).maxGroupsPerPlayer) +
                               " groups already; leave one first.");
            case CreateGroupOutcome::CodeTaken:
                break;
        }
    }
    return StorageFailure();
}

FunctionResult Join(const InvokeContext& context, const GroupInput& input, Storage& storage, RateLimiter& tries) {
    // Asked before the code is even looked at, so malformed codes use up tries as well. Tries are
    // counted per player, not per group or code.
    if (!tries.Allow(context.playerUid, context.nowMs))
        return FunctionResult::Error("TooManyRequests", "Too many invite codes tried; wait a few minutes.");
    const auto code = text::NormaliseCode(input.inviteCode);
    constexpr const char* kNoGroup = "No group has that code.";
    // A malformed code gets the same answer as an unknown one.
    if (!code) return Invalid(kNoGroup);
    const GroupSettings& limits = Limits(context);
    auto joined =
        storage.JoinGroup(*code, context.playerUid, context.nowMs, limits.maxMembers, limits.maxGroupsPerPlayer);
    if (!joined) return StorageFailure();
    switch (joined->outcome) {
        case JoinGroupOutcome::Joined:
        // Joining a group twice counts as success, so a client that resends its join gets the same
        // reply again.
        case JoinGroupOutcome::AlreadyMember:
            // Relies on storage filling in `group` for both of these outcomes.
            return CodeReply(*joined->group);
        case JoinGroupOutcome::NoSuchCode:
            return Invalid(kNoGroup);
        case JoinGroupOutcome::Full:
            return Invalid("That group is full.");
        case JoinGroupOutcome::TooManyGroups:
            return Invalid("You are in " + std::to_string(limits.maxGroupsPerPlayer) +
                           " groups already; leave one first.");
    }
    // The switch has no default; an outcome outside the listed ones ends here as a storage error.
    return StorageFailure();
}

FunctionResult Success(bool done) {
    boost::json::object o;
    o["success"] = done;
    return Reply(o);
}

// A malformed guid names no group, so it is answered with success false without asking storage.
// Storage's own false gives the same reply; only a failed call becomes an error.
FunctionResult Leave(const InvokeContext& context, const GroupInput& input, Storage& storage) {
    if (!IsGuid(input.groupGuid)) return Success(false);
    auto left = storage.LeaveGroup(input.groupGuid, context.playerUid);
    if (!left) return StorageFailure();
    return Success(*left);
}

// No owner check happens here: storage receives the caller's uid with the guid, and its answer
// becomes `success`.
FunctionResult Delete(const InvokeContext& context, const GroupInput& input, Storage& storage) {
    if (!IsGuid(input.groupGuid)) return Success(false);
    auto deleted = storage.DeleteGroup(input.groupGuid, context.playerUid);
    if (!deleted) return StorageFailure();
    return Success(*deleted);
}

// A malformed guid, an unknown group and a group the player isn't in all get the same message, so
// the reply doesn't reveal whether a guid exists.
FunctionResult Get(const InvokeContext& context, const GroupInput& input, Storage& storage) {
    constexpr const char* kNotMember = "You are not in that group.";
    if (!IsGuid(input.groupGuid)) return Invalid(kNotMember);
    auto group = storage.GroupOfMember(input.groupGuid, context.playerUid);
    if (!group) return StorageFailure();
    // Two layers: the test above catches a failed read, this one a read that succeeded but found
    // no group for this member.
    if (!*group) return Invalid(kNotMember);
    auto full = GroupWithMembers(**group, context, storage);
    if (!full) return StorageFailure();
    return Reply(*full);
}

FunctionResult GetAll(const InvokeContext& context, Storage& storage) {
    auto groups = storage.GroupsOf(context.playerUid);
    if (!groups) return StorageFailure();
    boost::json::array list;
    for (const GroupRecord& g : *groups) {
        auto full = GroupWithMembers(g, context, storage);
        // One unreadable group fails the whole request, so the client never takes a partial list
        // for the complete one. A player without groups gets an empty array.
        if (!full) return StorageFailure();
        list.push_back(std::move(*full));
    }
    boost::json::object o;
    o["groups"] = std::move(list);
    return Reply(o);
}

// The join limiter takes its rate from the first caller's configuration (a
// server has one) and lives as long as the function table.
class JoinLimiter {
public:
    RateLimiter& For(const InvokeContext& context) {
        // Handlers may run at the same time; call_once lets one build the limiter while the others
        // wait. Later changes to the configured rate don't reach a limiter already built.
        std::call_once(made_, [&] {
            const RateLimitSettings& r = Limits(context).joinRateLimit;
            limiter_ = std::make_unique<RateLimiter>(r.requestsPerSecond, r.burst);
        });
        return *limiter_;
    }

private:
    std::once_flag made_;
    std::unique_ptr<RateLimiter> limiter_;
};

}  // namespace

FunctionEntry Groups() {
    // The handler captures this pointer by value, so copies of the handler share one limiter and
    // its counts, and the limiter outlives this function.
    auto tries = std::make_shared<JoinLimiter>();
    FunctionEntry entry;
    entry.name = "Vozeruzaz-Groups";
    entry.maxInputBytes = 16 * 1024;
    entry.bindsPlayer = true;
    // The handlers use context.playerUid without testing for an empty one, so they depend on this
    // flag.
    entry.requiresPlayer = true;
    entry.handler = [tries](const InvokeContext& context, const boost::json::value& input, std::string_view,
                            Storage& storage) {
        if (!input.is_object()) return Invalid("the input must be a JSON object");
        GroupInput request;
        if (auto error = engine::json::ReadValue(input, request)) return Invalid(*error);
        const std::string& type = request.requestType;
        if (type == "create") return Create(context, request, storage);
        // Only join touches the limiter, which is therefore first built by the first join.
        if (type == "join") return Join(context, request, storage, tries->For(context));
        if (type == "leave") return Leave(context, request, storage);
        if (type == "delete") return Delete(context, request, storage);
        if (type == "get") return Get(context, request, storage);
        if (type == "getall") return GetAll(context, storage);
        return FunctionResult::Error("InvalidRequestType",
                                     "requestType '" + type + "' is not one this function answers");
    };
    return entry;
}

}  // namespace server::functions
