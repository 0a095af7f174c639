// Groups through the real screens on the virtual clock, against the real
// server; a friend joins from a second client of the same server.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "common/Account.hpp"
#include "common/OstrelCommon.hpp"
#include "common/OstrelPackageController.hpp"
#include "competition/GroupScreens.hpp"
#include "competition/GroupsManager.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/InputField.hpp"
#include "engine/ui/Text.hpp"
#include "game/stats/CoreManager.hpp"
#include "shell/PopupsManager.hpp"
#include "shell/TransitionsController.hpp"
#include "tests/competition/CompetitionFixture.hpp"
#include "tests/server/SignedClient.hpp"

namespace {

using competition::GroupsManager;
using shelltest::Phone;

// Both paths end in a slash, so child names are added directly.
const std::string kFriends = Phone("Screens/PlayWithFriends/");
const std::string kMine = Phone("Screens/MyGroups/");

// Builds the group screens on a started shell and gives the tests two sides: taps and typing on
// the player's device, and signed calls from a friend's client. GroupsManager keeps its state in
// statics, so it is reset both before and after each test.
class GroupsScreens : public competitiontest::CompetitionFixture {
protected:
    void SetUp() override {
        GroupsManager::Reset();
        // The clipboard goes into the harness setup before StartShell, which builds the shell from
        // it. The group screens get the same one further down, so a copied code can be read back
        // here.
        h.setup.clipboard = &clipboard();
        ASSERT_TRUE(StartShell());
        competition::GroupScreensSetup setup;
        setup.clipboard = &clipboard();
        // Passed as a function, so the id is looked up when a table is drawn and not fixed at this
        // point.
        setup.myUid = [] { return Ostrel::Account::UID(); };
        built = competition::BuildGroupScreens(*h.ui().screens, h.ui().popups->gameObject(), *h.ui().navigator,
                                               *h.ui().popups, setup);
        h.Frames(1);
    }
    void TearDown() override {
        GroupsManager::Reset();
        CompetitionFixture::TearDown();
    }

    // Waits until no request is under way. A failed assertion leaves only this helper, and the
    // calling test goes on.
    void Settle() {
        ASSERT_TRUE(Await([&] { return h.framework().http().Pending() == 0; }));
    }

    platform::RecordingClipboard& clipboard() { return h.framework().device().clipboard; }
    // Gives null both for a missing object and for one without an input field.
    engine::ui::InputField* FieldAt(const std::string& path) {
        auto* o = h.Find(path);
        return o ? o->GetComponent<engine::ui::InputField>() : nullptr;
    }
    // Gives false for a missing object or button as well as for one that is switched off.
    bool Interactable(const std::string& path) {
        auto* o = h.Find(path);
        auto* b = o ? o->GetComponent<engine::ui::Button>() : nullptr;
        return b && b->interactable();
    }
    void Type(const std::string& path, const std::string& text) {
        auto* f = FieldAt(path);
        ASSERT_NE(f, nullptr) << path;
        f->SetText(text);
        // One frame lets the screen react to the new text, such as by switching its button on or
        // off.
        h.Frames(1);
    }
    bool PopupOpen(const char* name) {
        for (const auto& p : h.ui().popups->OpenPopups())
            if (p == name) return true;
        return false;
    }
    // Counts only active rows, because rows that are no longer needed are hidden rather than
    // removed. The number of names is therefore the number of members shown.
    std::vector<engine::ui::Text*> ShownRowNames() {
        std::vector<engine::ui::Text*> names;
        if (auto* rows = h.Find(kMine + "Members/Rows"))
            for (auto* row : rows->Children())
                if (row->activeSelf())
                    if (auto* n = row->Find("Name")) names.push_back(n->GetComponent<engine::ui::Text>());
        return names;
    }

