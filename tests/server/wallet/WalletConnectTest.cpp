/*
 * Tests how a wallet address is bound to a player by a signed message, and the arithmetic of the
 * nft block. The HTTP tests open a session with a signed connectStart, fetch the message for that
 * session and an address, sign it with a test key and post it back, then read the outcome through
 * connectStatus or get. That order matters: a challenge needs a live session, and completion needs
 * the message of that session's own challenge. Time is the fixture's clock, which the tests
 * advance to make messages and sessions expire. The last test calls DecideNft and NftBlock
 * directly, without a server.
 */
#include "server/EmbeddedServer.hpp"
#include "server/Storage.hpp"
#include "server/wallet/Nft.hpp"
#include "tests/server/ServerFixture.hpp"
#include "tests/server/wallet/TestKey.hpp"

#include <boost/json/serialize.hpp>

namespace server::testing {
namespace {

using boost::json::parse;
using wallet::TestKey;

// The connection flow over HTTP with keys of the test's own: the page's two
// steps done by hand, the game's wallet requests signed as usual.
class WalletConnection : public ServerFixture {
protected:
    // maxPerDeal_ is read when the settings lambda runs, not when a fixture is built, so a derived
    // fixture that sets it in its constructor gets its own cap.
    void Tune(ServerOptions& options) override {
        options.adjustSettings = [this](ServerSettings& s) {
            s.rateLimit = {1e6, 1e6};
            s.wallet.paidWinsWithoutNft = true;
            s.wallet.amountPerWin = 2;
            // Zero lets paid wins follow each other at once, and the daily cap of 1000 is far
            // above the 8 sats earned below, so the cap per deal is the rule the deal test meets.
            s.wallet.winIntervalSeconds = 0;
            s.wallet.dailyWinCapSats = 1000;
            s.wallet.nft.chainId = 1337;
            s.wallet.nft.sessionSeconds = 600;
            s.wallet.nft.messageSeconds = 120;
            s.wallet.nft.maxPaidWinsPerDeal = maxPerDeal_;
        };
    }
    // Signs by the fixture's clock, because tests move it and a signature too far from the
    // server's time is refused. An empty body becomes an empty object; a caller that then reads a
    // field with at() throws, which fails the test.
    boost::json::object Call(const TempCredentials& who, const std::string& uid, const std::string& fields,
                             int status = 200) {
        SignOverrides o;
        o.signingTime = clock_->NowSeconds();
        Reply r = client_->PostApi(who, "/live/wallet", BasePayload(uid, fields), o);
        EXPECT_EQ(r.status, status) << r.body;
        return r.body.empty() ? boost::json::object() : parse(r.body).as_object();
    }
    // Opens a session and returns its id, which the later steps pass along. The expiry is in
    // milliseconds and must lie ahead of the fixture's clock.
    std::string Start(const TempCredentials& who, const std::string& uid) {
        auto started = Call(who, uid, R"("requestType":"connectStart")");
        const std::string session(started.at("session").as_string());
        EXPECT_EQ(std::string(started.at("url").as_string()), url_ + "/connect-wallet?session=" + session);
        EXPECT_GT(started.at("expiresAt").as_int64(), clock_->NowMs());
        return session;
    }
    std::string Status(const TempCredentials& who, const std::string& uid, const std::string& session) {
        auto s = Call(who, uid, R"("requestType":"connectStatus","session":")" + session + "\"");
        return std::string(s.at("status").as_string());
    }
    // The page's first step: the message to sign.
    std::string Challenge(const std::string& session, const std::string& address, int status = 200) {
        Reply r = client_->Get("/connect-wallet/challenge?session=" + session + "&address=" + address);
        EXPECT_EQ(r.status, status) << r.body;
        // A refusal carries no message to sign. Callers that expect one pass its status, such as
        // 410, and ignore the empty string.
        if (r.status != 200) return {};
        return std::string(parse(r.body).at("message").as_string());
    }
    // Sent without credentials, as the browser page has no player keys: the session id is what
    // ties this request to a player.
    Reply Complete(const std::string& session, const std::string& address, const std::string& message,
                   const std::string& signature) {
        boost::json::object body{
            {"session", session}, {"address", address}, {"message", message}, {"signature", signature}};
        return client_->PostApi(std::nullopt, "/connect-wallet/complete", boost::json::serialize(body));
    }
    // The whole flow for one key; the address ends bound to `uid`.
    void Connect(const TempCredentials& who, const std::string& uid, const TestKey& key) {
        const std::string session = Start(who, uid);
        const std::string message = Challenge(session, key.address);
        Reply done = Complete(session, key.address, message, key.PersonalSign(message));
        // A failed ASSERT leaves only this helper, not the test that called it; the test runs on
        // with the failure recorded.
        ASSERT_EQ(done.status, 200) << done.body;
        ASSERT_EQ(Status(who, uid, session), "connected");
    }

