#pragma once
// The screens of groups: play-with-friends (the display name, create or join
// by code, a scroller over the player's groups) and my-groups (a member table
// per group, leaving), with the created, joined and leave popups. Everything
// that matters lives in GroupsManager's list; the screens redraw when it
// changes. Names and codes come from players: they are shown as typed, never
// read as markup.

#include <functional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

#include "competition/GroupsManager.hpp"
#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"
#include "engine/core/Signal.hpp"
#include "engine/core/Singleton.hpp"
#include "engine/render/Renderer.hpp"

#include "engine/Fwd.hpp"
#include "platform/Fwd.hpp"
namespace shell {
class PopupsManager;
class TransitionsController;
}  // namespace shell

namespace competition {

struct InputLimits {
    int displayName = 16;
    int groupName = 20;
};
BOOST_DESCRIBE_STRUCT(InputLimits, (), (displayName, groupName))

struct InputCharacterLimits {
    InputLimits inputCharacterLimits;
};
BOOST_DESCRIBE_STRUCT(InputCharacterLimits, (), (inputCharacterLimits))

// "—" without a best time, else m:ss as "{0:00}:{1:00}" under an hour and
// "{0:00}:{1:00}:{2:00}" from an hour.
std::string BestTimeText(int seconds);

class CreateGroupPopup;
class JoinGroupPopup;
class LeaveGroupPopup;

// Opens and closes the three group popups (the shell's popups manager
// slides them and reports them to the driver).
class GroupPopups : public engine::Singleton<GroupPopups> {
public:
    static constexpr const char* kCreated = "GroupCreated";
    static constexpr const char* kJoined = "GroupJoined";
    static constexpr const char* kLeave = "LeaveGroup";

    engine::WeakRef<CreateGroupPopup> created;
    engine::WeakRef<JoinGroupPopup> joined;
    engine::WeakRef<LeaveGroupPopup> leave;
    engine::WeakRef<shell::PopupsManager> popups;

    void ShowGroupCreated(const CreateGroupResponse& response);
    void HideGroupCreated();
    void ShowGroupJoined(const JoinGroupResponse& response);
    void HideGroupJoined();
    void ShowLeaveGroup(const Group& group);
    void HideLeaveGroup();

private:
    void Show(engine::GameObject& popup);
    void Hide(engine::GameObject& popup);
};

class CreateGroupPopup : public engine::Component {
public:
    engine::WeakRef<engine::ui::Text> nameText, codeText;
    platform::Clipboard* clipboard = nullptr;
    std::string _inviteCode;

    void Init(const CreateGroupResponse& response);
    void Copy();
    void Close();
};

class JoinGroupPopup : public engine::Component {
public:
    engine::WeakRef<engine::ui::Text> nameText;
    void Init(const JoinGroupResponse& response);
    void Close();
};

class LeaveGroupPopup : public engine::Component {
public:
    engine::WeakRef<engine::ui::Text> groupNameText;
    Group _group;

    void Init(const Group& group);
    // Hides, sends the leave and then refreshes the list whatever the answer.
    void TryLeave();
    void Close();
};

// The create and join tabs share their checks: the button is live for more
// than four characters; a failure shows the server's text and marks the field.
class GroupEntryTab : public engine::Component {
public:
    static constexpr std::size_t kMinLength = 5;

    engine::WeakRef<engine::ui::InputField> input;
    engine::WeakRef<engine::ui::Image> background;
    engine::WeakRef<engine::ui::Button> button;
    engine::WeakRef<engine::ui::Text> buttonText;
    engine::render::Color readyColor{255, 255, 255, 255};
    engine::render::Color disabledColor{255, 255, 255, 110};
    engine::render::Color defaultBackground{255, 255, 255, 255};
    engine::render::Color errorBackground{255, 150, 170, 255};

