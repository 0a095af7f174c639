/*
 * Tests the statistics, secret storage, rate limiter, country lookup, worker pool and text helpers
 * directly, each in a plain TEST without a running server. Time is passed in as a number wherever
 * the part allows it, so the limiter and statistics tests need no sleeping; the pool test does
 * work with real threads and real waits. The tests share no state.
 */
#include "server/GeoLocator.hpp"
#include "server/RateLimiter.hpp"
#include "server/SecretBox.hpp"
#include "server/WorkerPool.hpp"
#include "server/functions/Statistics.hpp"
#include "server/functions/Text.hpp"
#include "tests/server/ServerFixture.hpp"

#include <sys/stat.h>

namespace server::testing {
namespace {

TEST(Statistics, BestTimesStayFastestFirstAndCapped) {
    PlayerStats s;
    // Twelve wins go in unsorted with 300 twice. Equal times are both kept, so the ten survivors
    // run from 50 to 800, and 900 and 1000 drop off.
    for (int seconds : {500, 300, 300, 700, 100, 900, 200, 800, 400, 600, 50, 1000})
        s = stats::ApplyGame(s, GameResult{true, 10, seconds, 0}, "d" + std::to_string(seconds));
    ASSERT_EQ(s.bestTimes.size(), stats::kBestTimesKept);
    std::vector<std::int64_t> kept;
    for (const auto& e : s.bestTimes) kept.push_back(e.seconds);
    EXPECT_EQ(kept, (std::vector<std::int64_t>{50, 100, 200, 300, 300, 400, 500, 600, 700, 800}));
    EXPECT_EQ(s.played, 12);
    EXPECT_EQ(s.bestStreak, 12);
}

TEST(Statistics, LossesBreakTheStreakButKeepTheBest) {
    PlayerStats s;
    // The streak goes 1, 2, 3, 0, 1. Four wins of 60 seconds make the 240 expected below; counting
    // the loss would give 300.
    for (bool won : {true, true, true, false, true}) s = stats::ApplyGame(s, GameResult{won, 10, 60, 0}, "d");
    EXPECT_EQ(s.currentStreak, 1);
    EXPECT_EQ(s.bestStreak, 3);
    EXPECT_EQ(s.won, 4);
    EXPECT_EQ(s.winSecondsTotal, 240);  // lost games do not count towards the averages
}

TEST(Statistics, DatesAreUtc) {
    // The argument is in milliseconds. At 12:36 UTC a zone twelve hours ahead already shows 31
    // August, so local time could change even the date.
    EXPECT_EQ(stats::DateText(1440938160000), "2015-08-30");
    EXPECT_EQ(stats::TimestampText(1440938160000), "2015-08-30T12:36:00Z");
}

TEST(SecretBox, OpensOnlyWhatItSealedForTheSameRecord) {
    auto dir = FreshFolder("box");
    auto box = SecretBox::OpenOrCreate(dir / "k");
    ASSERT_TRUE(box) << box.error();
    // The second argument ties the sealed text to its record, and Open must be given the same one.
    const std::string sealed = box->Seal("the secret", "ASIAKEY1");
    EXPECT_EQ(sealed.find("the secret"), std::string::npos);
    EXPECT_EQ(*box->Open(sealed, "ASIAKEY1"), "the secret");
    EXPECT_FALSE(box->Open(sealed, "ASIAKEY2"));  // moved to another key's row
    std::string flipped = sealed;
    // One changed bit has to make Open fail, not return altered text.
    flipped[14] ^= 1;
    EXPECT_FALSE(box->Open(flipped, "ASIAKEY1"));
    EXPECT_FALSE(box->Open("short", "ASIAKEY1"));

    // The same key comes back from the file; the file is private.
    auto reopened = SecretBox::OpenOrCreate(dir / "k");
    ASSERT_TRUE(reopened);
    EXPECT_EQ(*reopened->Open(sealed, "ASIAKEY1"), "the secret");
    struct stat info {};
    ASSERT_EQ(::stat((dir / "k").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ::chmod((dir / "k").c_str(), 0644);
    // A key file that others may read is refused, although it still holds the right key.
    EXPECT_FALSE(SecretBox::OpenOrCreate(dir / "k"));
    std::filesystem::remove_all(dir);
}

TEST(RateLimiter, SpendsTheBurstThenRefillsWithTime) {
    // Two tokens a second with a burst of three: three calls pass at once, and the next token is
    // half a second away, reported as a whole second in retry.
    RateLimiter limiter(2.0, 3.0);
    std::int64_t t = 1'000'000;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.Allow("a", t)) << i;
    std::int64_t retry = 0;
    EXPECT_FALSE(limiter.Allow("a", t, &retry));
    EXPECT_EQ(retry, 1);
    EXPECT_TRUE(limiter.Allow("b", t));
    EXPECT_TRUE(limiter.Allow("a", t + 500));   // one token back after half a second
    EXPECT_FALSE(limiter.Allow("a", t + 500));
    EXPECT_FALSE(limiter.Allow("a", t - 10'000));  // a clock step back grants nothing
    // Keys idle long enough to be full again are forgotten.
    limiter.Allow("c", t + 120'000);
    // Both "a" and "b" need at most 1.5 seconds to refill (3 tokens at 2 a second), so after two
    // minutes only "c" is left.
    EXPECT_EQ(limiter.TrackedKeys(), 1u);
}

TEST(GeoLocator, LocalAddressesGetTheDefaultCountry) {
    GeoLocator geo("/usr/share/GeoIP/GeoIP.dat", "/usr/share/GeoIP/GeoIPv6.dat", "GB");
    for (const char* local : {"127.0.0.1", "10.1.2.3", "172.16.0.9", "172.31.255.255", "192.168.1.1", "169.254.3.3",
                              "100.64.0.1", "::1", "fd00::1", "fe80::1", "::ffff:192.168.0.2", "0.0.0.0", "junk"}) {
        EXPECT_TRUE(GeoLocator::IsLocalAddress(local)) << local;
        EXPECT_EQ(geo.CountryOf(local), "GB") << local;
    }
    for (const char* publicAddress : {"172.32.0.1", "8.8.8.8", "2001:4860:4860::8888", "::ffff:8.8.8.8"})
        EXPECT_FALSE(GeoLocator::IsLocalAddress(publicAddress)) << publicAddress;
    // The checks above hold without a database; the ones below need one.
    if (!geo.HasDatabase()) GTEST_SKIP() << "no GeoIP database installed";
    EXPECT_EQ(geo.CountryOf("8.8.8.8"), "US");
    EXPECT_EQ(geo.CountryOf("::ffff:8.8.8.8"), "US");
    EXPECT_EQ(geo.CountryOf("81.2.69.160"), "GB");
}

// A connection occupies a worker while it is kept alive: busy workers must
// not keep later connections waiting while the pool may still grow.
TEST(WorkerPool, GrowsWhileEveryWorkerIsBusyAndShrinksWhenIdle) {
    constexpr int kJobs = 40;
    WorkerPool pool(2, 64, std::chrono::milliseconds(50));
    std::mutex m;
    std::condition_variable cv;
    int started = 0;
    bool release = false;
    for (int i = 0; i < kJobs; ++i)
        pool.enqueue([&] {
            std::unique_lock lock(m);
            ++started;
            cv.notify_all();
            // Waiting gives up the mutex, so the other jobs can count themselves while this one
            // keeps its worker busy.
            cv.wait(lock, [&] { return release; });
        });
    {
        std::unique_lock lock(m);
        // Every job runs at once; a fixed pool of 2 would leave 38 waiting for ever.
        EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return started == kJobs; })) << started;
        // Reached even when the wait above timed out, because EXPECT does not leave the test.
        // Without it the started jobs would block for ever.
        release = true;
        cv.notify_all();
    }
    while (pool.Threads() > 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(pool.Threads(), 2u);
    std::atomic<int> ran{0};
    for (int i = 0; i < 10; ++i) pool.enqueue([&] { ran++; });
    // Must finish before the test ends: the jobs use locals declared after the pool, which are
    // destroyed before it.
    pool.shutdown();  // queued jobs still run
    EXPECT_EQ(ran.load(), 10);
}

TEST(Text, CountsCodePointsAndRejectsBrokenUtf8) {
    EXPECT_EQ(text::Utf8Length("abc"), 3u);
    EXPECT_EQ(text::Utf8Length("Zo\xc3\xab"), 3u);
    EXPECT_EQ(text::Utf8Length("\xf0\x9f\x83\x8f"), 1u);
    // Each entry breaks a different rule, such as a sequence cut short, an overlong form, a
    // surrogate or a value above U+10FFFF. The result is then empty, not a count of the valid
    // part.
    for (const char* bad : {"\xc3", "\xc3\x28", "\xe2\x82", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff"})
        EXPECT_FALSE(text::Utf8Length(bad)) << bad;
    EXPECT_TRUE(text::HasControlCharacters("a\nb"));
    EXPECT_FALSE(text::HasControlCharacters("a b"));
}

}  // namespace
}  // namespace server::testing
