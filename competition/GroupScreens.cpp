/*
 * Builds and runs the screens for playing in groups: saving a display name, creating or joining a
 * group, paging through the player's groups with their member tables, and the popups for a
 * created, joined or departing group. The list itself is held by GroupsManager; the components
 * keep an index into it and redraw from it when OnGroupsUpdated fires. A create, join, leave or
 * rename is followed by GetAllGroups, and the new list reaches the screens through that signal.
 * Handlers that wait for a click or a server answer hold weak references, because their component
 * may be gone by then. BuildGroupScreens creates the objects, fills the fields the methods read
 * and adds the lobby button that leads in.
 */
#include "competition/GroupScreens.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/Account.hpp"
#include "common/OnlineButton.hpp"
#include "common/OstrelCommon.hpp"
#include "common/storage/Debug.hpp"
#include "competition/CompetitionUi.hpp"
#include "competition/GroupsLayout.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/InputField.hpp"
#include "engine/ui/Text.hpp"
#include "engine/ui/Utf8.hpp"
#include "game/stats/CoreManager.hpp"
#include "platform/Clipboard.hpp"
#include "shell/Art.hpp"
#include "shell/Layout.hpp"
#include "shell/MenuScreen.hpp"
#include "shell/PopupsManager.hpp"
#include "shell/Screens.hpp"
#include "shell/TransitionsController.hpp"
#include "shell/Ui.hpp"

