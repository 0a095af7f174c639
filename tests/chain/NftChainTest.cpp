/*
 * Checks what the wallet reads from an ERC-721 collection on a test chain, first through the chain
 * client alone and then through requests to a server wired to that chain. One shared Chain object
 * serves the tests, so the minting tests use token ids of their own. A server test usually mints a
 * token, binds an account to a player by connecting, and then asks for the NFT state, a paid win
 * or a cash-out. Derived fixtures change the settings by wrapping the function that the base
 * fixture installs. Time is moved with the fixture's clock, which is how cached ownership answers
 * are made to run out.
 */
#include "server/EmbeddedServer.hpp"
#include "server/Storage.hpp"
#include "server/wallet/Chain.hpp"
#include "tests/chain/ChainFixture.hpp"
#include "tests/server/ServerFixture.hpp"

#include <netinet/in.h>
#include <sys/socket.h>

namespace server::testing {
namespace {

using boost::json::parse;
using chaintest::Chain;

// A chain that failed to start is recorded here as a test failure, but the reference is still
// returned. Callers that cannot go on without a running chain must assert ok() themselves.
Chain& TheChain() {
    Chain& chain = Chain::Shared();
    EXPECT_TRUE(chain.ok()) << chain.error();
    return chain;
}

// A loopback port nothing listens on: a node that is down.
int ClosedPort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind lets the system pick a free one.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // getsockname takes the buffer size in n and fills in the address with the port the system
    // chose.
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    // The port comes back in network byte order. The socket is already closed, so nothing listens
    // there and a connection to it is refused.
    return ntohs(a.sin_port);
}

TEST(ChainClient, ReadsOwnersBalancesAndTokensAndSaysWhenTheNodeIsDown) {
    // Accounts 8 and 9 are used by this test alone, so the exact balances below hold although the
    // chain is shared.
    Chain& chain = TheChain();
    ASSERT_TRUE(chain.ok());
    ASSERT_TRUE(chain.Mint(chain.Account(9), 901));
    ASSERT_TRUE(chain.Mint(chain.Account(9), 902));
    wallet::ChainClient client(chain.RpcUrl(), std::chrono::milliseconds(3000));
    EXPECT_EQ(client.BalanceOf(chain.Contract(), chain.Account(9)).value(), 2u);
    EXPECT_EQ(client.BalanceOf(chain.Contract(), chain.Account(8)).value(), 0u);
    EXPECT_EQ(client.OwnerOf(chain.Contract(), *wallet::TokenWordOfDecimal("902")).value(), chain.Account(9));
    // A token nobody minted gives a result holding an empty owner. That differs from a failed
    // call, which holds no result, as with the node that is down below.
    EXPECT_EQ(client.OwnerOf(chain.Contract(), *wallet::TokenWordOfDecimal("903")).value(), "");  // reverts
    // Indexes start at 0: with 901 and 902 minted in that order, index 1 is 902 and index 2 has no
    // token.
    auto second = client.TokenOfOwnerByIndex(chain.Contract(), chain.Account(9), 1);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(wallet::DecimalOfWord(*second), "902");
    EXPECT_FALSE(client.TokenOfOwnerByIndex(chain.Contract(), chain.Account(9), 2));  // past the end

    wallet::ChainClient down("http://127.0.0.1:" + std::to_string(ClosedPort()), std::chrono::milliseconds(500));
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(down.BalanceOf(chain.Contract(), chain.Account(9)));
    // Measured on the real steady clock, since the client waits on real sockets. The limit of 3 s
    // leaves slack above the client's time-out of 500 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));

    // A node that takes the connection and never answers: the time-out ends the call.
    int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Listening is enough: the system completes the TCP handshake from the backlog without any
    // accept call. The client therefore connects and sends, and only its own time-out can end the
    // wait for a reply.
    ASSERT_EQ(::listen(silent, 4), 0);
    socklen_t n = sizeof a;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &n);
    wallet::ChainClient slow("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)), std::chrono::milliseconds(500));
    started = std::chrono::steady_clock::now();
    auto stuck = slow.BalanceOf(chain.Contract(), chain.Account(9));
    EXPECT_FALSE(stuck);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    ::close(silent);

    // A token word is 64 hex digits, that is 256 bits. The largest id, 2^256 - 1, becomes 64 times
    // 'f'; the next number does not fit and must give no value instead of wrapping round to zero.
    EXPECT_EQ(
        wallet::TokenWordOfDecimal("115792089237316195423570985008687907853269984665640564039457584007913129639935"),
        std::string(64, 'f'));
    EXPECT_FALSE(
        wallet::TokenWordOfDecimal("115792089237316195423570985008687907853269984665640564039457584007913129639936"));
    // The way back must not lose digits either, so the largest word is turned into decimal again.
    EXPECT_EQ(wallet::DecimalOfWord(std::string(64, 'f')),
              "115792089237316195423570985008687907853269984665640564039457584007913129639935");
}

// The server with the chain's collection counting 1.5 times.
class NftOnChain : public ServerFixture {
protected:
    // GoogleTest skips the test body after a fatal failure in SetUp, so without a running chain
    // neither the server set-up nor the test is tried.
    void SetUp() override {
        ASSERT_TRUE(TheChain().ok());
        ServerFixture::SetUp();
    }
    void Tune(ServerOptions& options) override {
        // The function captures the fixture and reads nodeDown_ when it is called, not when Tune
        // runs. A derived fixture must therefore set the flag early, as NftNodeDown does in its
        // constructor.
        options.adjustSettings = [this](ServerSettings& s) {
            // High enough that the quick bursts of requests in a test are not held back.
            s.rateLimit = {1e6, 1e6};
            // Wins are paid only to players with a verified NFT; the 403 replies expected below
            // rest on this.
            s.wallet.paidWinsWithoutNft = false;
            // A win pays 10, which the multiplier of 1.5 turns into 15: two wins make 30, three
            // make 45.
            s.wallet.amountPerWin = 10;
            // Without an interval the tests can send wins back to back and need not move the
            // clock. The daily cap is far above the 45 that the busiest test earns.
            s.wallet.winIntervalSeconds = 0;
            s.wallet.dailyWinCapSats = 10000;
            s.wallet.nft = chaintest::NftSettings(Chain::Shared(), 1.5);
            s.wallet.nft.chainId = Chain::Shared().ChainId();
            // Only the server's node address is replaced. The chain itself keeps running, so a
            // test can still sign with its accounts.
            if (nodeDown_) s.wallet.nft.nodeUrl = "http://127.0.0.1:" + std::to_string(ClosedPort());
        };
    }
    // Sends one signed wallet request and returns the parsed reply. The fields are raw JSON
    // members without braces or an outer comma, because more members are appended after them. A
    // wrong status is recorded but does not stop the test, and an empty body becomes an empty
    // object.
    boost::json::object Call(const TempCredentials& who, const std::string& uid, const std::string& fields,
                             int status = 200) {
        static int n = 0;  // every request its own bytes: the same signed twice is one replay
        SignOverrides o;
        // Signed with the fixture's time, so the signature keeps pace when a test moves the clock
        // ahead.
        o.signingTime = clock_->NowSeconds();
        Reply r = client_->PostApi(who, "/live/wallet",
                                   BasePayload(uid, fields + R"(,"deviceInfo":")" + std::to_string(++n) + "\""), o);
        EXPECT_EQ(r.status, status) << r.body;
        return r.body.empty() ? boost::json::object() : parse(r.body).as_object();
    }
    // Short enough to serve as the polling check while a browser connects.
    std::string Status(const TempCredentials& who, const std::string& uid, const std::string& session) {
        auto s = Call(who, uid, R"("requestType":"connectStatus","session":")" + session + "\"");
        return std::string(s.at("status").as_string());
    }
    // Asks for the NFT state of an address. An empty nftId leaves the member out of the request
    // altogether, so the server has to decide without a named token.
    boost::json::object Nft(const TempCredentials& who, const std::string& uid, const std::string& address,
                            const std::string& nftId = "") {
        std::string fields = R"("requestType":"get","walletAddress":")" + address + "\"";
        if (!nftId.empty()) fields += R"(,"nftID":")" + nftId + "\"";
        return Call(who, uid, fields).at("nft").as_object();
    }
    // Calls the function by name instead of going through the wallet route. An invoked function
    // can fail while the HTTP status is still 200, so the error header is checked as well.
    boost::json::object Nefta(const TempCredentials& who, const std::string& uid, const std::string& address) {
        SignOverrides o;
        o.signingTime = clock_->NowSeconds();
        Reply r = client_->Invoke(who, "Framework-Nefta",
                                  BasePayload(uid, R"("action":"get","walletAddress":")" + address + "\""), "live", o);
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.Header("X-Amz-Function-Error"), "") << r.body;
        return parse(r.body).as_object();
    }
    // The page's steps without a browser, signed by the chain's account.
    void ConnectBySigning(const TempCredentials& who, const std::string& uid, const std::string& account) {
        // The session from connectStart ties the later steps to the player, as those are sent
        // without player credentials. The challenge message must be signed and returned exactly as
        // received. An ASSERT here leaves only this helper, so a failed connection shows up again
        // in the caller's own checks.
        auto started = Call(who, uid, R"("requestType":"connectStart")");
        const std::string session(started.at("session").as_string());
        Reply c = client_->Get("/connect-wallet/challenge?session=" + session + "&address=" + account);
        ASSERT_EQ(c.status, 200) << c.body;
        const std::string message(parse(c.body).at("message").as_string());
        boost::json::object body{{"session", session},
                                 {"address", account},
                                 {"message", message},
                                 {"signature", TheChain().Sign(account, message)}};
        Reply done = client_->PostApi(std::nullopt, "/connect-wallet/complete", boost::json::serialize(body));
        ASSERT_EQ(done.status, 200) << done.body;
    }
    // A missing key or a value that is not a string throws, which fails the test.
    static std::string Text(const boost::json::object& o, const char* key) {
        return std::string(o.at(key).as_string());
    }

    // Set before SetUp to point the server at a port where no node listens.
    bool nodeDown_ = false;
};