    void ValidateEntry(const std::string& text);
    bool showingError() const { return showingError_; }

protected:
    void OnEnable() override;
    void Failed(const std::string& error);
    void Cleared();

private:
    bool showingError_ = false;
};

class CreateGroupTab : public GroupEntryTab {
public:
    void TryCreateGroup();
};

class JoinGroupTab : public GroupEntryTab {
public:
    void TryJoinGroup();
};

// The player's groups on the play-with-friends screen, one at a time.
class GroupScroller : public engine::Component {
public:
    engine::WeakRef<engine::ui::Text> codeText, counterText, nameText;
    engine::WeakRef<engine::GameObject> pipHolder;
    engine::render::Color selectedPip{255, 200, 70, 255};
    engine::render::Color defaultPip{255, 255, 255, 90};
    platform::Clipboard* clipboard = nullptr;
    int _selectedIndex = 0;

    void Redraw();
    void CopyCode();
    void LeftGroup();
    void RightGroup();

protected:
    void Awake() override;
    void OnEnable() override { Redraw(); }
    void OnDestroy() override { updated_.Disconnect(); }

private:
    engine::Connection updated_;
};

class PlayWithFriendsScreen : public engine::Component {
public:
    enum class State { Create = 0, Join = 1 };

    engine::WeakRef<engine::ui::InputField> nameField;
    engine::WeakRef<engine::GameObject> createTab, joinTab;
    engine::WeakRef<engine::GameObject> _helperButton;
    engine::WeakRef<engine::ui::Text> _helperButtonText;
    engine::WeakRef<GroupScroller> groupScroller;
    engine::WeakRef<engine::ui::Text> scrollerButtonText;
    State _currentState = State::Create;

    void SetPlayerName();
    void ToggleTab();
    void SelectTab(State state);
    // What shows depends on whether the player has a group.
    void Refresh();

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override { Refresh(); }
    void OnDestroy() override;

private:
    std::vector<engine::Connection> connections_;
};

class PlayerInfoRow : public engine::Component {
public:
    engine::WeakRef<engine::ui::Text> number, name, bestTime, avgMoves, wins;
    engine::render::Color ownColor{255, 200, 70, 255};
    engine::render::Color normalColor{255, 255, 255, 255};

    void SetPlayerInfo(const GroupMember& member, int index, const std::string& myUid);
};

class GroupInfoDisplay : public engine::Component {
public:
    engine::WeakRef<engine::ui::Text> nameText, counterText, codeText;
    engine::WeakRef<engine::GameObject> rowHolder;
    platform::Clipboard* clipboard = nullptr;
    std::function<std::string()> myUid;
    Group _group;
    std::vector<engine::WeakRef<PlayerInfoRow>> playerInfoRows;

    void SetGroupInfo(const Group& group, int index, int total);
    void CopyCode();
    std::size_t shownRows() const;

private:
    PlayerInfoRow& MakeRow();
};

class GroupScreen : public engine::Component {
public:
    engine::WeakRef<GroupInfoDisplay> display;
    engine::WeakRef<engine::ui::Button> leaveButton;
    engine::WeakRef<engine::GameObject> warning, memberArea, pipHolder;
    engine::render::Color selectedPip{255, 200, 70, 255};
    engine::render::Color unselectedPip{255, 255, 255, 90};
    int selectedIndex = 0;

    void Redraw();
    void LeftGroup();
    void RightGroup();
    void LeaveGroup();
    void RefreshPage();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override { updated_.Disconnect(); }

private:
    void ShowSelected();
    engine::Connection updated_;
};

struct GroupScreensSetup {
    platform::Clipboard* clipboard = nullptr;
    // The player's account id (marks the player's own row).
    std::function<std::string()> myUid;
};

struct GroupScreensBuilt {
    PlayWithFriendsScreen* playWithFriends = nullptr;
    GroupScreen* myGroups = nullptr;
    GroupPopups* popups = nullptr;
};

// Builds "PlayWithFriends" and "MyGroups" under `screens` (registered with
// the navigator), the three popups under `popupsRoot`, and an entry on the
// lobby; the groups service reports failures through the popups manager.
GroupScreensBuilt BuildGroupScreens(engine::GameObject& screens, engine::GameObject& popupsRoot,
                                    shell::TransitionsController& navigator, shell::PopupsManager& popups,
                                    const GroupScreensSetup& setup);

}  // namespace competition
