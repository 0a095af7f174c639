#pragma once
// The client of "Vozeruzaz-Groups": create, join, leave, list and fetch the
// player's groups. Keeps the last list fetched and tells the screens when it
// changes. A static service: main thread only, answers from later frames.
//
// Create and join hand failures to the caller (the screens show the server's
// text and let the player try again); leave, list and single fetches end in
// the fatal error popup with their context name.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

#include "common/BasePayload.hpp"
#include "engine/core/Signal.hpp"

namespace competition {

struct GroupPayload : Ostrel::BasePayload {
    std::string groupName;
    std::string groupGuid;
    std::string inviteCode;
    std::string requestType;
};
BOOST_DESCRIBE_STRUCT(GroupPayload, (Ostrel::BasePayload), (groupName, groupGuid, inviteCode, requestType))

struct CreateGroupResponse {
    std::string groupName;
    std::string inviteCode;
    std::string groupGuid;
};
BOOST_DESCRIBE_STRUCT(CreateGroupResponse, (), (groupName, inviteCode, groupGuid))

struct JoinGroupResponse {
    std::string groupName;
    std::string inviteCode;
    std::string groupGuid;
};
BOOST_DESCRIBE_STRUCT(JoinGroupResponse, (), (groupName, inviteCode, groupGuid))

struct LeaveGroupResponse {
    bool success = false;
};
BOOST_DESCRIBE_STRUCT(LeaveGroupResponse, (), (success))

struct GroupMember {
    // The reply carries the caller's own id on its own row only.
    std::string UID;
    std::string displayName;
    int bestTime = 3599;  // seconds; 3599: no best time yet
    float avgMoves = 0;
    int wins = 0;
};
BOOST_DESCRIBE_STRUCT(GroupMember, (), (UID, displayName, bestTime, avgMoves, wins))

struct Group {
    std::string name;
    std::string inviteCode;
    std::string guid;
    std::vector<GroupMember> members;
};
BOOST_DESCRIBE_STRUCT(Group, (), (name, inviteCode, guid, members))

struct GetGroupsResponse {
    std::vector<Group> groups;
};
BOOST_DESCRIBE_STRUCT(GetGroupsResponse, (), (groups))

class GroupsManager {
public:
    static constexpr const char* lambdaName = "Vozeruzaz-Groups";
    static constexpr const char* kGroupContext = "fetchGroupCallback";
    static constexpr const char* kAllGroupsContext = "fetchAllGroupsCallback";
    static constexpr int kNoBestTime = 3599;

    using ErrorPopup = std::function<void(const std::string& errorFunction, const std::string& errorMessage)>;

    // Every continuation may be empty.
    static void CreateGroup(const std::string& name, std::function<void(const CreateGroupResponse&)> onResponse,
                            std::function<void(const std::string&)> onError);
    static void JoinGroup(const std::string& code, std::function<void(const JoinGroupResponse&)> onResponse,
                          std::function<void(const std::string&)> onError);
    static void LeaveGroup(const Group& group, std::function<void(bool success)> onResponse);
    static void GetAllGroups(std::function<void()> onResponse);
    static void GetGroup(const std::string& name, const std::string& guid,
                         std::function<void(const Group&)> onResponse);

    // The list of the last successful "getall"; none before the first.
    static const std::optional<std::vector<Group>>& Groups();
    static engine::Signal<void()>& OnGroupsUpdated();

    // The fatal popup; until set, failures are only logged.
    static void SetErrorPopup(ErrorPopup popup);
    // Back to a fresh process (tests).
    static void Reset();
};

}  // namespace competition
