// The table asks the world's audio for its sounds at the right moments. The
// headless app keeps the silent audio, which the driver's "sounds" command
// reads back.
#include <gtest/gtest.h>

#include <set>

#include "TableFixture.hpp"
#include "engine/audio/Audio.hpp"
#include "engine/core/World.hpp"
#include "game/TableSounds.hpp"

namespace game {
namespace {

using testing::TableFixture;
using Pos = TableFixture::Setup;

using testing::H;
using testing::Move;
using testing::S;

// Reading the sounds also empties the list. Tests therefore call this once before the action and
// drop the result, so the next call returns just what that action asked for.
std::vector<std::string> Played(TableFixture& f)
{
    std::vector<std::string> out;
    const auto reply = f.Ok(R"({"do":"sounds"})");
    for (const auto& v : reply.at("played").as_array()) out.emplace_back(v.as_string());
    return out;
}

TEST(TableSounds, EachEventAsksForItsSound)
{
    struct Case {
        const char* name;
        Pos setup;
        std::string command;
        std::vector<std::string> expected;
    };
    // A seven goes on an eight of the other colour but not on a nine, so nearly the same setup
    // gives a drop in one case and an illegal drop in the other.
    const Case cases[] = {
        {"a legal drop", Pos().Put(4, S(8)).Put(5, H(7)), Move(H(7), 4), {sounds::kDrop}},
        {"a drop that uncovers a card",
         Pos().Put(4, S(8)).Put(5, S(3), false).Put(5, H(7)),
         Move(H(7), 4),
         {sounds::kFlip, sounds::kDrop}},
        {"a drop no pile takes", Pos().Put(4, S(9)).Put(5, H(7)), Move(H(7), 4), {sounds::kIllegalDrop}},
        {"a tap on the stock", Pos().Put(4, S(9)), R"({"do":"stock"})", {sounds::kStock}},
    };
    TableFixture f;
    for (const auto& c : cases) {
        f.Load(c.setup);
        f.Settle();
        Played(f);
        f.Ok(c.command);
        f.Settle();
        // Order and number matter as well as presence: the drop that uncovers a card must ask for
        // the flip first and the drop second, and for nothing else.
        EXPECT_EQ(Played(f), c.expected) << c.name;
    }
}

TEST(TableSounds, ADealAndAWin)
{
    TableFixture f;
    f.Settle();
    Played(f);
    f.Deal(TableFixture::Identity());
    // The whole deal asks for exactly one sound, not one for each card.
    EXPECT_EQ(Played(f), std::vector<std::string>{sounds::kDeal});

    // The last king up wins the deal.
    Pos last;
    for (int suit = 0; suit < 4; ++suit)
        for (int rank = 1; rank <= 13; ++rank)
            if (!(suit == 3 && rank == 13)) last.Put(suit, suit * 13 + rank - 1);
    // 3 * 13 + 12 = 51 is the thirteenth card of suit 3, the one missing from foundation 3.
    last.Put(4, 3 * 13 + 12);
    f.Load(last);
    f.Settle();
    Played(f);
    f.Ok(Move(3 * 13 + 12, 3));
    f.Settle();
    const auto played = Played(f);
    // Looks only for the win sound among those played, since the winning move may ask for others
    // too.
    EXPECT_NE(std::find(played.begin(), played.end(), sounds::kWin), played.end());
}

TEST(TableSounds, MutedAudioPlaysNothing)
{
    TableFixture f;
    f.Load(Pos().Put(4, S(8)).Put(5, H(7)));
    f.Settle();
    // Drained before muting, so that sounds of the setup cannot turn up in the list that has to be
    // empty.
    Played(f);
    f.app().world().audio().SetMuted(true);
    f.Ok(Move(H(7), 4));
    f.Settle();
    auto r = f.Ok(R"({"do":"sounds"})");
    EXPECT_TRUE(r["played"].as_array().empty());
    EXPECT_TRUE(r["muted"].as_bool());
}

// A paid card on a foundation rings the coins.
class Online final : public GameResults {
public:
    bool isOnline() const override { return true; }
    void SubmitCore(const CoreSubmit&, std::function<void(const std::string&)>) override {}
    void showLoading() override {}
    void hideLoading() override {}
};
class PayingWallet final : public WalletHooks {
public:
    bool nftBonusVerified() const override { return true; }
    float nftMultiplier() const override { return 0; }
    // Grants 5 inside the call, with no waiting, so the payment falls within the move and its
    // sound is in the list once the table has settled.
    void TryAddNextWinToWallet(std::function<void(int)> granted) override { granted(5); }
    void spawnSats(int, float, float) override {}
    void spawnSatsNFT(int) override {}
    void addToWalletValue(int) override {}
    void getWallet() override {}
};

TEST(TableSounds, APaidFoundationCardRingsTheCoins)
{
    TableFixture::Options o;
    o.services.results = std::make_shared<Online>();
    o.services.wallet = std::make_shared<PayingWallet>();
    TableFixture f(std::move(o));
    f.Load(Pos().Put(4, S(1)));
    f.Settle();
    Played(f);
    f.Ok(Move(S(1), 0));
    f.Settle();
    const auto played = Played(f);
    EXPECT_NE(std::find(played.begin(), played.end(), sounds::kCoins), played.end());
}

TEST(TableSounds, EveryEffectIsRenderedAndAudible)
{
    std::set<std::string> names;
    for (const auto& [name, pcm] : sounds::RenderTableSounds()) {
        names.insert(name);
        EXPECT_GT(pcm.seconds(), 0.02) << name;
        EXPECT_LT(pcm.seconds(), 1.5) << name;
        int peak = 0;
        // Negative swings count by their size: a sample of -4000 gives a peak of 4000 and passes
        // the limit below.
        for (auto s : pcm.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
        EXPECT_GT(peak, 3000) << name;
    }
    // Comparing whole sets catches a missing effect as well as an extra one, so a new table sound
    // has to be added here too.
    const std::set<std::string> expected{sounds::kDeal,  sounds::kFlip, sounds::kDrop, sounds::kIllegalDrop,
                                         sounds::kStock, sounds::kWin,  sounds::kCoins};
    EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace game
