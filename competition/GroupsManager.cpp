/*
 * Sends the group requests to the server and keeps the last list that came back in one
 * process-wide state. A public method fills a payload whose requestType picks the operation; Call
 * passes it on and sorts the answer into success or failure. Create and join give the failure text
 * to their caller, while leave and the fetches log it and raise the popup if one is set. Of the
 * requests, only the list fetch replaces the stored list, so after creating, joining or leaving a
 * group a caller must fetch again before Groups() reflects it.
 */
#include "competition/GroupsManager.hpp"

#include <memory>

#include "common/OstrelCommon.hpp"
#include "common/storage/Debug.hpp"

namespace competition {

namespace {

constexpr const char* kTag = "Groups";

struct State {
    std::optional<std::vector<Group>> groups;
    engine::Signal<void()> updated;
    GroupsManager::ErrorPopup errorPopup;
};

// The state is built on first use, so code that runs during static initialisation can already
// subscribe or set the popup.
State& S() {
    static State state;
    return state;
}

void ShowError(const char* context, const std::string& message) {
    Ostrel::Debug::Log(std::string(context) + ": " + message, Ostrel::LogLevel::Error, kTag);
    if (S().errorPopup) S().errorPopup(context, message);
}

GroupPayload Request(const char* type) {
    GroupPayload p;
    p.requestType = type;
    return p;
}

// A failure is an error text, or no reply at all.
template <class T>
void Call(const GroupPayload& payload, std::function<void(const T&)> ok, std::function<void(const std::string&)> fail) {
    Ostrel::OstrelCommon::CallServer<T>(
        Ostrel::ServerRequestType::AWS, GroupsManager::lambdaName, payload,
        Ostrel::TypedCallback<T>(
            [ok = std::move(ok), fail = std::move(fail)](const Ostrel::Text& error, const std::optional<T>& reply) {
                // An error text wins even if a reply came with it. With neither, the fallback
                // sentence below is used, so fail is never handed an empty text.
                if (!Ostrel::IsNullOrEmpty(error) || !reply) {
                    if (fail)
                        fail(Ostrel::IsNullOrEmpty(error) ? std::string("no answer from the groups service") : *error);
                    return;
                }
                if (ok) ok(*reply);
            }));
}

}  // namespace

void GroupsManager::CreateGroup(const std::string& name, std::function<void(const CreateGroupResponse&)> onResponse,
                                std::function<void(const std::string&)> onError) {
    GroupPayload p = Request("create");
    p.groupName = name;
    Call<CreateGroupResponse>(p, std::move(onResponse), std::move(onError));
}

void GroupsManager::JoinGroup(const std::string& code, std::function<void(const JoinGroupResponse&)> onResponse,
                              std::function<void(const std::string&)> onError) {
    GroupPayload p = Request("join");
    p.inviteCode = code;
    Call<JoinGroupResponse>(
        p,
        [onResponse = std::move(onResponse)](const JoinGroupResponse& r) {
            if (onResponse) onResponse(r);
            Ostrel::Debug::Log("joined " + r.groupName + " group!", kTag);
        },
        std::move(onError));
}

void GroupsManager::LeaveGroup(const Group& group, std::function<void(bool)> onResponse) {
    GroupPayload p = Request("leave");
    p.groupName = group.name;
    p.groupGuid = group.guid;
    // The name is copied into the callback because the caller's group may be gone when the answer
    // arrives.
    Call<LeaveGroupResponse>(
        p,
        [onResponse = std::move(onResponse), name = group.name](const LeaveGroupResponse& r) {
            if (onResponse) onResponse(r.success);
            Ostrel::Debug::Log("successfully left " + name + " group", kTag);
        },
        [](const std::string& error) { ShowError(kGroupContext, error); });
}

void GroupsManager::GetAllGroups(std::function<void()> onResponse) {
    Call<GetGroupsResponse>(
        Request("getall"),
        [onResponse = std::move(onResponse)](const GetGroupsResponse& r) {
            Ostrel::Debug::Log("found " + std::to_string(r.groups.size()) + " groups!", kTag);
            // The list is stored before the signal goes out, since listeners read it back through
            // Groups(). The caller's continuation runs last, when the listeners have already
            // reacted.
            S().groups = r.groups;
            S().updated.Emit();
            if (onResponse) onResponse();
        },
        [](const std::string& error) {
            // The earlier list stays in place after a failure, no update is signalled and
            // onResponse does not run.
            Ostrel::Debug::Log("error", Ostrel::LogLevel::Error, kTag);
            ShowError(kAllGroupsContext, error);
        });
}

void GroupsManager::GetGroup(const std::string& name, const std::string& guid,
                             std::function<void(const Group&)> onResponse) {
    GroupPayload p = Request("get");
    p.groupName = name;
    p.groupGuid = guid;
    // The group goes to onResponse alone; the stored list is left as it was.
    Call<Group>(
        p,
        [onResponse = std::move(onResponse), name](const Group& g) {
            if (onResponse) onResponse(g);
            Ostrel::Debug::Log("found " + name + " info!", kTag);
        },
        [](const std::string& error) { ShowError(kGroupContext, error); });
}

// This refers to the live list, which the next successful fetch overwrites, so copy whatever must
// outlast that.
const std::optional<std::vector<Group>>& GroupsManager::Groups() { return S().groups; }
engine::Signal<void()>& GroupsManager::OnGroupsUpdated() { return S().updated; }
void GroupsManager::SetErrorPopup(ErrorPopup popup) { S().errorPopup = std::move(popup); }

void GroupsManager::Reset() {
    S().groups.reset();
    S().errorPopup = nullptr;
}

}  // namespace competition