TEST_F(NftOnChain, ABrowserWalletConnectsItsNftPaysTheBonusUntilTheTokenLeaves) {
    Chain& chain = TheChain();
    const std::string owner = chain.Account(1);
    ASSERT_TRUE(chain.Mint(owner, 7));
    TempCredentials who = Player("p-chain");

    auto started = Call(who, "p-chain", R"("requestType":"connectStart")");
    const std::string session = Text(started, "session");
    std::string log;
    // The wait ends on any status but "pending", so true may also mean a refusal. That is why the
    // status itself is asserted afterwards.
    const bool connected = chaintest::ConnectInBrowser(
        Text(started, "url"), 1, [&] { return Status(who, "p-chain", session) != "pending"; }, std::chrono::seconds(60),
        -1, &log);
    ASSERT_TRUE(connected) << log;
    auto status = Call(who, "p-chain", R"("requestType":"connectStatus","session":")" + session + "\"");
    ASSERT_EQ(Text(status, "status"), "connected") << boost::json::serialize(status) << log;
    EXPECT_EQ(Text(status, "walletAddress"), owner);

    auto nft = Nft(who, "p-chain", owner);
    EXPECT_TRUE(nft.at("validNFTConnected").as_bool()) << boost::json::serialize(nft);
    // Exact comparison is fine, as 1.5 has an exact binary form.
    EXPECT_EQ(nft.at("earningsMultiplier").as_double(), 1.5);
    EXPECT_EQ(Text(nft, "nftImage"), "https://nft.example/images/7.png");
    ASSERT_EQ(nft.at("validNFTs").as_array().size(), 1u);
    // An id is the collection's name, '#' and the decimal token number.
    EXPECT_EQ(Text(nft.at("validNFTs").as_array()[0].as_object(), "id"), "brightpip#7");

    // Paid wins credit the base and the bonus to the ledger.
    const std::string add = R"("requestType":"add","amountToAdd":10,"walletAddress":")" + owner + "\"";
    // 10 x 1.5 = 15 after the first win and 30 after the second. No partner is set for this
    // collection, so the user's share of a cash-out is the whole 30.
    EXPECT_EQ(Call(who, "p-chain", add).at("currentWalletAmount").as_int64(), 15);
    auto second = Call(who, "p-chain", add);
    EXPECT_EQ(second.at("currentWalletAmount").as_int64(), 30);
    EXPECT_EQ(second.at("nft").at("currentTotalAmount").as_double(), 30);
    EXPECT_EQ(second.at("nft").at("cashoutBreakdown").at("withdrawAmounts").at("user").as_int64(), 30);
    // Without naming the bound address the same player earns nothing.
    Call(who, "p-chain", R"("requestType":"add","amountToAdd":10)", 403);

    // The token moves away: believed until the cache runs out, then the bonus is gone.
    ASSERT_TRUE(chain.Transfer(owner, chain.Account(2), 7));
    EXPECT_TRUE(Nft(who, "p-chain", owner).at("validNFTConnected").as_bool());
    // Moves past the life of the cached answer without waiting, so the next request has to ask the
    // chain again.
    clock_->Advance(std::chrono::seconds(31));
    auto gone = Nft(who, "p-chain", owner);
    EXPECT_FALSE(gone.at("validNFTConnected").as_bool());
    EXPECT_EQ(Text(gone, "nftStatus"), "none");
    // Without a token the multiplier is 0, not 1: the base amount is not earned either.
    EXPECT_EQ(gone.at("earningsMultiplier").as_double(), 0);
    auto refused = Call(who, "p-chain", add, 403);
    // Losing the token stops further wins but takes back nothing already earned, so the balance
    // stays 30.
    EXPECT_EQ(refused.at("currentWalletAmount").as_int64(), 30);
}

