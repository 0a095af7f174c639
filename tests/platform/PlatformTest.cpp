/*
 * Checks the desktop platform layer: the device id kept in a preferences store, the choice of
 * links that may be opened, the form of a link in the log, sharing through the clipboard, and
 * reachability. The device tests use a fixture that gives each test its own temporary folder.
 * Opening the same subfolder twice reads the same store again, while another subfolder acts as a
 * separate installation. The other tests build what they need directly and leave no files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "base/prefs/PrefsStore.hpp"
#include "platform/Recording.hpp"

namespace {

using platform::DesktopDevice;

class DesktopDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep test processes that run side by side out
        // of each other's folders.
        dir_ = std::filesystem::temp_directory_path() /
               ("platform-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::unique_ptr<engine::prefs::PrefsStore> Open(const std::string& sub) {
        auto r = engine::prefs::PrefsStore::Open(dir_ / sub);
        EXPECT_TRUE(r.store) << r.error;
        return std::move(r.store);
    }
    std::filesystem::path dir_;
};

TEST_F(DesktopDeviceTest, IdIsMadeOnceAndSurvivesARestart) {
    std::string first;
    {
        auto store = Open("a");
        DesktopDevice device(*store, "1.0.0");
        first = device.UniqueId();
        EXPECT_EQ(device.UniqueId(), first);
    }
    // The shape of a random (version 4) UUID: the third group starts with 4, the fourth with 8, 9,
    // a or b.
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << first;
    auto reopened = Open("a");
    EXPECT_EQ(DesktopDevice(*reopened, "1.0.0").UniqueId(), first);
    EXPECT_EQ(reopened->GetString(DesktopDevice::kUniqueIdKey), first);

    auto other = Open("b");  // another installation
    EXPECT_NE(DesktopDevice(*other, "1.0.0").UniqueId(), first);
}

TEST_F(DesktopDeviceTest, ReportsFactsAndHasNoAdvertisingId) {
    auto store = Open("a");
    DesktopDevice device(*store, "2.0.1");
    EXPECT_EQ(device.Facts().appVersion, "2.0.1");
    EXPECT_FALSE(device.Facts().isAndroid);
    EXPECT_FALSE(device.Facts().model.empty());
    EXPECT_FALSE(device.Facts().os.empty());
    bool called = false;
    EXPECT_FALSE(device.RequestAdvertisingId([&](const std::string&) { called = true; }));
    EXPECT_FALSE(called);
}

TEST(UrlOpener, OnlyWebAndMailLinksAreOpenable) {
    struct Case {
        const char* url;
        bool openable;
    };
    // The scheme is matched in either case, but a good scheme is not enough: a link with no host
    // or with a line break in it is refused.
    const Case cases[] = {
        {"https://example.com/terms", true}, {"HTTP://example.com", true},  {"mailto:help@example.com", true},
        {"file:///etc/passwd", false},       {"javascript:alert(1)", false}, {"market://details?id=x", false},
        {"https://", false},                 {"example.com", false},         {"https://a.com/\nx", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::IsOpenableUrl(c.url), c.openable) << c.url;
}

TEST(UrlOpener, TheLogKeepsALinkWithoutItsQueryOrFragment) {
    EXPECT_EQ(platform::LoggableUrl("http://127.0.0.1:8080/connect-wallet?session=s3cr3t"),
              "http://127.0.0.1:8080/connect-wallet (query not logged)");
    EXPECT_EQ(platform::LoggableUrl("https://example.com/invite#code=AB12"),
              "https://example.com/invite (query not logged)");
    EXPECT_EQ(platform::LoggableUrl("https://example.com/terms"), "https://example.com/terms");
}

TEST(DesktopShareSheet, PutsTheTextOnTheClipboardAndReportsAFailure) {
    platform::RecordingClipboard clipboard;
    platform::DesktopShareSheet share(clipboard);
    // Share returns an optional error text, so an empty result means success.
    EXPECT_FALSE(share.Share({"I just completed another solitaire!", "Brightpip", "text/plain", true}));
    EXPECT_EQ(clipboard.text, "I just completed another solitaire!");

    clipboard.failWith = "no display";
    EXPECT_EQ(share.Share({"again", "Brightpip", "text/plain", true}), std::optional<std::string>("no display"));
}

TEST(DesktopReachability, ABackEndOnLoopbackNeedsNoNetwork) {
    platform::DesktopReachability reachability(true);
    EXPECT_TRUE(reachability.Reachable());
}

}  // namespace