    // A friend on another device, speaking to the same server.
    std::optional<server::testing::TempCredentials> Friend(const std::string& uid) {
        // Creates the client that FriendCall uses, so this has to run first.
        friendClient = std::make_unique<server::testing::SignedClient>(h.framework().baseUrl());
        auto who = friendClient->NewPlayerCredentials(fixtures::FrameworkHarness::kPoolId);
        if (!who) return std::nullopt;
        server::testing::SignOverrides o;
        o.region = "eu-west-2";
        // The friend makes a first call of its own before any group call. A bad status is recorded
        // as a failure but the credentials are still returned.
        auto r = friendClient->Invoke(*who, "Vozeruzaz-Core",
                                      server::testing::BasePayload(uid, R"("requestType":"get")"), "live", o);
        EXPECT_EQ(r.status, 200) << r.body;
        return who;
    }
    // The fields are bare JSON members without braces, which BasePayload puts into the full
    // request. The caller has to pass the same uid as to Friend.
    server::testing::Reply FriendCall(const server::testing::TempCredentials& who, const std::string& uid,
                                      const std::string& fields) {
        server::testing::SignOverrides o;
        o.region = "eu-west-2";
        return friendClient->Invoke(who, "Vozeruzaz-Groups", server::testing::BasePayload(uid, fields), "live", o);
    }

    competition::GroupScreensBuilt built;
    std::unique_ptr<server::testing::SignedClient> friendClient;
};

TEST_F(GroupsScreens, CreateShareAFriendJoinsBothShowInTheTableThenLeaving) {
    h.Tap(Phone("Screens/Lobby/Buttons/PlayWithFriends"));
    h.Step(0.4);
    EXPECT_EQ(h.ui().navigator->currentScreen, "PlayWithFriends");
    // Before any list the player counts as having no group.
    EXPECT_TRUE(h.Active(kFriends + "Prompt"));
    EXPECT_FALSE(h.Active(kFriends + "GroupScroller"));
    EXPECT_EQ(h.TextOf(kFriends + "Prompt/Label"), "Got a Code?");

    Type(kFriends + "CreateTab/Input", "Aces");
    // Four characters leave the button off and five turn it on.
    EXPECT_FALSE(Interactable(kFriends + "CreateTab/Action"));
    Type(kFriends + "CreateTab/Input", "Aces!");
    EXPECT_TRUE(Interactable(kFriends + "CreateTab/Action"));
    h.Tap(kFriends + "CreateTab/Action");
    ASSERT_TRUE(Await([&] { return PopupOpen("GroupCreated"); }));
    const std::string code = built.popups->created->_inviteCode;
    ASSERT_EQ(code.size(), 8u);
    EXPECT_EQ(h.TextOf(Phone("Popups/GroupCreated/Content/Panel/Code")), "Share Code(Tap to copy): " + code);
    h.Tap(Phone("Popups/GroupCreated/Content/Panel/Copy"));
    EXPECT_EQ(clipboard().text, code);
    EXPECT_EQ(FieldAt(kFriends + "CreateTab/Input")->text(), "");
    h.Tap(Phone("Popups/GroupCreated/Content/Panel/Close"));
    ASSERT_TRUE(Await([&] { return !PopupOpen("GroupCreated") && h.Active(kFriends + "GroupScroller"); }));
    // The scroller shows the name in capitals; the leave popup further down shows it as it was
    // typed.
    EXPECT_EQ(h.TextOf(kFriends + "GroupScroller/Name"), "ACES!");
    EXPECT_EQ(h.TextOf(kFriends + "GroupScroller/Counter"), "MY GROUPS 1 OF 1");

    auto pal = Friend("pal");
    ASSERT_TRUE(pal);
    // The raw string ends with the opening quote of the code, and the last piece closes it.
    auto joined = FriendCall(*pal, "pal", R"("requestType":"join","inviteCode":")" + code + "\"");
    // A failure inside the function is reported in this header while the HTTP status can still be
    // 200, so the header is what tells whether the join worked.
    ASSERT_EQ(joined.Header("X-Amz-Function-Error"), "") << joined.body;