TEST_F(NftOnChain, AWalletSigningWithAnotherKeyIsRefusedInTheBrowser) {
    TempCredentials who = Player("p-liar");
    auto started = Call(who, "p-liar", R"("requestType":"connectStart")");
    const std::string session = Text(started, "session");
    std::string log;
    // The page is offered account 3 while the signature is made with the key of account 4. The
    // call still returns true, since "refused" is no longer "pending".
    ASSERT_TRUE(chaintest::ConnectInBrowser(
        Text(started, "url"), 3, [&] { return Status(who, "p-liar", session) != "pending"; }, std::chrono::seconds(60),
        4, &log))
        << log;
    auto status = Call(who, "p-liar", R"("requestType":"connectStatus","session":")" + session + "\"");
    EXPECT_EQ(Text(status, "status"), "refused");
    EXPECT_NE(Text(status, "message").find("another key"), std::string::npos) << Text(status, "message");
    // A refused signature binds nothing: the state is "disconnected", whereas a bound address
    // without tokens reads "none".
    EXPECT_EQ(Text(Nft(who, "p-liar", TheChain().Account(3)), "nftStatus"), "disconnected");
}

// One address goes through the states in turn: bound with no token, bound with two tokens and no
// choice, and verified once a token is named.
TEST_F(NftOnChain, AnAddressOwningNothingIsConnectedButNotVerifiedAndTwoNftsAskForAChoice) {
    Chain& chain = TheChain();
    const std::string account = chain.Account(6);
    TempCredentials who = Player("p-empty");
    ConnectBySigning(who, "p-empty", account);
    auto none = Nft(who, "p-empty", account);
    EXPECT_EQ(Text(none, "nftStatus"), "none");
    EXPECT_EQ(Text(none, "walletID"), account);
    EXPECT_FALSE(none.at("validNFTConnected").as_bool());
    // The address is bound to this player, so the refusal comes from the missing NFT and not from
    // the connection.
    auto refused = Call(who, "p-empty", R"("requestType":"add","walletAddress":")" + account + "\"", 403);
    EXPECT_NE(Text(refused, "message").find("verified NFT"), std::string::npos);

    ASSERT_TRUE(chain.Mint(account, 61));
    ASSERT_TRUE(chain.Mint(account, 62));
    // The empty answer was cached by the requests above, so the new tokens are only seen once it
    // has run out.
    clock_->Advance(std::chrono::seconds(31));
    auto choose = Nft(who, "p-empty", account);
    EXPECT_EQ(Text(choose, "nftStatus"), "choose");
    EXPECT_EQ(choose.at("validNFTs").as_array().size(), 2u);
    auto chosen = Nft(who, "p-empty", account, "brightpip#62");
    EXPECT_TRUE(chosen.at("validNFTConnected").as_bool());
    EXPECT_EQ(Text(chosen, "nftImage"), "https://nft.example/images/62.png");
    // A token the account does not own is not accepted, and the choice of 62 made just before does
    // not stand in for it.
    EXPECT_EQ(Text(Nft(who, "p-empty", account, "brightpip#63"), "nftStatus"), "choose");
}

