/*
 * Tests the function Vozeruzaz-Groups through the whole life of a group: create, join by invite
 * code, list, leave and delete, with its limits and refusals. Tests go through Ok or Refusal,
 * which both send the request with Call and check the error header for the outcome they expect.
 * Most tests pass the invite code or the guid from the create reply on to later calls by other
 * players. AllGroups then shows, from one player's side, what really changed.
 */
#include "tests/server/ServerFixture.hpp"

#include <boost/json/object.hpp>

#include <string_view>

namespace server::testing {
namespace {

// Fixture with helpers for group calls and an adjustable member limit. The helpers use EXPECT and
// fall back to empty values, so one bad reply is recorded as a failure without ending the test
// inside the helper.
class Groups : public ServerFixture {
protected:
    void Tune(ServerOptions& options) override {
        // The callback captures this and reads maxMembers_ when it runs, not when it is stored, so
        // a test can change the limit and restart the server.
        options.adjustSettings = [this](ServerSettings& s) {
            s.rateLimit = {1000, 1000};
            s.groups.maxMembers = maxMembers_;
        };
    }

    Reply Call(const TempCredentials& who, const std::string& uid, const std::string& fields) {
        return client_->Invoke(who, "Vozeruzaz-Groups", BasePayload(uid, fields));
    }

    // The reply of a call expected to succeed.
    boost::json::object Ok(const TempCredentials& who, const std::string& uid, const std::string& fields) {
        Reply r = Call(who, uid, fields);
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.Header("X-Amz-Function-Error"), "") << fields << ": " << r.body;
        auto v = boost::json::parse(r.body);
        // A reply that is no object becomes an empty one, so Field gives empty text for it, though
        // at() on a missing key still throws.
        return v.is_object() ? v.as_object() : boost::json::object{};
    }

    // The function error of a call expected to fail.
    std::string Refusal(const TempCredentials& who, const std::string& uid, const std::string& fields) {
        Reply r = Call(who, uid, fields);
        EXPECT_EQ(r.status, 200) << r.body;
        // Refusals also come with status 200; the header is what marks them.
        EXPECT_EQ(r.Header("X-Amz-Function-Error"), "Unhandled") << fields << ": " << r.body;
        auto v = boost::json::parse(r.body);
        // Empty text stands for a missing message, so callers that require a non-empty refusal
        // fail in that case too.
        return v.is_object() && v.as_object().contains("errorMessage") ? std::string(v.at("errorMessage").as_string())
                                                                       : std::string();
    }

    boost::json::array AllGroups(const TempCredentials& who, const std::string& uid) {
        auto reply = Ok(who, uid, R"("requestType":"getall")");
        // A reply without groups reads as no groups. Tests that expect some therefore check the
        // size before they index.
        return reply.contains("groups") ? reply.at("groups").as_array() : boost::json::array{};
    }

    // Gives empty text both for a missing key and for a value that is not a string, so it never
    // throws on either.
    static std::string Field(const boost::json::object& o, std::string_view key) {
        auto* v = o.if_contains(key);
        return v && v->is_string() ? std::string(v->as_string()) : std::string();
    }