    h.Tap(kFriends + "GroupScroller/SeeTables");
    // Two rows are the player and the friend, so the table was filled after the join.
    ASSERT_TRUE(Await([&] { return ShownRowNames().size() == 2; }));
    EXPECT_EQ(h.ui().navigator->currentScreen, "MyGroups");
    const auto& shown = built.myGroups->display->_group;
    int own = 0;
    for (const auto& m : shown.members) {
        if (m.UID == Ostrel::Account::UID()) ++own;
        EXPECT_NE(m.UID, "pal");  // another member's id never reaches this device
    }
    // The player's own id is still sent, exactly once, which is what lets the table find the
    // player's row.
    EXPECT_EQ(own, 1);
    // The player's own row stands out.
    auto* info = built.myGroups->display.get();
    int coloured = 0;
    for (auto& row : info->playerInfoRows)
        if (row->gameObject().activeSelf() && row->name->color() == row->ownColor) ++coloured;
    // Exactly one means that the own row has the colour and that the other row does not.
    EXPECT_EQ(coloured, 1);
    // The bytes are a dash in UTF-8, shown in place of a time.
    EXPECT_EQ(h.TextOf(kMine + "Members/Rows/Row0/BestTime"), "\xE2\x80\x94");  // nobody has won yet

    h.Tap(kMine + "Leave");
    ASSERT_TRUE(Await([&] { return PopupOpen("LeaveGroup"); }));
    EXPECT_EQ(h.TextOf(Phone("Popups/LeaveGroup/Content/Panel/Name")), "Aces!");
    h.Tap(Phone("Popups/LeaveGroup/Content/Panel/Yes"));
    // This was the only group, so the page falls back to its empty state and there is nothing left
    // to leave.
    ASSERT_TRUE(Await([&] { return h.Active(kMine + "NoGroup"); }));
    EXPECT_FALSE(h.Active(kMine + "Members"));
    EXPECT_FALSE(Interactable(kMine + "Leave"));
    EXPECT_FALSE(h.ui().popups->loadingShown());
    // The friend is still in it, alone.
    auto left = FriendCall(*pal, "pal", R"("requestType":"getall")");
    auto groups = boost::json::parse(left.body).at("groups").as_array();
    // Guards the index on the next line.
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].at("members").as_array().size(), 1u);
}

TEST_F(GroupsScreens, AWrongCodeShowsTheServersTextAndMarksTheFieldUntilTheTabShowsAgain) {
    h.ui().navigator->ShowGroupJoin();
    h.Step(0.4);
    EXPECT_TRUE(h.Active(kFriends + "JoinTab"));
    EXPECT_FALSE(h.Active(kFriends + "CreateTab"));
    // The prompt names the tab that is not showing: with the join tab open it offers to create a
    // group.
    EXPECT_EQ(h.TextOf(kFriends + "Prompt/Label"), "Create a Group?");
    // Has the eight characters of a real code, so the refusal comes from the server and not from a
    // length check on the device.
    Type(kFriends + "JoinTab/Input", "zzzzzzzz");
    h.Tap(kFriends + "JoinTab/Action");
    ASSERT_TRUE(Await([&] { return PopupOpen(shell::PopupsManager::kAlert); }));
    EXPECT_EQ(h.TextOf(Phone("Popups/Alert/Panel/Text")), "No group has that code.");
    auto* tab = h.Find(kFriends + "JoinTab")->GetComponent<competition::JoinGroupTab>();
    EXPECT_TRUE(tab->showingError());
    EXPECT_FALSE(h.ui().popups->loadingShown());
    // Back closes the alert; a new showing of the tab clears the mark.
    h.ui().popups->DismissTop();
    // Gives the alert time to close, so that the taps below reach the prompt under it.
    h.Step(0.5);
    h.Tap(kFriends + "Prompt");
    // The first tap goes to the create tab and this one brings the join tab back; that new showing
    // clears the mark.
    h.Tap(kFriends + "Prompt");
    EXPECT_FALSE(tab->showingError());
    EXPECT_TRUE(h.Active(kFriends + "JoinTab"));
}