    std::int64_t maxPerDeal_ = 52;
    // Two different keys, so that a well-formed signature by one can be offered for the address of
    // the other.
    const TestKey ann_{"4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318"};
    const TestKey bob_{"0000000000000000000000000000000000000000000000000000000000000002"};
};

TEST_F(WalletConnection, ASignedSignInBindsTheAddressAndOnlyThatAddressIsBelieved) {
    TempCredentials who = Player("p-ann");
    const std::string session = Start(who, "p-ann");
    EXPECT_EQ(Status(who, "p-ann", session), "pending");

    Reply page = client_->Get("/connect-wallet?session=" + session);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("connect-wallet/connect.js"), std::string::npos);
    EXPECT_NE(page.Header("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
    // The page's address contains the session id, so the browser must not pass that address on to
    // other sites as a referrer.
    EXPECT_EQ(page.Header("Referrer-Policy"), "no-referrer");

    // A checksummed address from the wallet is fine; the message names it so.
    const std::string message = Challenge(session, wallet::ChecksumAddress(ann_.address));
    EXPECT_NE(message.find("Chain ID: 1337\n"), std::string::npos) << message;
    EXPECT_NE(message.find("URI: " + url_ + "/connect-wallet\n"), std::string::npos) << message;
    EXPECT_EQ(message.rfind(url_.substr(7) + " wants you to sign in", 0), 0u) << message;
    // The challenge was asked for with the checksummed spelling and is completed with the address
    // as TestKey holds it; both must count as one address.
    Reply done = Complete(session, ann_.address, message, ann_.PersonalSign(message));
    ASSERT_EQ(done.status, 200) << done.body;
    EXPECT_EQ(std::string(parse(done.body).at("address").as_string()), ann_.address);

    auto status = Call(who, "p-ann", R"("requestType":"connectStatus","session":")" + session + "\"");
    EXPECT_EQ(std::string(status.at("status").as_string()), "connected");
    EXPECT_EQ(std::string(status.at("walletAddress").as_string()), ann_.address);

    // No chain is configured: connected, never verified. Another address is no connection at all.
    auto named = Call(who, "p-ann", R"("requestType":"get","walletAddress":")" + ann_.address + "\"");
    EXPECT_EQ(std::string(named.at("nft").at("walletID").as_string()), ann_.address);
    EXPECT_EQ(std::string(named.at("nft").at("nftStatus").as_string()), "unavailable");
    EXPECT_FALSE(named.at("nft").at("validNFTConnected").as_bool());
    auto fake = Call(who, "p-ann", R"("requestType":"get","walletAddress":")" + bob_.address + "\"");
    EXPECT_EQ(std::string(fake.at("nft").at("walletID").as_string()), "");
    EXPECT_EQ(std::string(fake.at("nft").at("nftStatus").as_string()), "disconnected");

    // Disconnecting forgets the binding.
    Call(who, "p-ann", R"("requestType":"disconnectWallet")");
    auto after = Call(who, "p-ann", R"("requestType":"get","walletAddress":")" + ann_.address + "\"");
    EXPECT_EQ(std::string(after.at("nft").at("nftStatus").as_string()), "disconnected");
}