    // Takes effect only when the server settings are next adjusted; a change in the middle of a
    // test needs RestartServer.
    std::int64_t maxMembers_ = 50;
};

TEST_F(Groups, FriendsCreateJoinAndSeeEachOthersResultsButNotEachOthersIds) {
    TempCredentials ann = Player("ann");
    TempCredentials bob = Player("bob");
    // Ann's two wins, 90 moves in 200 s and 110 moves in 150 s, are the source of the figures
    // checked in the table further down.
    ASSERT_EQ(client_
                  ->Invoke(ann, "Vozeruzaz-Core",
                           BasePayload("ann", R"("requestType":"submit","gameWon":true,"moves":90,"gameTime":200)"))
                  .status,
              200);
    ASSERT_EQ(client_
                  ->Invoke(ann, "Vozeruzaz-Core",
                           BasePayload("ann", R"("requestType":"submit","gameWon":true,"moves":110,"gameTime":150)"))
                  .status,
              200);

    auto created = Ok(ann, "ann", R"("requestType":"create","groupName":"  Card Sharks ")");
    EXPECT_EQ(Field(created, "groupName"), "Card Sharks");
    const std::string code = Field(created, "inviteCode");
    const std::string guid = Field(created, "groupGuid");
    ASSERT_EQ(code.size(), 8u);
    // The alphabet leaves out I, O, 0 and 1. No character outside it may be found, so npos is the
    // good result.
    EXPECT_EQ(code.find_first_not_of("ABCDEFGHJKLMNPQRSTUVWXYZ23456789"), std::string::npos) << code;

    // Codes are typed by people: spaces and case do not matter.
    std::string typed = " ";
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, and a plain char may be negative.
    for (char c : code) typed += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto joined = Ok(bob, "bob", R"("requestType":"join","inviteCode":")" + typed + "  \"");
    EXPECT_EQ(Field(joined, "groupGuid"), guid);
    EXPECT_EQ(Field(joined, "groupName"), "Card Sharks");
    // Joining again is no error and no second membership.
    Ok(bob, "bob", R"("requestType":"join","inviteCode":")" + code + "\"");

    // Runs the same check from both sides, so neither the owner nor the one who joined sees the
    // other's real id.
    for (const auto& [who, me, other] : {std::tuple{ann, "ann", "bob"}, std::tuple{bob, "bob", "ann"}}) {
        auto groups = AllGroups(who, me);
        ASSERT_EQ(groups.size(), 1u) << me;
        const auto& members = groups[0].at("members").as_array();
        // Two members, although bob joined twice, shows that the second join added no row.
        ASSERT_EQ(members.size(), 2u);
        int mine = 0;
        for (const auto& m : members) {
            const std::string uid = Field(m.as_object(), "UID");
            // The caller's own row keeps the real id, which lets a client find itself in the list.
            // Exactly one such row must exist.
            if (uid == me) {
                ++mine;
                continue;
            }
            EXPECT_NE(uid, other) << "another member's real id reached " << me;
            // Other members appear under a substitute id that starts with member-.
            EXPECT_EQ(uid.rfind("member-", 0), 0u) << uid;
        }
        EXPECT_EQ(mine, 1) << me;
    }

    // The table is computed from the statistics rows.
    auto groups = AllGroups(bob, "bob");
    for (const auto& m : groups[0].at("members").as_array()) {
        const auto& row = m.as_object();
        if (Field(row, "UID") == "bob") {
            // A member without a win still has a number here, 3599, and not a missing field.
            EXPECT_EQ(row.at("bestTime").as_int64(), 3599);  // no win yet
            EXPECT_EQ(row.at("wins").as_int64(), 0);
        } else {
            // The best time is the smaller of 200 and 150, and the average is (90 + 110) / 2 = 100
            // moves.
            EXPECT_EQ(row.at("bestTime").as_int64(), 150);
            EXPECT_EQ(row.at("wins").as_int64(), 2);
            EXPECT_DOUBLE_EQ(row.at("avgMoves").as_double(), 100.0);
        }
    }

    auto one = Ok(bob, "bob", R"("requestType":"get","groupGuid":")" + guid + "\"");
    // This reply calls the field name, whereas create and join call it groupName.
    EXPECT_EQ(Field(one, "name"), "Card Sharks");
    EXPECT_EQ(one.at("members").as_array().size(), 2u);
}

TEST_F(Groups, LeaveRemovesOnlyTheCallerAndTheLastOneOutTakesTheCodeAlong) {
    TempCredentials ann = Player("ann");
    TempCredentials bob = Player("bob");
    auto created = Ok(ann, "ann", R"("requestType":"create","groupName":"Sunday club")");
    const std::string code = Field(created, "inviteCode");
    const std::string guid = Field(created, "groupGuid");
    Ok(bob, "bob", R"("requestType":"join","inviteCode":")" + code + "\"");

    // One text serves both players: whose membership ends depends on the caller, not on anything
    // in the fields.
    const std::string leave = R"("requestType":"leave","groupName":"Sunday club","groupGuid":")" + guid + "\"";
    EXPECT_TRUE(Ok(bob, "bob", leave).at("success").as_bool());
    // Leaving twice is not a function error; the call succeeds and reports success as false.
    EXPECT_FALSE(Ok(bob, "bob", leave).at("success").as_bool());  // not a member any more
    EXPECT_TRUE(AllGroups(bob, "bob").empty());
    ASSERT_EQ(AllGroups(ann, "ann").size(), 1u);
    EXPECT_EQ(AllGroups(ann, "ann")[0].at("members").as_array().size(), 1u);
    // Knowing the guid is not enough. The group still exists through ann, but bob is no longer a
    // member and may not read it.
    EXPECT_FALSE(Refusal(bob, "bob", R"("requestType":"get","groupGuid":")" + guid + "\"").empty());

    // Ann is the last member, so her leaving ends the group itself and with it the invite code.
    EXPECT_TRUE(Ok(ann, "ann", leave).at("success").as_bool());
    EXPECT_TRUE(AllGroups(ann, "ann").empty());
    // The code of a group that is gone opens nothing.
    EXPECT_EQ(Refusal(bob, "bob", R"("requestType":"join","inviteCode":")" + code + "\""), "No group has that code.");
}