TEST_F(GroupsScreens, NamesAndCodesFromPlayersShowAsTypedAndTheTableSortsByBestTime) {
    competition::Group g;
    // Tags and a placeholder in a player's text must come through unchanged, neither read as
    // markup nor filled in.
    g.name = "<b>Bold</b> {0}";
    g.inviteCode = "ABCDEFGH";
    g.guid = "g-1";
    // Given out of order: best times of 400, none and 65 must come out as 65, 400 and none, with
    // the member without a time last.
    g.members = {{"other-1", "<color=red>Mallory</color>", 400, 101.9f, 3},
                 {"me", "Me", GroupsManager::kNoBestTime, 0, 0},
                 {"other-2", "Ann", 65, 88.2f, 7}};
    auto* display = built.myGroups->display.get();
    // Replaces the id lookup from SetUp, so that the made-up member "me" counts as the player.
    display->myUid = [] { return std::string("me"); };
    // The index counts from 0, so 1 of 3 is shown as group 2 of 3.
    display->SetGroupInfo(g, 1, 3);
    h.Frames(1);
    EXPECT_EQ(h.TextOf(kMine + "Members/Name"), "<b>Bold</b> {0}");
    EXPECT_EQ(h.TextOf(kMine + "Members/Counter"), "GROUP 2 of 3");
    // 65 seconds is 01:05 and 400 is 06:40. Average moves are cut, not rounded, so 101.9 shows as
    // 101, and row numbers start at 0.
    const char* rows[][5] = {{"0.", "Ann", "01:05", "88", "7"},
                             {"1.", "<color=red>Mallory</color>", "06:40", "101", "3"},
                             {"2.", "Me", "\xE2\x80\x94", "0", "0"}};
    for (int i = 0; i < 3; ++i) {
        const std::string row = kMine + "Members/Rows/Row" + std::to_string(i) + "/";
        const char* cells[] = {"Number", "Name", "BestTime", "AvgMoves", "Wins"};
        for (int c = 0; c < 5; ++c) EXPECT_EQ(h.TextOf(row + cells[c]), rows[i][c]) << i << cells[c];
    }
    // Fewer members later: surplus rows hide.
    g.members.resize(1);
    display->SetGroupInfo(g, 0, 1);
    EXPECT_EQ(display->shownRows(), 1u);

    struct Case {
        int seconds;
        const char* text;
    };
    // Hours appear from 3600 seconds on: 3725 is one hour, two minutes and five seconds. The value
    // just below, 3599, reads as no time at all.
    for (const Case& c : {Case{0, "00:00"}, Case{59, "00:59"}, Case{3599, "\xE2\x80\x94"}, Case{3600, "01:00:00"},
                          Case{3725, "01:02:05"}})
        EXPECT_EQ(competition::BestTimeText(c.seconds), c.text) << c.seconds;
}

TEST_F(GroupsScreens, ALateAnswerForAGroupThePlayerLeftBehindIsNotDrawn) {
    std::optional<competition::CreateGroupResponse> first, second;
    GroupsManager::CreateGroup("First group", [&](const auto& r) { first = r; }, {});
    GroupsManager::CreateGroup("Second group", [&](const auto& r) { second = r; }, {});
    // Both answers are needed before the lobby opens, or its list could hold fewer than two
    // groups.
    ASSERT_TRUE(Await([&] { return first && second; }));
    h.ui().navigator->ShowGroupLobby();
    // The list is null until it has arrived, hence the test before the size.
    ASSERT_TRUE(Await([&] { return GroupsManager::Groups() && GroupsManager::Groups()->size() == 2; }));
    h.Step(0.4);
    auto* screen = built.myGroups;
    const auto& groups = *GroupsManager::Groups();
    // Copied as strings, so the comparisons below do not depend on the list staying as it is.
    const std::string shown = groups[0].name, next = groups[1].name;
    ASSERT_EQ(screen->display->_group.name, shown);
    screen->RefreshPage();  // asks for the group shown
    screen->LeftGroup();    // and moves on before the answer
    // The move is drawn at once from the list already held, without waiting for the server.
    EXPECT_EQ(screen->display->_group.name, next);
    // The answer for the first group has to have arrived before the next check; without this wait
    // the check could pass simply because nothing had come yet.
    Settle();
    h.Step(0.1);
    EXPECT_EQ(screen->display->_group.name, next);
    // Both ways wrap around.
    screen->LeftGroup();
    // With two groups, going left from index 0 leads to 1 and going left again leads back to 0.
    EXPECT_EQ(screen->display->_group.name, shown);
    screen->RightGroup();
    EXPECT_EQ(screen->display->_group.name, next);
}

}  // namespace