namespace competition {

using engine::GameObject;
using namespace shell::ui;
namespace art = shell::art;
namespace L = shell::layout;
namespace G = competition::groups_layout;

namespace {

constexpr const char* kTag = "Groups";
constexpr const char* kCreatePrompt = "Create a Group?";
constexpr const char* kJoinPrompt = "Got a Code?";

// Treats "no list yet" and "a list with no groups" alike, so callers need just an empty() check;
// GroupScreen::OnEnable, which must tell them apart, asks Groups() itself. The fallback is static
// because a reference to it is returned. Callbacks call this again instead of keeping the
// reference, as the list may have changed by the time they run.
const std::vector<Group>& HeldGroups() {
    static const std::vector<Group> none;
    const auto& groups = GroupsManager::Groups();
    return groups ? *groups : none;
}

// Does nothing when the label is unset or already destroyed, so callers can fill their texts
// without checking each one.
void Put(const engine::WeakRef<engine::ui::Text>& t, const std::string& text) {
    if (auto* label = t.get()) label->SetText(text);
}

// An empty text is ignored, which keeps whatever the player already had on the clipboard. A
// failure is logged as a warning and not shown to the player.
void Copy(platform::Clipboard* clipboard, const std::string& text) {
    if (!clipboard || text.empty()) return;
    if (auto error = clipboard->SetText(text))
        Ostrel::Debug::Log("copy failed: " + *error, Ostrel::LogLevel::Warning, kTag);
}

// Changes ASCII letters and nothing else. Every byte of a multi-byte UTF-8 character lies outside
// 'a' to 'z', so such characters pass through whole: "café" becomes "CAFé".
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Wrap-around steps: "right" goes one back, "left" one forward.
int Step(int index, int count, int by) { return count <= 0 ? 0 : ((index + by) % count + count) % count; }

// One dot per group; more are made from the first as needed, extra ones hidden.
void SetPips(GameObject* holder, std::size_t count, std::size_t selected, engine::render::Color on,
             engine::render::Color off) {
    if (!holder) return;
    // The dots are found again from the holder's children on each call, so no separate list has to
    // be kept in step. Children already being destroyed are left out, or they would be counted as
    // usable dots.
    std::vector<GameObject*> pips;
    for (GameObject* c : holder->Children())
        if (!c->IsDestroying()) pips.push_back(c);
    // The row is count dots with count - 1 gaps between them, so three dots take 3 * kPip + 2 *
    // kPipGap. The test for zero matters because count is unsigned and count - 1 would wrap to a
    // huge number.
    const float total = count * G::kPip + (count > 0 ? (count - 1) * G::kPipGap : 0);
    const float left = (holder->transform().sizeDelta().x - total) / 2;
    while (pips.size() < count) {
        GameObject& pip = Box(*holder, "Pip" + std::to_string(pips.size()), 0, 0, G::kPip, G::kPip);
        // Painted white once; the selected or unselected colour is set on the image in the loop
        // below. Dots do not take part in raycasts, so they cannot catch a tap.
        Paint(pip, art::Key("pip"), [](cairo_t* cr, int w, int h) {
            art::Pill(cr, w, h, art::kWhite);
        }).SetRaycastTarget(false);
        pips.push_back(&pip);
    }
    // Walks every dot, not just the first count, so those left from a longer list are hidden and
    // can be reused later. Positions are set again each time because the row's left edge moves
    // with the count.
    for (std::size_t i = 0; i < pips.size(); ++i) {
        pips[i]->SetActive(i < count);
        if (i >= count) continue;
        Place(*pips[i], left + i * (G::kPip + G::kPipGap), 0, G::kPip, G::kPip);
        if (auto* img = pips[i]->GetComponent<engine::ui::Image>()) img->SetColor(i == selected ? on : off);
    }
}

}  // namespace

// Formats seconds as minutes and seconds below an hour, and with hours from 3600 on: 75 gives
// "01:15" and 3675 gives "01:01:15". The no-time marker is tested before negatives are raised to
// 0, so it can never be turned into a time.
std::string BestTimeText(int seconds) {
    if (seconds == GroupsManager::kNoBestTime) return "\xE2\x80\x94";  // an em dash
    const int s = std::max(0, seconds);
    // Room enough for any int: the largest has a six-digit hour count, which makes 12 characters
    // and the terminator.
    char buffer[32];
    if (s < 3600)
        std::snprintf(buffer, sizeof buffer, "%02d:%02d", s / 60, s % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", s / 3600, (s / 60) % 60, s % 60);
    return buffer;
}

// ---- popups ------------------------------------------------------------------

void GroupPopups::Show(GameObject& popup) {
    // Without a live popup manager the popup is simply switched on, so it still appears, just with
    // no animation.
    if (auto* p = popups.get())
        p->showAnimatedPopup(popup);
    else
        popup.SetActive(true);
}

void GroupPopups::Hide(GameObject& popup) {
    // A popup that is already off is left alone, so a second Hide does not start another closing
    // animation.
    if (!popup.activeSelf()) return;
    if (auto* p = popups.get())
        p->hideAnimatedPopup(popup);
    else
        popup.SetActive(false);
}

namespace {
// Fills the popup's texts before showing it, so the previous group's name is not seen during the
// opening. A popup that was never set or is gone is skipped.
template <class P, class R>
void InitAndShow(const engine::WeakRef<P>& ref, const R& record, const std::function<void(GameObject&)>& show) {
    if (auto* p = ref.get()) {
        p->Init(record);
        show(p->gameObject());
    }
}
// The counterpart of InitAndShow: the component sits on the popup's root object, so hiding its
// gameObject takes the whole popup away.
template <class P> void HideOf(const engine::WeakRef<P>& ref, const std::function<void(GameObject&)>& hide) {
    if (auto* p = ref.get()) hide(p->gameObject());
}
}  // namespace

void GroupPopups::ShowGroupCreated(const CreateGroupResponse& r) {
    // The lambda can hold a plain this because InitAndShow calls it before returning and does not
    // store it. The other Show and Hide pairs below rely on the same thing.
    InitAndShow(created, r, [this](GameObject& g) { Show(g); });
}
void GroupPopups::HideGroupCreated() {
    HideOf(created, [this](GameObject& g) { Hide(g); });
}
void GroupPopups::ShowGroupJoined(const JoinGroupResponse& r) {
    InitAndShow(joined, r, [this](GameObject& g) { Show(g); });
}
void GroupPopups::HideGroupJoined() {
    HideOf(joined, [this](GameObject& g) { Hide(g); });
}
void GroupPopups::ShowLeaveGroup(const Group& g) {
    InitAndShow(leave, g, [this](GameObject& o) { Show(o); });
}
void GroupPopups::HideLeaveGroup() {
    HideOf(leave, [this](GameObject& g) { Hide(g); });
}

// The bare code is kept apart from the label, whose text also carries the "Share Code" wording;
// Copy must put just the code on the clipboard.
void CreateGroupPopup::Init(const CreateGroupResponse& response) {
    _inviteCode = response.inviteCode;
    Put(nameText, response.groupName);
    Put(codeText, "Share Code(Tap to copy): " + response.inviteCode);
}
// The qualified name is needed: inside this class a plain Copy would find this member, which takes
// no arguments, and not the helper above.
void CreateGroupPopup::Copy() { competition::Copy(clipboard, _inviteCode); }
void CreateGroupPopup::Close() {
    if (GroupPopups::instance) GroupPopups::instance->HideGroupCreated();
}

void JoinGroupPopup::Init(const JoinGroupResponse& response) { Put(nameText, response.groupName); }
void JoinGroupPopup::Close() {
    if (GroupPopups::instance) GroupPopups::instance->HideGroupJoined();
}

// Keeps its own copy of the group, since the list it came from can be replaced while the question
// is still on screen. TryLeave then leaves the group the player was asked about, whichever one is
// selected by then.
void LeaveGroupPopup::Init(const Group& group) {
    _group = group;
    Put(groupNameText, group.name);
}

// Closes the question first, then puts up the loading overlay for two requests in a row: the leave
// and the list fetch. The callbacks capture nothing from this popup and look the manager up again,
// so they do not depend on either still being there.
void LeaveGroupPopup::TryLeave() {
    if (GroupPopups::instance) GroupPopups::instance->HideLeaveGroup();
    auto* popups = shell::PopupsManager::instance;
    if (popups) popups->showLoading();
    // Whatever the answer, the list follows the server; the overlay goes
    // when that fetch succeeds (a failure is the fatal popup's).
    GroupsManager::LeaveGroup(_group, [](bool) {
        GroupsManager::GetAllGroups([] {
            if (auto* p = shell::PopupsManager::instance) p->hideLoading();
        });
    });
}

// Answers "stay": the popup goes and nothing is sent to the server.
void LeaveGroupPopup::Close() {
    if (GroupPopups::instance) GroupPopups::instance->HideLeaveGroup();
}

// ---- the tabs ----------------------------------------------------------------

void GroupEntryTab::OnEnable() {
    // Each time the tab is shown, the error look of an earlier attempt is dropped. The field may
    // still hold text from before and no change event comes for it, so the button state is worked
    // out again here.
    showingError_ = false;
    if (auto* b = background.get()) b->SetColor(defaultBackground);
    ValidateEntry(input ? input->text() : std::string());
}

// Runs on every edit through the listener added in BuildTab, and from OnEnable. Length is taken
// with utf8::Count, not from the string's byte size, which would count an accented letter more
// than once. The caption colour follows the button, so a disabled button also looks disabled.
void GroupEntryTab::ValidateEntry(const std::string& text) {
    const bool ready = static_cast<std::size_t>(engine::ui::utf8::Count(text)) >= kMinLength;
    if (auto* b = button.get()) b->SetInteractable(ready);
    if (auto* t = buttonText.get()) t->SetColor(ready ? readyColor : disabledColor);
}

// Takes the loading overlay down before raising the alert, so the message is not shown underneath
// it. The text stays in the field for the player to correct, and OnEnable puts the normal
// background back.
void GroupEntryTab::Failed(const std::string& error) {
    if (auto* p = shell::PopupsManager::instance) {
        p->hideLoading();
        p->showAlert(error);
    }
    showingError_ = true;
    if (auto* b = background.get()) b->SetColor(errorBackground);
}

// Uses SetText and not SetTextWithoutNotify, so that the listener from BuildTab runs ValidateEntry
// on the empty text and the button goes back to its disabled state.
void GroupEntryTab::Cleared() {
    if (auto* p = shell::PopupsManager::instance) p->hideLoading();
    if (auto* f = input.get()) f->SetText("");
}

// Checks the length again instead of relying on the button being disabled. On success the overlay,
// the list fetch and the popup do not go through the tab, so they still happen if it has been
// destroyed meanwhile; clearing the field is the one step that needs it.
void CreateGroupTab::TryCreateGroup() {
    auto* field = input.get();
    if (!field || static_cast<std::size_t>(engine::ui::utf8::Count(field->text())) < kMinLength) return;
    if (auto* p = shell::PopupsManager::instance) p->showLoading();
    engine::WeakRef<CreateGroupTab> self(this);
    GroupsManager::CreateGroup(
        field->text(),
        [self](const CreateGroupResponse& r) {
            if (auto* p = shell::PopupsManager::instance) p->hideLoading();
            // No callback is needed here: the screens listen to OnGroupsUpdated and redraw
            // themselves when the new list arrives.
            GroupsManager::GetAllGroups({});
            if (GroupPopups::instance) GroupPopups::instance->ShowGroupCreated(r);
            if (auto* s = self.get()) s->Cleared();
        },
        [self](const std::string& error) {
            if (auto* s = self.get()) s->Failed(error);
        });
}

// Follows the same path as TryCreateGroup, with an invite code in place of a name. The code is
// sent exactly as typed, with no trimming or change of case here.
void JoinGroupTab::TryJoinGroup() {
    auto* field = input.get();
    if (!field || static_cast<std::size_t>(engine::ui::utf8::Count(field->text())) < kMinLength) return;
    if (auto* p = shell::PopupsManager::instance) p->showLoading();
    engine::WeakRef<JoinGroupTab> self(this);
    GroupsManager::JoinGroup(
        field->text(),
        [self](const JoinGroupResponse& r) {
            if (auto* p = shell::PopupsManager::instance) p->hideLoading();
            GroupsManager::GetAllGroups({});
            if (GroupPopups::instance) GroupPopups::instance->ShowGroupJoined(r);
            if (auto* s = self.get()) s->Cleared();
        },
        [self](const std::string& error) {
            if (auto* s = self.get()) s->Failed(error);
        });
}

// ---- the scroller ----------------------------------------------------------

// Listening from creation on, so an answer that lands before the first frame is not missed.
void GroupScroller::Awake() {
    engine::WeakRef<GroupScroller> self(this);
    updated_ = GroupsManager::OnGroupsUpdated().Connect([self] {
        if (auto* s = self.get(); s && s->gameObject().activeInHierarchy()) s->Redraw();
    });
}

void GroupScroller::Redraw() {
    const auto& groups = HeldGroups();
    // Must come before the clamp: with no groups the upper bound would be -1, below the lower one,
    // and std::clamp is undefined then.
    if (groups.empty()) return;
    const int count = static_cast<int>(groups.size());
    // The list may have shrunk since the last draw. With index 2 and two groups left, the index
    // becomes 1 and the last group is shown.
    _selectedIndex = std::clamp(_selectedIndex, 0, count - 1);
    const Group& g = groups[_selectedIndex];
    // The index counts from 0 and the label from 1, so index 0 of three groups reads "MY GROUPS 1
    // OF 3".
    Put(counterText, "MY GROUPS " + std::to_string(_selectedIndex + 1) + " OF " + std::to_string(count));
    Put(codeText, "Share Code: " + g.inviteCode);
    Put(nameText, Upper(g.name));
    SetPips(pipHolder.get(), groups.size(), static_cast<std::size_t>(_selectedIndex), selectedPip, defaultPip);
}

// Takes the code from the list, not from the label with its "Share Code" prefix. The range test
// covers a list that became shorter, or empty, after the last Redraw.
void GroupScroller::CopyCode() {
    const auto& groups = HeldGroups();
    if (_selectedIndex >= 0 && _selectedIndex < static_cast<int>(groups.size()))
        Copy(clipboard, groups[_selectedIndex].inviteCode);
}

void GroupScroller::RightGroup() {
    // From the first of three groups, Step works out ((0 - 1) % 3 + 3) % 3 = 2 and lands on the
    // last. The added count is needed because % keeps the sign of a negative number in C++.
    _selectedIndex = Step(_selectedIndex, static_cast<int>(HeldGroups().size()), -1);
    Redraw();
}

void GroupScroller::LeftGroup() {
    // From the last of three groups, (2 + 1) % 3 = 0 leads back to the first. With no groups Step
    // gives 0 and Redraw returns early.
    _selectedIndex = Step(_selectedIndex, static_cast<int>(HeldGroups().size()), 1);
    Redraw();
}

// ---- play with friends -------------------------------------------------------

void PlayWithFriendsScreen::Awake() {
    engine::WeakRef<PlayWithFriendsScreen> self(this);
    // Connected in Awake, before Start, so a list that arrives between the two is still picked up.
    // The connection is kept for OnDestroy to cut.
    connections_.push_back(GroupsManager::OnGroupsUpdated().Connect([self] {
        if (auto* s = self.get()) s->Refresh();
    }));
}

void PlayWithFriendsScreen::Start() {
    engine::WeakRef<PlayWithFriendsScreen> self(this);
    // The limits come through a callback, so the screen, the tab and the fields are each looked up
    // again when it runs. The name field and the group name field have separate limits; the invite
    // code field gets none here.
    Ostrel::OstrelCommon::GetGameSettings<InputCharacterLimits>([self](const InputCharacterLimits& limits) {
        auto* s = self.get();
        if (!s) return;
        if (auto* f = s->nameField.get()) f->SetCharacterLimit(limits.inputCharacterLimits.displayName);
        if (auto* tab = s->createTab.get())
            if (auto* c = tab->GetComponent<CreateGroupTab>())
                if (auto* f = c->input.get()) f->SetCharacterLimit(limits.inputCharacterLimits.groupName);
    });
    // A field being edited is left alone, otherwise a stats update would wipe what the player is
    // typing. The text is set without notifying because this is not an edit by the player.
    const auto showName = [self](const game::stats::Core& core) {
        if (auto* s = self.get())
            if (auto* f = s->nameField.get(); f && !f->isFocused()) f->SetTextWithoutNotify(core.displayName);
    };
    // A core already at hand is shown right away; the subscription covers one that arrives or
    // changes later.
    if (const auto& core = game::stats::CoreManager::core()) showName(*core);
    connections_.push_back(game::stats::CoreManager::Subscribe(showName));
    SelectTab(_currentState);
}

void PlayWithFriendsScreen::OnDestroy() {
    for (auto& c : connections_) c.Disconnect();
}

// The prompt button and the scroller start at the same height on the screen, so exactly one of
// them is active: the button without a group, the scroller with one. The scroller has its own
// toggle button, which is why the prompt is written twice. It names the other tab: on Join it
// reads "Create a Group?".
void PlayWithFriendsScreen::Refresh() {
    const bool hasGroup = !HeldGroups().empty();
    if (auto* h = _helperButton.get()) h->SetActive(!hasGroup);
    if (auto* g = groupScroller.get()) g->gameObject().SetActive(hasGroup);
    const char* prompt = _currentState == State::Join ? kCreatePrompt : kJoinPrompt;
    Put(_helperButtonText, prompt);
    Put(scrollerButtonText, prompt);
}

// Both tabs occupy the same rectangle, so one must be off while the other is on. Switching a tab
// on also runs its OnEnable, which clears an old error and checks the entry again.
void PlayWithFriendsScreen::SelectTab(State state) {
    _currentState = state;
    if (auto* c = createTab.get()) c->SetActive(state == State::Create);
    if (auto* j = joinTab.get()) j->SetActive(state == State::Join);
    Refresh();
}

void PlayWithFriendsScreen::ToggleTab() { SelectTab(_currentState == State::Create ? State::Join : State::Create); }

void PlayWithFriendsScreen::SetPlayerName() {
    auto* field = nameField.get();
    if (!field) return;
    // The member tables show display names, so the groups are fetched again once SetName calls
    // back. Fetching sooner could bring the old name back.
    game::stats::CoreManager::SetName(field->text(), [] { GroupsManager::GetAllGroups({}); });
}

// ---- my groups -----------------------------------------------------------------

void PlayerInfoRow::SetPlayerInfo(const GroupMember& member, int index, const std::string& myUid) {
    // An empty uid means the player is not known yet. Without that test, a member whose UID is
    // also empty would be coloured as the player's own row.
    const engine::render::Color c = !myUid.empty() && member.UID == myUid ? ownColor : normalColor;
    // Pairs each cell with its text so one loop sets text and colour for the whole row. Average
    // moves lose their fraction and are not rounded: 12.9 shows as "12".
    const std::pair<engine::WeakRef<engine::ui::Text>*, std::string> cells[] = {
        {&number, std::to_string(index) + "."},
        {&name, member.displayName},
        {&bestTime, BestTimeText(member.bestTime)},
        {&avgMoves, std::to_string(static_cast<long long>(std::trunc(member.avgMoves)))},
        {&wins, std::to_string(member.wins)},
    };
    for (const auto& [ref, text] : cells)
        if (auto* t = ref->get()) {
            t->SetText(text);
            t->SetColor(c);
        }
}

// Needs a live rowHolder, which SetGroupInfo checks before calling. The row's place comes from the
// number of rows made so far: in a holder 900 high each row is 90 high, and the fourth starts at 3
// * 90 = 270. An eleventh row would begin at the holder's far edge.
PlayerInfoRow& GroupInfoDisplay::MakeRow() {
    GameObject* holder = rowHolder.get();
    const float h = holder->transform().sizeDelta().y / 10;  // ten rows fill the holder
    const float w = holder->transform().sizeDelta().x;
    GameObject& row = Box(*holder, "Row" + std::to_string(playerInfoRows.size()), 0, playerInfoRows.size() * h, w, h);
    auto& info = row.AddComponent<PlayerInfoRow>();
    const LabelStyle cell = Style(G::kRowText, false, engine::render::HAlign::Left);
    // Each column is as wide as the distance to the next one's start, with 10 units less for the
    // name so a long one does not touch the best time. The last column takes the rest of the row.
    info.number = &PlainLabel(row, "Number", G::kColNumber, 0, G::kColName - G::kColNumber, h, cell);
    info.name = &PlainLabel(row, "Name", G::kColName, 0, G::kColBest - G::kColName - 10, h, cell);
    info.bestTime = &PlainLabel(row, "BestTime", G::kColBest, 0, G::kColMoves - G::kColBest, h, cell);
    info.avgMoves = &PlainLabel(row, "AvgMoves", G::kColMoves, 0, G::kColWins - G::kColMoves, h, cell);
    info.wins = &PlainLabel(row, "Wins", G::kColWins, 0, w - G::kColWins, h, cell);
    playerInfoRows.emplace_back(&info);
    return info;
}

// Called with a group from the held list by ShowSelected, and with a single fetched group by
// RefreshPage. The group is kept so that CopyCode gives the code of what is on display.
void GroupInfoDisplay::SetGroupInfo(const Group& group, int index, int total) {
    _group = group;
    // Sorts a copy, which leaves the caller's group in its own order. The sort is by ascending
    // best time and stable, so members with equal times keep the order they came in and do not
    // swap places between redraws.
    std::vector<GroupMember> members = group.members;
    std::stable_sort(members.begin(), members.end(),
                     [](const GroupMember& a, const GroupMember& b) { return a.bestTime < b.bestTime; });
    Put(nameText, group.name);
    Put(counterText, "GROUP " + std::to_string(index + 1) + " of " + std::to_string(total));
    Put(codeText, "Share Code: " + group.inviteCode);
    if (!rowHolder) return;
    while (playerInfoRows.size() < members.size()) MakeRow();
    // myUid is an optional function, and calling an empty std::function throws. Asking on each
    // redraw, instead of storing the answer, follows a change of account; an empty result
    // highlights nobody.
    const std::string me = myUid ? myUid() : std::string();
    // Rows are added but not removed: going from eight members to five hides the last three, and a
    // larger group later uses them again.
    for (std::size_t i = 0; i < playerInfoRows.size(); ++i) {
        PlayerInfoRow* row = playerInfoRows[i].get();
        if (!row) continue;
        row->gameObject().SetActive(i < members.size());
        if (i < members.size()) row->SetPlayerInfo(members[i], static_cast<int>(i), me);
    }
}

// Looks at each row's own active flag, not the whole hierarchy, so the count holds even while the
// screen is hidden.
std::size_t GroupInfoDisplay::shownRows() const {
    std::size_t n = 0;
    for (const auto& r : playerInfoRows)
        if (auto* row = r.get(); row && row->gameObject().activeSelf()) ++n;
    return n;
}

void GroupInfoDisplay::CopyCode() { Copy(clipboard, _group.inviteCode); }

void GroupScreen::Awake() {
    engine::WeakRef<GroupScreen> self(this);
    updated_ = GroupsManager::OnGroupsUpdated().Connect([self] {
        if (auto* s = self.get()) s->Redraw();
    });
}

// Asks for a fresh list and meanwhile shows the one already held. Before any list has arrived
// nothing is drawn, so a player who does have groups is not told otherwise while waiting.
void GroupScreen::OnEnable() {
    GroupsManager::GetAllGroups({});
    if (GroupsManager::Groups()) Redraw();
}

// Without groups the warning replaces the member area and the leave button is disabled; the return
// must come before the clamp, whose upper bound would be -1. The selection is a position, not a
// group, so after a change in the list the same index may show another group.
void GroupScreen::Redraw() {
    const auto& groups = HeldGroups();
    const bool none = groups.empty();
    if (auto* w = warning.get()) w->SetActive(none);
    if (auto* m = memberArea.get()) m->SetActive(!none);
    if (auto* b = leaveButton.get()) b->SetInteractable(!none);
    if (none) return;
    selectedIndex = std::clamp(selectedIndex, 0, static_cast<int>(groups.size()) - 1);
    SetPips(pipHolder.get(), groups.size(), static_cast<std::size_t>(selectedIndex), selectedPip, unselectedPip);
    ShowSelected();
}

// Checks the range itself, so it does not depend on Redraw having clamped the index first.
void GroupScreen::ShowSelected() {
    const auto& groups = HeldGroups();
    if (selectedIndex < 0 || selectedIndex >= static_cast<int>(groups.size())) return;
    if (auto* d = display.get()) d->SetGroupInfo(groups[selectedIndex], selectedIndex, static_cast<int>(groups.size()));
}

void GroupScreen::RightGroup() {
    selectedIndex = Step(selectedIndex, static_cast<int>(HeldGroups().size()), -1);
    Redraw();
}

void GroupScreen::LeftGroup() {
    selectedIndex = Step(selectedIndex, static_cast<int>(HeldGroups().size()), 1);
    Redraw();
}

// Only opens the question; the request is sent from LeaveGroupPopup::TryLeave if the player
// confirms.
void GroupScreen::LeaveGroup() {
    const auto& groups = HeldGroups();
    if (selectedIndex < 0 || selectedIndex >= static_cast<int>(groups.size())) return;
    if (GroupPopups::instance) GroupPopups::instance->ShowLeaveGroup(groups[selectedIndex]);
}

// Fetches just the selected group and puts the answer straight on display, without redrawing the
// dots or touching the held list here.
void GroupScreen::RefreshPage() {
    const auto& groups = HeldGroups();
    if (selectedIndex < 0 || selectedIndex >= static_cast<int>(groups.size())) return;
    const Group& g = groups[selectedIndex];
    engine::WeakRef<GroupScreen> self(this);
    // The guid is copied into the callback because g refers into the held list, which may be
    // replaced before the answer comes.
    GroupsManager::GetGroup(g.name, g.guid, [self, guid = g.guid](const Group& answer) {
        auto* s = self.get();
        if (!s) return;
        // The player may have moved on to another group meanwhile.
        const auto& now = HeldGroups();
        // The range test has to stand first, as the list may now be shorter than the index.
        // Comparing guids, not positions, also catches a list that was reordered under the same
        // index.
        if (s->selectedIndex >= static_cast<int>(now.size()) || now[s->selectedIndex].guid != guid) return;
        if (auto* d = s->display.get()) d->SetGroupInfo(answer, s->selectedIndex, static_cast<int>(now.size()));
    });
}

// ---- building ------------------------------------------------------------------

namespace {

// Turns a method into a click handler that does nothing once its component is gone. T is deduced
// from both arguments, so the reference must be to the very class that declares the method; a
// WeakRef to a base or derived class does not compile.
template <class T> std::function<void()> Call(engine::WeakRef<T> ref, void (T::*method)()) {
    return [ref, method] {
        if (auto* t = ref.get()) (t->*method)();
    };
}

// Builds the content both tabs share; they differ in wording and in the action passed in. It must
// fill input, button and buttonText, since ValidateEntry and the Try methods work through them.
GroupEntryTab& BuildTab(GameObject& root, GroupEntryTab& tab, const char* caption, const char* hint, const char* action,
                        std::function<void()> onAction) {
    GameObject& box = tab.gameObject();
    (void)root;
    Label(box, "Caption", caption, 0, 0, G::kWidth, 70, Style(48, true));
    engine::ui::Image* bg = nullptr;
    auto& field = Field(box, "Input", hint, 0, 90, G::kWidth, G::kFieldH, 46, &bg);
    tab.input = &field;
    tab.background = bg;
    auto& button = TextButton(box, "Action", action, art::ButtonStyle::Primary, (G::kWidth - 560) / 2, 260, 560, 150,
                              std::move(onAction));
    tab.button = &button;
    tab.buttonText = Caption(button.gameObject());
    engine::WeakRef<GroupEntryTab> self(&tab);
    // Keeps the button in step with every edit, including the emptying of the field in Cleared.
    field.onValueChanged.AddListener([self](const std::string& text) {
        if (auto* t = self.get()) t->ValidateEntry(text);
    });
    return tab;
}

PlayWithFriendsScreen& BuildPlayWithFriends(GameObject& screens, shell::TransitionsController& navigator,
                                            const GroupScreensSetup& setup) {
    GameObject& root = shell::BuildScreenFrame(screens, shell::screen::PlayWithFriends, "Play with friends");
    auto& screen = root.AddComponent<PlayWithFriendsScreen>();
    engine::WeakRef<PlayWithFriendsScreen> self(&screen);

    Label(root, "NameCaption", "Your name", L::kSideMargin, G::kNameTop, G::kWidth, 60,
          Style(40, false, engine::render::HAlign::Left));
    engine::ui::Image* nameBg = nullptr;
    screen.nameField =
        &Field(root, "NameField", "Display name", L::kSideMargin, G::kNameTop + 70, 680, G::kFieldH, 46, &nameBg);
    TextButton(root, "SetName", "SAVE", art::ButtonStyle::Secondary, L::kSideMargin + 700, G::kNameTop + 70, 260,
               G::kFieldH, Call(self, &PlayWithFriendsScreen::SetPlayerName));

    // The join box below has this same position and size; SelectTab decides which of the two is
    // seen.
    GameObject& createBox = Box(root, "CreateTab", L::kSideMargin, G::kTabTop, G::kWidth, G::kTabH);
    auto& create = createBox.AddComponent<CreateGroupTab>();
    BuildTab(root, create, "Create a group", "Group name", "CREATE",
             Call(engine::WeakRef<CreateGroupTab>(&create), &CreateGroupTab::TryCreateGroup));
    GameObject& joinBox = Box(root, "JoinTab", L::kSideMargin, G::kTabTop, G::kWidth, G::kTabH);
    auto& join = joinBox.AddComponent<JoinGroupTab>();
    BuildTab(root, join, "Join with a code", "Invite code", "JOIN",
             Call(engine::WeakRef<JoinGroupTab>(&join), &JoinGroupTab::TryJoinGroup));
    joinBox.SetActive(false);
    screen.createTab = &createBox;
    screen.joinTab = &joinBox;

    auto& helper = TextButton(root, "Prompt", kJoinPrompt, art::ButtonStyle::Ghost, (L::kCanvasW - 720) / 2,
                              G::kLowerTop, 720, 130, Call(self, &PlayWithFriendsScreen::ToggleTab));
    screen._helperButton = &helper.gameObject();
    screen._helperButtonText = Caption(helper.gameObject());

    GameObject& scrollerBox = Box(root, "GroupScroller", L::kSideMargin, G::kLowerTop, G::kWidth, G::kScrollerH);
    Paint(scrollerBox, art::Key("tile", 7), [](cairo_t* cr, int w, int h) { art::Tile(cr, w, h); });
    auto& scroller = scrollerBox.AddComponent<GroupScroller>();
    scroller.clipboard = setup.clipboard;
    engine::WeakRef<GroupScroller> sref(&scroller);
    scroller.nameText = &PlainLabel(scrollerBox, "Name", 120, 20, G::kWidth - 240, 90, Style(54, true));
    scroller.counterText = &Label(scrollerBox, "Counter", "", 0, 110, G::kWidth, 50, Style(34, false));
    scroller.codeText = &PlainLabel(scrollerBox, "Code", 100, 170, G::kWidth - 300, 70,
                                    Style(42, true, engine::render::HAlign::Center, art::kGold));
    IconButton(scrollerBox, "CopyCode", art::Icon::Copy, G::kWidth - 190, 170, 70,
               Call(sref, &GroupScroller::CopyCode));
    GameObject& pips = Box(scrollerBox, "Pips", 0, 260, G::kWidth, G::kPip);
    scroller.pipHolder = &pips;
    // The button named Right sits at the left edge with the back icon, in keeping with RightGroup,
    // which goes one group back. Left is its mirror at the other edge.
    IconButton(scrollerBox, "Right", art::Icon::Back, 20, 30, 80, Call(sref, &GroupScroller::RightGroup));
    IconButton(scrollerBox, "Left", art::Icon::Chevron, G::kWidth - 100, 30, 80, Call(sref, &GroupScroller::LeftGroup));
    engine::WeakRef<shell::TransitionsController> nav(&navigator);
    TextButton(scrollerBox, "SeeTables", "SEE TABLES", art::ButtonStyle::Primary, (G::kWidth - 480) / 2, 320, 480, 130,
               [nav] {
                   if (auto* n = nav.get()) n->HidePlayWithFriendsAndShowGroupLobby();
               });
    auto& toggle = TextButton(scrollerBox, "Toggle", kJoinPrompt, art::ButtonStyle::Ghost, (G::kWidth - 560) / 2, 470,
                              560, 110, Call(self, &PlayWithFriendsScreen::ToggleTab));
    screen.scrollerButtonText = Caption(toggle.gameObject());
    screen.groupScroller = &scroller;
    // Stays hidden until Refresh finds at least one group.
    scrollerBox.SetActive(false);

    // Lets the navigator open this screen on a chosen tab: true for creating, false for joining.
    navigator.selectGroupTab = [self](bool createTab) {
        if (auto* s = self.get())
            s->SelectTab(createTab ? PlayWithFriendsScreen::State::Create : PlayWithFriendsScreen::State::Join);
    };
    navigator.RegisterScreen(shell::screen::PlayWithFriends, &root);
    return screen;
}

GroupScreen& BuildMyGroups(GameObject& screens, shell::TransitionsController& navigator,
                           const GroupScreensSetup& setup) {
    GameObject& root = shell::BuildScreenFrame(screens, shell::screen::MyGroups, "My groups");
    auto& screen = root.AddComponent<GroupScreen>();
    engine::WeakRef<GroupScreen> self(&screen);

    GameObject& area = Box(root, "Members", L::kSideMargin, G::kInfoTop, G::kWidth, G::kMembersH);
    screen.memberArea = &area;
    auto& display = area.AddComponent<GroupInfoDisplay>();
    display.clipboard = setup.clipboard;
    // The function is stored, not its result, so SetGroupInfo can ask for the uid at every redraw.
    display.myUid = setup.myUid;
    engine::WeakRef<GroupInfoDisplay> dref(&display);
    display.nameText = &PlainLabel(area, "Name", 100, 0, G::kWidth - 200, 90, Style(56, true));
    display.counterText = &Label(area, "Counter", "", 0, 90, G::kWidth, 50, Style(34));
    display.codeText = &PlainLabel(area, "Code", 100, 150, G::kWidth - 300, 70,
                                   Style(42, true, engine::render::HAlign::Center, art::kGold));
    IconButton(area, "CopyCode", art::Icon::Copy, G::kWidth - 190, 150, 70, Call(dref, &GroupInfoDisplay::CopyCode));
    IconButton(area, "Right", art::Icon::Back, 0, 10, 80, Call(self, &GroupScreen::RightGroup));
    IconButton(area, "Left", art::Icon::Chevron, G::kWidth - 80, 10, 80, Call(self, &GroupScreen::LeftGroup));

    // The headings use the same column offsets as MakeRow, and heading and rows both start at the
    // area's left edge. Moving a column in just one place would break the alignment.
    GameObject& heading = Box(area, "Heading", 0, G::kHeadingTop, G::kWidth, 60);
    Paint(heading, art::Key("tile", 8), [](cairo_t* cr, int w, int h) { art::Tile(cr, w, h); });
    const LabelStyle hs = Style(30, true, engine::render::HAlign::Left, art::kGold);
    Label(heading, "Number", "#", G::kColNumber, 0, 80, 60, hs);
    Label(heading, "Name", "Name", G::kColName, 0, 300, 60, hs);
    Label(heading, "BestTime", "Best", G::kColBest, 0, 170, 60, hs);
    Label(heading, "AvgMoves", "Moves", G::kColMoves, 0, 170, 60, hs);
    Label(heading, "Wins", "Wins", G::kColWins, 0, 150, 60, hs);
    // MakeRow divides this height by ten, so changing it changes the height of every row created
    // afterwards.
    GameObject& rows = Box(area, "Rows", 0, G::kHeadingTop + 70, G::kWidth, G::kRowsH);
    display.rowHolder = &rows;
    GameObject& pips = Box(area, "Pips", 0, G::kHeadingTop + 80 + G::kRowsH, G::kWidth, G::kPip);
    screen.pipHolder = &pips;
    screen.display = &display;

    auto& warningText =
        Label(root, "NoGroup", "You are not in a group yet. Create one, or join a friend's with their code.",
              L::kSideMargin, G::kInfoTop + 100, G::kWidth, 200, Style(44));
    warningText.SetWrap(true);
    GameObject& warning = warningText.gameObject();
    engine::WeakRef<shell::TransitionsController> nav(&navigator);
    // The button is a child of the warning, so it appears and disappears with the text and Redraw
    // has one object to switch.
    TextButton(warning, "PlayWithFriends", "PLAY WITH FRIENDS", art::ButtonStyle::Primary, (G::kWidth - 640) / 2, 260,
               640, 150, [nav] {
                   if (auto* n = nav.get()) n->HideGroupLobbyAndShowPlayWithFriends();
               });
    warning.SetActive(false);
    screen.warning = &warning;

    // Leave and Refresh belong to the root and not to the member area, so they stay in view
    // without a group; Redraw disables Leave in that case.
    screen.leaveButton = &TextButton(root, "Leave", "LEAVE GROUP", art::ButtonStyle::Danger, L::kSideMargin,
                                     G::kActionsTop, 460, 140, Call(self, &GroupScreen::LeaveGroup));
    TextButton(root, "Refresh", "REFRESH", art::ButtonStyle::Secondary, L::kCanvasW - L::kSideMargin - 460,
               G::kActionsTop, 460, 140, Call(self, &GroupScreen::RefreshPage));
    navigator.RegisterScreen(shell::screen::MyGroups, &root);
    return screen;
}

// Hands back the popup's root and the panel its content goes on. The component is put on the root
// because Show and Hide act on the component's own object and must take the whole popup with it.
template <class P>
P& PopupBase(GameObject& popupsRoot, const char* name, float h, GameObject*& root, GameObject*& panel) {
    panel = &shell::BuildAnimatedPopup(popupsRoot, name, h, root);
    return root->AddComponent<P>();
}

GroupPopups& BuildPopups(GameObject& popupsRoot, shell::PopupsManager& manager, const GroupScreensSetup& setup) {
    GameObject* host = popupsRoot.CreateChild("GroupPopups");
    auto& popups = host->AddComponent<GroupPopups>();
    popups.popups = &manager;
    const float w = shell::kPopupPanelW;
    const LabelStyle ink = Style(60, true, engine::render::HAlign::Center, art::kInk);
    const LabelStyle body = Style(42, false, engine::render::HAlign::Center, art::kInk);
    // These two are reused for all three popups: every PopupBase call overwrites them, so a popup
    // has to be finished and registered before the next one is started.
    GameObject* root = nullptr;
    GameObject* panel = nullptr;

    auto& created = PopupBase<CreateGroupPopup>(popupsRoot, GroupPopups::kCreated, 700, root, panel);
    created.clipboard = setup.clipboard;
    Label(*panel, "Title", "Group created!", 40, 60, w - 80, 90, ink);
    created.nameText =
        &PlainLabel(*panel, "Name", 40, 170, w - 80, 80, Style(50, true, engine::render::HAlign::Center, art::kViolet));
    auto& code = PlainLabel(*panel, "Code", 40, 270, w - 80, 120, body);
    code.SetWrap(true);
    created.codeText = &code;
    engine::WeakRef<CreateGroupPopup> cref(&created);
    // Tapping the code itself copies it, as its label promises, through the same method as the
    // button below.
    shell::ui::Pressable(code.gameObject()).onClick.AddListener(Call(cref, &CreateGroupPopup::Copy));
    TextButton(*panel, "Copy", "COPY CODE", art::ButtonStyle::Secondary, 70, 470, 380, 150,
               Call(cref, &CreateGroupPopup::Copy));
    TextButton(*panel, "Close", "DONE", art::ButtonStyle::Primary, w - 70 - 380, 470, 380, 150,
               Call(cref, &CreateGroupPopup::Close));
    popups.created = &created;
    // The manager gets the same Close handler as the DONE button, so both ways of closing go
    // through GroupPopups::Hide.
    manager.RegisterPopup(GroupPopups::kCreated, root, Call(cref, &CreateGroupPopup::Close));

    auto& joined = PopupBase<JoinGroupPopup>(popupsRoot, GroupPopups::kJoined, 560, root, panel);
    Label(*panel, "Title", "You joined", 40, 60, w - 80, 90, ink);
    joined.nameText = &PlainLabel(*panel, "Name", 40, 170, w - 80, 100,
                                  Style(54, true, engine::render::HAlign::Center, art::kViolet));
    engine::WeakRef<JoinGroupPopup> jref(&joined);
    TextButton(*panel, "Close", "GREAT", art::ButtonStyle::Primary, (w - 400) / 2, 340, 400, 150,
               Call(jref, &JoinGroupPopup::Close));
    popups.joined = &joined;
    manager.RegisterPopup(GroupPopups::kJoined, root, Call(jref, &JoinGroupPopup::Close));

    auto& leave = PopupBase<LeaveGroupPopup>(popupsRoot, GroupPopups::kLeave, 600, root, panel);
    Label(*panel, "Title", "Leave this group?", 40, 60, w - 80, 90, ink);
    leave.groupNameText = &PlainLabel(*panel, "Name", 40, 170, w - 80, 100,
                                      Style(54, true, engine::render::HAlign::Center, art::kViolet));
    engine::WeakRef<LeaveGroupPopup> lref(&leave);
    // The two buttons mirror each other: this one is 70 from the left edge, and the other ends 70
    // from the right, at w - 70 - 370.
    TextButton(*panel, "No", "STAY", art::ButtonStyle::Secondary, 70, 380, 370, 150,
               Call(lref, &LeaveGroupPopup::Close));
    TextButton(*panel, "Yes", "LEAVE", art::ButtonStyle::Danger, w - 70 - 370, 380, 370, 150,
               Call(lref, &LeaveGroupPopup::TryLeave));
    popups.leave = &leave;
    manager.RegisterPopup(GroupPopups::kLeave, root, Call(lref, &LeaveGroupPopup::Close));
    return popups;
}

}  // namespace

// Returns pointers to the parts it built; the objects themselves belong to the two trees passed
// in. The lobby has to be among the screens already, because its button row is looked up by path
// and the entry button is left out when that is not found.
GroupScreensBuilt BuildGroupScreens(GameObject& screens, GameObject& popupsRoot,
                                    shell::TransitionsController& navigator, shell::PopupsManager& popups,
                                    const GroupScreensSetup& setup) {
    GroupScreensBuilt built;
    built.playWithFriends = &BuildPlayWithFriends(screens, navigator, setup);
    built.myGroups = &BuildMyGroups(screens, navigator, setup);
    built.popups = &BuildPopups(popupsRoot, popups, setup);
    engine::WeakRef<shell::PopupsManager> manager(&popups);
    // The handler is handed to GroupsManager and may be called long after this function returns,
    // so it holds the popup manager weakly and drops the message if that is gone.
    GroupsManager::SetErrorPopup([manager](const std::string& context, const std::string& message) {
        if (auto* m = manager.get()) m->showError(context, message);
    });
    // The lobby's way in.
    if (GameObject* buttons = screens.Find(std::string(shell::screen::Lobby) + "/Buttons")) {
        engine::WeakRef<shell::TransitionsController> nav(&navigator);
        // The button's own action is left empty on purpose: the click is handled by the
        // OnlineButton added below, and an action here would run as well, even offline.
        auto& entry = TextButton(*buttons, "PlayWithFriends", "PLAY WITH FRIENDS", art::ButtonStyle::Ghost,
                                 (L::kCanvasW - 880) / 2, G::kLobbyButtonTop, 880, 120, {});
        // Groups live on the server: offline the button shows the offline popup.
        entry.gameObject().AddComponent<Ostrel::OnlineButton>().onClick.AddListener([nav] {
            if (auto* n = nav.get()) n->ShowGroupCreation();
        });
    }
    return built;
}

}  // namespace competition