TEST_F(Groups, RefusesBadNamesForeignGroupsAndBadCodesAndChangesNothing) {
    TempCredentials ann = Player("ann");
    TempCredentials eve = Player("eve");
    auto created = Ok(ann, "ann", R"("requestType":"create","groupName":"Aces")");
    const std::string guid = Field(created, "groupGuid");

    struct Case {
        const char* what;
        std::string fields;
    };
    // The long name has 21 letters. In the raw string, \t is a JSON escape that turns into a real
    // tab when parsed. ABCD-EF0 has the right length of 8, so its refusal is due to the hyphen and
    // the 0, while ZZZZZZZZ is well formed but belongs to no group.
    const Case cases[] = {
        {"empty name", R"("requestType":"create","groupName":"   ")"},
        {"name too long", R"("requestType":"create","groupName":"abcdefghijklmnopqrstu")"},
        {"markup in the name", R"("requestType":"create","groupName":"<b>Aces</b>")"},
        {"braces in the name", R"("requestType":"create","groupName":"Aces {0}")"},
        {"control character", R"("requestType":"create","groupName":"Ace\ts")"},
        {"no such code", R"("requestType":"join","inviteCode":"ZZZZZZZZ")"},
        {"code too short", R"("requestType":"join","inviteCode":"ABCD")"},
        {"code outside the alphabet", R"("requestType":"join","inviteCode":"ABCD-EF0")"},
        {"another's group", R"("requestType":"get","groupGuid":")" + guid + "\""},
        {"a guid that is no guid", R"("requestType":"get","groupGuid":"' OR 1=1 --")"},
        {"unknown request", R"("requestType":"rename","groupGuid":")" + guid + "\""},
    };
    for (const Case& c : cases) EXPECT_FALSE(Refusal(eve, "eve", c.fields).empty()) << c.what;

    // Leave and delete of a group eve is not in do nothing to it.
    EXPECT_FALSE(Ok(eve, "eve", R"("requestType":"leave","groupGuid":")" + guid + "\"").at("success").as_bool());
    // As with leave, deleting a group one does not belong to is answered with success false and
    // not with an error.
    EXPECT_FALSE(Ok(eve, "eve", R"("requestType":"delete","groupGuid":")" + guid + "\"").at("success").as_bool());
    EXPECT_TRUE(AllGroups(eve, "eve").empty());
    // Looks from ann's side, since eve's empty list alone would not show that the group survived
    // her calls.
    auto annGroups = AllGroups(ann, "ann");
    ASSERT_EQ(annGroups.size(), 1u);
    EXPECT_EQ(annGroups[0].at("members").as_array().size(), 1u);

    // The owner may delete it.
    EXPECT_TRUE(Ok(ann, "ann", R"("requestType":"delete","groupGuid":")" + guid + "\"").at("success").as_bool());
    EXPECT_TRUE(AllGroups(ann, "ann").empty());
}

TEST_F(Groups, GuessingCodesIsSlowedDownEvenForTheRightCode) {
    TempCredentials ann = Player("ann");
    TempCredentials mallory = Player("mallory");
    const std::string code = Field(Ok(ann, "ann", R"("requestType":"create","groupName":"Private")"), "inviteCode");
    int refused = 0;
    for (int i = 0; i < 10; ++i) {
        // Six A's, one varying letter and a 2 make eight characters of the code alphabet, the
        // first being AAAAAAA2. Each guess is thus a well-formed code that is merely wrong.
        const std::string guess = "AAAAAA" + std::string(1, "ABCDEFGHJK"[i]) + "2";
        // A random code could equal one of the guesses, and that one would let mallory in. The
        // guesses all differ, so at most one is skipped and at least 9 refusals remain.
        if (guess == code) continue;
        EXPECT_EQ(Refusal(mallory, "mallory", R"("requestType":"join","inviteCode":")" + guess + "\""),
                  "No group has that code.");
        ++refused;
    }
    ASSERT_GE(refused, 9);
    // The code is right this time, but the different message shows that the limit wins over a
    // valid code. Otherwise a guesser would still learn of a hit.
    EXPECT_EQ(Refusal(mallory, "mallory", R"("requestType":"join","inviteCode":")" + code + "\""),
              "Too many invite codes tried; wait a few minutes.");
    EXPECT_TRUE(AllGroups(mallory, "mallory").empty());
    // Another caller is not held back by mallory's guesses.
    TempCredentials bob = Player("bob");
    // Bob uses the same code successfully, so it was mallory who was held back and not the code
    // that was locked.
    Ok(bob, "bob", R"("requestType":"join","inviteCode":")" + code + "\"");
}

TEST_F(Groups, AFullGroupTakesNoMoreMembers) {
    maxMembers_ = 2;
    // The server is already running with the limit of 50, so the new value must be set before this
    // restart and the players made after it.
    RestartServer();
    TempCredentials ann = Player("ann");
    TempCredentials bob = Player("bob");
    TempCredentials cat = Player("cat");
    const std::string code = Field(Ok(ann, "ann", R"("requestType":"create","groupName":"Pair")"), "inviteCode");
    Ok(bob, "bob", R"("requestType":"join","inviteCode":")" + code + "\"");
    // The creator counts as a member: ann and bob fill the two places, and cat would be the third.
    EXPECT_EQ(Refusal(cat, "cat", R"("requestType":"join","inviteCode":")" + code + "\""), "That group is full.");
    EXPECT_TRUE(AllGroups(cat, "cat").empty());
}

}  // namespace
}  // namespace server::testing