// A collection that does not list tokens by owner: only a token the player names counts.
class NftNotEnumerable : public NftOnChain {
protected:
    void Tune(ServerOptions& options) override {
        NftOnChain::Tune(options);
        // The capture copies the base's function before the assignment replaces it. It must be
        // called first, because it fills in the collection that is then changed.
        options.adjustSettings = [inner = options.adjustSettings](ServerSettings& s) {
            inner(s);
            s.wallet.nft.collections[0].enumerable = false;
            // Differs from the base fixture's 1.5, so the test can tell that this setting is the
            // one applied.
            s.wallet.nft.collections[0].multiplier = 2;
        };
    }
};

TEST_F(NftNotEnumerable, ANamedTokenIsCheckedWithOwnerOf) {
    Chain& chain = TheChain();
    const std::string account = chain.Account(7);
    ASSERT_TRUE(chain.Mint(account, 71));
    TempCredentials who = Player("p-named");
    ConnectBySigning(who, "p-named", account);
    // The account owns 71, but the server cannot list it and nobody named it, so the state is
    // "none".
    EXPECT_EQ(Text(Nft(who, "p-named", account), "nftStatus"), "none");
    auto named = Nft(who, "p-named", account, "brightpip#71");
    EXPECT_TRUE(named.at("validNFTConnected").as_bool()) << boost::json::serialize(named);
    EXPECT_EQ(named.at("earningsMultiplier").as_double(), 2);
    // In turn: a token the account does not own, an id that is no number, an unknown collection,
    // and 71 written with leading zeros. The last shows that only the plain decimal form is
    // accepted.
    for (const char* other : {"brightpip#72", "brightpip#x", "other#71", "brightpip#0071"})
        EXPECT_FALSE(Nft(who, "p-named", account, other).at("validNFTConnected").as_bool()) << other;
}

