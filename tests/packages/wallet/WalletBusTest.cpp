// The wallet bus and its records: the local balance holder, replies read
// with safe defaults, requests as they go on the wire.

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <limits>
#include <utility>
#include <vector>

#include "base/json/Records.hpp"
#include "packages/wallet/WalletEvent.hpp"
#include "packages/wallet/WalletRecords.hpp"
#include "tests/common/fixtures/FrameworkHarness.hpp"

namespace Ostrel::Wallet {
namespace {

// The subscription is built before seenDuringRaise, so nothing may raise the event until
// construction is complete. At the end the destructor body runs before the members die, so
// disconnecting there keeps a late raise from reaching a vector that is already gone.
class WalletBusTest : public ::testing::Test {
protected:
    fixtures::FrameworkHarness h{fixtures::WithoutServer()};
    std::vector<std::pair<int, int>> changes;
    engine::Connection listening = Event::OnWalletValueChanged.Subscribe([this](int from, int to) {
        // Raised before the value is stored: the holder still reads the old one.
        changes.emplace_back(from, to);
        // -1 marks a raise that came while no holder had put itself behind GetWalletAmount, which
        // keeps it apart from a real balance of 0.
        seenDuringRaise.push_back(Event::GetWalletAmount ? Event::GetWalletAmount() : -1);
    });
    std::vector<int> seenDuringRaise;

    ~WalletBusTest() override {
        listening.Disconnect();
        Event::Reset();
    }
};

TEST_F(WalletBusTest, TheBalanceHolderRaisesOnlyRealChangesAndBeforeStoring) {
    // Starting at 0 counts as no change, so nothing is raised, yet the holder must already answer
    // for the balance.
    Wallet zero(0);
    EXPECT_TRUE(changes.empty());
    ASSERT_TRUE(Event::GetWalletAmount);
    EXPECT_EQ(Event::GetWalletAmount(), 0);

    // Construction itself goes through the change check: a fresh holder starts from 0, so 250 is
    // raised as the pair (0, 250).
    Wallet wallet(250);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], std::make_pair(0, 250));
    EXPECT_EQ(Event::GetWalletAmount(), 250);  // the newest holder answers

    // Both setters compare with the stored amount first, so writing 250 over 250 leaves the count
    // of raises at one.
    wallet.UpdateWalletAmount(250);
    wallet.SetWalletAmount(250);
    EXPECT_EQ(changes.size(), 1u);

    // The listener gets (250, 300) while GetWalletAmount still says 250. A listener that needs the
    // new balance must take it from the second argument, not ask the holder.
    wallet.UpdateWalletAmount(300);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1], std::make_pair(250, 300));
    EXPECT_EQ(seenDuringRaise.back(), 250);
    EXPECT_EQ(wallet.WalletAmount(), 300);
}

TEST_F(WalletBusTest, AHandleThatGoesAwayIsNeverCalledAgain) {
    int heard = 0;
    {
        // The handle owns the subscription: leaving this scope ends it, so of the two raises only
        // the first is counted.
        engine::Connection c = Event::Transition::GoToInfo.Subscribe([&] { ++heard; });
        Event::Transition::GoToInfo.Raise();
    }
    Event::Transition::GoToInfo.Raise();
    EXPECT_EQ(heard, 1);
    // Nobody listening, nothing assigned: raising is always safe.
    Event::OnLobbyReady.Raise();
    Event::RequestBalanceFromServer();
}