TEST_F(WalletConnection, RefusesOtherKeysReusedNoncesExpiredMessagesAndOtherPlayersSessions) {
    TempCredentials who = Player("p-ref");
    TempCredentials other = Player("p-other");

    // Signed by another key: refused, and the session with it.
    std::string session = Start(who, "p-ref");
    std::string message = Challenge(session, ann_.address);
    Reply r = Complete(session, ann_.address, message, bob_.PersonalSign(message));
    EXPECT_EQ(r.status, 403) << r.body;
    EXPECT_NE(r.body.find("another key"), std::string::npos) << r.body;
    EXPECT_EQ(Status(who, "p-ref", session), "refused");
    // One wrong signature ends the session, so the player has to start again. 410 is also the
    // answer below for completing a used session and for challenging an expired one.
    Challenge(session, ann_.address, 410);

    // Used once: the same signed message again is refused and binds nothing new.
    session = Start(who, "p-ref");
    message = Challenge(session, ann_.address);
    ASSERT_EQ(Complete(session, ann_.address, message, ann_.PersonalSign(message)).status, 200);
    r = Complete(session, ann_.address, message, ann_.PersonalSign(message));
    EXPECT_EQ(r.status, 410) << r.body;
    // A signature of an earlier session's message does not serve a new one.
    const std::string fresh = Start(who, "p-ref");
    // The new session is challenged for bob_, yet the completion brings ann_'s address with her
    // earlier message. That signature is genuine, so the refusal has to come from comparing with
    // this session's own challenge.
    Challenge(fresh, bob_.address);
    r = Complete(fresh, ann_.address, message, ann_.PersonalSign(message));
    EXPECT_EQ(r.status, 403) << r.body;
    EXPECT_EQ(Status(who, "p-ref", fresh), "refused");

    // Signed in time but sent after the message expired.
    session = Start(who, "p-ref");
    message = Challenge(session, bob_.address);
    // One second past messageSeconds of 120 but well within sessionSeconds of 600: the session is
    // still alive, and 403 rather than 410 shows that the message ran out.
    clock_->Advance(std::chrono::seconds(121));
    r = Complete(session, bob_.address, message, bob_.PersonalSign(message));
    EXPECT_EQ(r.status, 403) << r.body;
    EXPECT_NE(r.body.find("expired"), std::string::npos) << r.body;

    // A session is its player's: to anyone else it does not exist.
    session = Start(who, "p-ref");
    // Another player's session and an id that never existed give the same status, so a caller
    // cannot learn from it which ids are real.
    EXPECT_EQ(Status(other, "p-other", session), "expired");
    EXPECT_EQ(Status(who, "p-ref", "not-a-session"), "expired");
    // A session past its time takes no challenge.
    clock_->Advance(std::chrono::seconds(601));
    EXPECT_EQ(Status(who, "p-ref", session), "expired");
    Challenge(session, ann_.address, 410);
    // This session is new, so the 400 is about the address alone: four hex digits where an
    // Ethereum address has forty.
    Challenge(Start(who, "p-ref"), "0x1234", 400);
}

TEST_F(WalletConnection, ExpiredSessionsAreForgottenAndTheirBindingsStay) {
    TempCredentials who = Player("p-old");
    Connect(who, "p-old", ann_);
    const std::string pending = Start(who, "p-old");
    // A second storage handle beside the running server; the server's next status reply shows what
    // was deleted here.
    auto storage = OpenStorage();
    ASSERT_TRUE(storage) << storage.error();
    // A cutoff at the present removes neither session, since both have time left. Moved 601 s
    // ahead, past sessionSeconds, it takes the connected one as well as the pending one.
    auto none = (*storage)->DeleteWalletSessionsBefore(clock_->NowMs());
    ASSERT_TRUE(none) << none.error();
    EXPECT_EQ(*none, 0);
    EXPECT_EQ(Status(who, "p-old", pending), "pending");
    auto removed = (*storage)->DeleteWalletSessionsBefore(clock_->NowMs() + 601'000);
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(*removed, 2);
    EXPECT_EQ(Status(who, "p-old", pending), "expired");
    // The binding is kept apart from the session that made it, so the player still has the address
    // when both sessions are gone.
    auto bound = (*storage)->BoundWalletAddress("p-old");
    ASSERT_TRUE(bound) << bound.error();
    EXPECT_EQ(*bound, ann_.address);
}

TEST_F(WalletConnection, AnAddressIsBoundToOnePlayerAtATime) {
    TempCredentials one = Player("p-one");
    TempCredentials two = Player("p-two");
    Connect(one, "p-one", ann_);
    // The later connection wins: the address moves to p-two, and p-one, naming the same address
    // afterwards, reads as disconnected.
    Connect(two, "p-two", ann_);
    const std::string named = R"("requestType":"get","walletAddress":")" + ann_.address + "\"";
    EXPECT_EQ(std::string(Call(one, "p-one", named).at("nft").at("nftStatus").as_string()), "disconnected");
    EXPECT_EQ(std::string(Call(two, "p-two", named).at("nft").at("walletID").as_string()), ann_.address);
}

// Lowers the cap in the constructor, ahead of the settings lambda that reads it, so three paid
// wins use up a deal.
class WalletDealCap : public WalletConnection {
protected:
    WalletDealCap() { maxPerDeal_ = 3; }
};

TEST_F(WalletDealCap, PaidWinsStopAfterTheCapUntilADealIsFinished) {
    TempCredentials who = Player("p-deal");
    // Each claim is its own request (the same signed bytes twice would be one replayed).
    auto add = [](int n) { return R"("requestType":"add","amountToAdd":2,"deviceInfo":")" + std::to_string(n) + "\""; };
    for (int i = 0; i < 3; ++i) Call(who, "p-deal", add(i));
    // Three wins of 2 sats make 6. The fourth is refused, and the refusal still reports that
    // balance.
    auto refused = Call(who, "p-deal", add(3), 429);
    EXPECT_NE(std::string(refused.at("message").as_string()).find("finish the deal"), std::string::npos);
    EXPECT_EQ(refused.at("currentWalletAmount").as_int64(), 6);

    // A submitted game is what reopens paid wins, so the next claim brings the balance from 6 to
    // 8.
    Reply game =
        client_->Invoke(who, "Vozeruzaz-Core",
                        BasePayload("p-deal", R"("requestType":"submit","gameWon":true,"moves":90,"gameTime":300)"));
    ASSERT_EQ(game.status, 200) << game.body;
    auto paid = Call(who, "p-deal", add(4));
    EXPECT_EQ(paid.at("currentWalletAmount").as_int64(), 8);
}