// "Framework-Nefta" lists what the caller's bound address owns, whatever address a payload names.
TEST_F(NftOnChain, NeftaListsTheCallersOwnAssetsNeverThoseOfANamedAddress) {
    Chain& chain = TheChain();
    const std::string owner = chain.Account(4);
    ASSERT_TRUE(chain.Mint(owner, 41));
    TempCredentials who = Player("p-nefta");
    TempCredentials other = Player("p-nefta-other");
    EXPECT_TRUE(Nefta(who, "p-nefta", owner).at("assets").as_array().empty());  // not connected yet
    ConnectBySigning(who, "p-nefta", owner);
    // No address is named here, yet the token is listed: the binding made above decides.
    auto mine = Nefta(who, "p-nefta", "");
    EXPECT_EQ(mine.at("balance").as_int64(), 1);
    ASSERT_EQ(mine.at("assets").as_array().size(), 1u);
    const auto& asset = mine.at("assets").as_array()[0].as_object();
    EXPECT_EQ(Text(asset, "asset_name"), "brightpip#41");
    EXPECT_EQ(Text(asset, "asset_id"), "41");
    EXPECT_EQ(Text(asset, "asset_type"), "ERC-721");
    EXPECT_EQ(Text(asset, "image"), "https://nft.example/images/41.png");
    EXPECT_EQ(Text(asset.at("traits").as_object(), "multiplier"), "1.5");
    // The other player names an address that does own a token, but has not bound it and so gets an
    // empty list.
    EXPECT_TRUE(Nefta(other, "p-nefta-other", owner).at("assets").as_array().empty());
}