TEST_F(WalletBusTest, RepliesReadMissingAndOddPartsAsSafeValues) {
    struct Case {
        const char* name;
        const char* json;
        int withdrawMin;
        bool hasNft, hasWinConfig, zebedee;
        float shown, multiplier;
        std::int64_t nextWinMs;  // as NextWinTime reads it
        int userShare;
    };
    // Each row changes a few fields of the reply and lists what the rest must fall back to. Rows
    // without "active" must parse as well, so that field is not required.
    const Case cases[] = {
        {"bare", R"({"active":true,"currentWalletAmount":40})", -1, false, false, true, 40, 0, 0, 0},
        {"no zbd", R"({"active":true,"currentWalletAmount":7,"zebedeeSupported":false,"withdrawMin":500})", 500, false,
         false, false, 7, 0, 0, 0},
        {"nft without breakdown",
         R"({"currentWalletAmount":10,"nft":{"validNFTConnected":true,"currentTotalAmount":12.5,"earningsMultiplier":-3}})",
         -1, true, false, true, 12.5f, 0, 0, 0},
        {"null breakdown, real multiplier",
         R"({"currentWalletAmount":10,"nft":{"validNFTConnected":false,"cashoutBreakdown":null,"earningsMultiplier":1.5}})",
         -1, true, false, true, 10, 1.5f, 0, 0},
        {"breakdown", R"({"currentWalletAmount":10,"nft":{"validNFTConnected":true,"currentTotalAmount":30,
            "cashoutBreakdown":{"withdrawAmounts":{"user":21,"partner":9}}}})",
         -1, true, false, true, 30, 0, 0, 21},
        {"next win far past the calendar",
         R"({"currentWalletAmount":1,"winConfig":{"nextWinTime":9223372036854775807}})", -1, false, true, true, 1, 0, 0,
         0},
        {"next win before the epoch", R"({"currentWalletAmount":1,"winConfig":{"nextWinTime":-5}})", -1, false, true,
         true, 1, 0, 0, 0},
        {"next win in range", R"({"currentWalletAmount":1,"winConfig":{"nextWinTime":1767225600000,"amountPerWin":3}})",
         -1, false, true, true, 1, 0, 1767225600000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = engine::json::Parse<NFTWalletResponse>(c.json);
        // A failed parse ends the whole test, not just this row, because the reply is dereferenced
        // right after.
        ASSERT_TRUE(reply) << reply.error();
        const auto& r = *reply;
        // A missing minimum reads as -1, so it can't be mistaken for a minimum of 0.
        EXPECT_EQ(r.withdrawMin, c.withdrawMin);
        EXPECT_EQ(r.nft.has_value(), c.hasNft);
        EXPECT_EQ(r.winConfig.has_value(), c.hasWinConfig);
        // Support counts as present unless the reply says false outright; only the "no zbd" row
        // does.
        EXPECT_EQ(r.zebedeeSupported, c.zebedee);
        // A connected NFT puts its own total in place of the wallet amount: 12.5 is shown instead
        // of 10. With validNFTConnected false the record is still there, but the wallet's 10 is
        // shown.
        EXPECT_FLOAT_EQ(ShownBalance(r, r.nft), c.shown);
        if (r.nft) {
            // A missing multiplier and a negative one such as -3 both read as 0, while 1.5 passes
            // unchanged.
            EXPECT_FLOAT_EQ(r.nft->SafeMultiplier(), c.multiplier);
            // An absent or null breakdown still leaves a readable record whose user share is 0.
            EXPECT_EQ(r.nft->cashoutBreakdown.withdrawAmounts.user, c.userShare);
        }
        // Rows without a winConfig use a default one, so they also check that an unset time reads
        // as 0.
        const WinConfig config = r.winConfig.value_or(WinConfig{});
        // Times outside the usable range, -5 and the largest 64-bit value, become 0 instead of
        // wrapping; 1767225600000 comes back exactly.
        EXPECT_EQ(config.NextWinTime().ToUnixMilliseconds(), c.nextWinMs);
    }
}

TEST_F(WalletBusTest, RequestsCarryTheirKindAndADeviceRecordReadAtConstruction) {
    float battery = 0.25f;
    // The payload constructors call this source. It holds battery by reference, so each payload
    // records the level of the moment it was built.
    BaseWalletPayload::deviceSource = [&] {
        DeviceRecord d;
        d.batteryLevel = battery;
        d.deviceModel = "Test Phone";
        return d;
    };
    WithdrawWalletPayload first;
    first.amount = 120;
    first.gamertag = "player@ln.example";
    battery = 0.75f;
    GetWalletPayload second;
    // Clearing the source before anything is written shows that writing doesn't call it again. It
    // also drops the lambda before the local it refers to goes out of scope.
    BaseWalletPayload::deviceSource = nullptr;

    auto a = boost::json::parse(engine::json::Write(first)).as_object();
    auto b = boost::json::parse(engine::json::Write(second)).as_object();
    // Indexing a mutable Boost.JSON object adds a null for a missing key, so an absent field shows
    // up as a failed comparison.
    EXPECT_EQ(a["requestType"], "withdraw");
    EXPECT_EQ(a["amount"], 120);
    EXPECT_EQ(a["gamertag"], "player@ln.example");
    EXPECT_EQ(b["requestType"], "get");
    ASSERT_TRUE(a["deviceInfo"].is_string());  // JSON inside a text field
    auto deviceA = boost::json::parse(a["deviceInfo"].as_string()).as_object();
    auto deviceB = boost::json::parse(b["deviceInfo"].as_string()).as_object();
    EXPECT_DOUBLE_EQ(deviceA["batteryLevel"].to_number<double>(), 0.25);
    EXPECT_DOUBLE_EQ(deviceB["batteryLevel"].to_number<double>(), 0.75);
    EXPECT_EQ(deviceA["deviceModel"], "Test Phone");
    const char* keys[] = {"batteryStatus",    "batteryLevel",           "deviceModel",        "deviceName",
                          "deviceType",       "deviceUniqueIdentifier", "graphicsDeviceName", "graphicsMemorySize",
                          "systemMemorySize", "operatingSystem",        "processorCount",     "processorType"};
    // The size is asserted first so that the loop below can't index past the end of keys.
    ASSERT_EQ(deviceA.size(), std::size(keys));
    std::size_t i = 0;
    // Boost.JSON objects keep the order in which keys were inserted, so this pins the order of the
    // fields on the wire as well as their names.
    for (const auto& entry : deviceA) EXPECT_EQ(entry.key(), keys[i++]);
    // The identity of the account fills the record's device id when the platform gives none.
    EXPECT_FALSE(deviceA["deviceUniqueIdentifier"].as_string().empty());
}

}  // namespace
}  // namespace Ostrel::Wallet