// The nft block's arithmetic: shares rounded down, user and partner within the balance.
TEST(NftBlock, SharesRoundDownAndNeverExceedTheBalance) {
    NftSettings settings;
    settings.collections.push_back({"brightpip", "0x" + std::string(40, 'a'), 1.5, true, "img/{id}", "guild"});
    settings.partners.push_back({"guild", "The Guild", 0.3});
    wallet::Holdings one{true, "", {{"brightpip#7", 0, "img/7", 1.5}}};
    const auto status = wallet::DecideNft(settings, "0xabc", one, "");
    ASSERT_TRUE(status.Verified());
    struct Case {
        std::int64_t balance, base, bonus, partner, user;
    };
    // The multiplier is 1.5 and the partner's share 0.3. A balance of 101 has base 67 (101 / 1.5 =
    // 67.3, rounded down) and bonus 34, the rest; the partner gets 30 (from 30.3) and the user the
    // remaining 71. For a balance of 1 both base and partner round down to 0, so the single sat is
    // bonus and goes to the user.
    for (const Case& c :
         {Case{101, 67, 34, 30, 71}, Case{0, 0, 0, 0, 0}, Case{1, 0, 1, 0, 1}, Case{15, 10, 5, 4, 11}}) {
        const auto block = wallet::NftBlock(status, c.balance, 10);
        const auto& breakdown = block.at("cashoutBreakdown").as_object();
        const auto& amounts = breakdown.at("withdrawAmounts").as_object();
        EXPECT_EQ(breakdown.at("nftConnectedEarnings").at("base").as_int64(), c.base) << c.balance;
        EXPECT_EQ(breakdown.at("nftConnectedEarnings").at("bonus").as_double(), c.bonus) << c.balance;
        EXPECT_EQ(amounts.at("partner").as_int64(), c.partner) << c.balance;
        EXPECT_EQ(amounts.at("user").as_int64(), c.user) << c.balance;
        EXPECT_LE(c.partner + c.user, c.balance);
        EXPECT_EQ(block.at("earningsMultiplier").as_double(), 1.5);
        // The 10 passed to NftBlock is the plain win: times 1.5 it gives 15, of which 5 is bonus,
        // whatever the balance.
        EXPECT_EQ(block.at("nextWin").as_double(), 15);
        EXPECT_EQ(block.at("currentBonusAmount").as_double(), 5);
        EXPECT_EQ(std::string(block.at("partnerName").as_string()), "The Guild");
        EXPECT_EQ(std::string(block.at("nftImage").as_string()), "img/7");
    }
    EXPECT_EQ(wallet::BonusCredit(10, 1.1), 11);
    // 3 times 1.5 is 4.5; credits are whole sats, so the half is dropped.
    EXPECT_EQ(wallet::BonusCredit(3, 1.5), 4);
    EXPECT_EQ(wallet::BonusCredit(3, 0.5), 3);  // never below the base

    // Two owned and none chosen: the player chooses; a stale choice with one owned takes that one.
    wallet::Holdings two{true, "", {{"brightpip#7", 0, "", 1.5}, {"brightpip#9", 0, "", 1.5}}};
    EXPECT_EQ(wallet::DecideNft(settings, "0xabc", two, "").state, wallet::NftState::Choose);
    EXPECT_EQ(wallet::DecideNft(settings, "0xabc", two, "brightpip#9").chosen->id, "brightpip#9");
    EXPECT_EQ(wallet::DecideNft(settings, "0xabc", one, "brightpip#1").chosen->id, "brightpip#7");
    // While the choice is open the block lists both NFTs for the player to pick from, but counts
    // none as connected and offers 0 to withdraw in spite of the balance of 101.
    const auto none = wallet::NftBlock(wallet::DecideNft(settings, "0xabc", two, ""), 101, 10);
    EXPECT_FALSE(none.at("validNFTConnected").as_bool());
    EXPECT_EQ(none.at("validNFTs").as_array().size(), 2u);
    EXPECT_EQ(none.at("currentWithdrawAmount").as_int64(), 0);
}

}  // namespace
}  // namespace server::testing