// The collection belongs to a guild that takes 30% of its members' cash-outs.
class NftGuild : public NftOnChain {
protected:
    void Tune(ServerOptions& options) override {
        NftOnChain::Tune(options);
        options.adjustSettings = [inner = options.adjustSettings](ServerSettings& s) {
            inner(s);
            // The collection refers to its partner by id, so this must equal the id of the entry
            // pushed below.
            s.wallet.nft.collections[0].partnerID = "guild";
            s.wallet.nft.partners.push_back({"guild", "The Guild", 0.3});
            // Low enough for the test's withdrawal of 45.
            s.wallet.withdrawMinSats = 10;
        };
    }
    // Reads the guild's account straight from storage, not through a request. A failed read gives
    // -1, which cannot be mistaken for a balance the test expects.
    std::int64_t PartnerBalance() {
        auto storage = OpenStorage();
        EXPECT_TRUE(storage) << storage.error();
        auto b = (*storage)->AccountBalance(accounts::Partner("guild"));
        return b ? *b : -1;
    }
};

TEST_F(NftGuild, AMemberCashesOutTheUserShareAndTheGuildGetsItsShare) {
    Chain& chain = TheChain();
    const std::string account = chain.Account(5);
    ASSERT_TRUE(chain.Mint(account, 51));
    TempCredentials who = Player("p-guild");
    ConnectBySigning(who, "p-guild", account);
    const std::string named = R"(,"walletAddress":")" + account + "\"";
    // Three wins of 10 x 1.5 put 45 on the ledger.
    for (int i = 0; i < 3; ++i) Call(who, "p-guild", R"("requestType":"add","amountToAdd":10)" + named);

    auto before = Call(who, "p-guild", R"("requestType":"get")" + named).at("nft").as_object();
    EXPECT_EQ(Text(before, "partnerID"), "guild");
    EXPECT_EQ(Text(before, "partnerName"), "The Guild");
    const auto& amounts = before.at("cashoutBreakdown").at("withdrawAmounts").as_object();
    // 45 x 0.3 = 13.5 is rounded down to 13 and the user gets the remaining 32, so the two shares
    // always add up to the balance.
    EXPECT_EQ(amounts.at("partner").as_int64(), 13);  // floor(45 x 0.3)
    EXPECT_EQ(amounts.at("user").as_int64(), 32);
    EXPECT_EQ(amounts.at("split").at("partner").as_double(), 0.3);

    // Asking for the whole balance pays the user share; the guild's share moves to its account.
    auto paid = Call(who, "p-guild", R"("requestType":"withdraw","amount":45,"gamertag":"player.one")" + named);
    EXPECT_EQ(paid.at("withdrawalAmount").as_int64(), 32) << boost::json::serialize(paid);
    // 32 paid out and 13 moved to the guild use up all 45.
    EXPECT_EQ(paid.at("currentWalletAmount").as_int64(), 0);
    EXPECT_EQ(PartnerBalance(), 13);
}

class NftNodeDown : public NftOnChain {
protected:
    // The constructor runs before SetUp, so the flag is in place when the settings are adjusted.
    NftNodeDown() { nodeDown_ = true; }
};

TEST_F(NftNodeDown, TheReplySaysNotVerifiedAndNothingBreaks) {
    Chain& chain = TheChain();
    const std::string account = chain.Account(1);
    TempCredentials who = Player("p-down");
    // Connecting only proves that the player holds the key, which works without the node.
    ConnectBySigning(who, "p-down", account);
    // Asked twice: a failed look-up must neither drop the bound address nor change the answer.
    for (int i = 0; i < 2; ++i) {
        auto nft = Nft(who, "p-down", account);
        EXPECT_FALSE(nft.at("validNFTConnected").as_bool());
        EXPECT_EQ(Text(nft, "nftStatus"), "unavailable");
        EXPECT_EQ(Text(nft, "walletID"), account);
    }
    // Ownership that cannot be checked counts as not verified, so no win is paid.
    Call(who, "p-down", R"("requestType":"add","walletAddress":")" + account + "\"", 403);
}

}  // namespace
}  // namespace server::testing
