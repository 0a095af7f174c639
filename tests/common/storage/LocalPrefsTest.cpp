/*
 * Runs the static LocalPrefs calls against a real store in a temporary folder that belongs to one
 * test. SetUp installs the store and TearDown takes it out again, because the installed store is
 * shared by the whole process and would carry over into the next test. Tests write through
 * LocalPrefs and read back through it, or look at the raw stored integer when the default must not
 * hide what was written. Error cases are checked through the last lines of the log.
 */
#include "common/storage/LocalPrefs.hpp"
#include "common/storage/LocalPrefsKeys.hpp"
#include "common/storage/OstrelCommonPrefs.hpp"
#include "base/log/Log.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <unistd.h>

namespace fs = std::filesystem;
using Ostrel::DateTime;
using Ostrel::LocalPrefs;

namespace {

class LocalPrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::log::Options quiet;
        quiet.to_stderr = false;
        engine::log::Configure(quiet);
        // The process id and the test name keep parallel runs and neighbouring tests out of each
        // other's folders. Clearing the folder first removes what an earlier process with the same
        // id may have left.
        dir_ = fs::temp_directory_path() / ("brightpip-localprefs-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        // A true result means an error, so the assertion is that there is none.
        ASSERT_FALSE(LocalPrefs::InstallAt(dir_));
    }
    void TearDown() override {
        // The store is taken out before its folder is deleted, so that no later call goes to a
        // store whose files are gone.
        LocalPrefs::Install(nullptr);
        fs::remove_all(dir_);
    }

    // Asks the store itself, so an absent key comes back as an empty optional instead of as a
    // default.
    static std::optional<std::int32_t> StoredInt(const char* key) { return LocalPrefs::Store().GetInt(key); }

    fs::path dir_;
};

bool LogHas(std::string_view text) {
    for (const auto& line : engine::log::LastLines(100))
        if (line.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST_F(LocalPrefsTest, BooleansAreOneOrZeroAndTrueOnlyForExactlyOne) {
    // One starting state and what must follow from it. The toggled value is the opposite of the
    // value read, not of the stored number: a stored 2 reads false, so the toggle gives true and
    // stores 1.
    struct Case {
        const char* name;
        std::optional<std::int32_t> stored;
        bool defaultValue;
        bool read;
        bool toggled;
        std::int32_t stored_after_toggle;
    };
    for (const auto& c : {
             Case{"absent", std::nullopt, false, false, true, 1},
             Case{"absent, default true", std::nullopt, true, true, false, 0},
             Case{"one", 1, false, true, false, 0},
             Case{"zero, default true", 0, true, false, true, 1},
             Case{"two", 2, false, false, true, 1},
             Case{"minus one, default true", -1, true, false, true, 1},
         }) {
        SCOPED_TRACE(c.name);
        // The toggle of the previous case leaves a value under "flag"; without this the absent
        // cases would find it.
        LocalPrefs::DeleteAll();
        if (c.stored) LocalPrefs::SetInt("flag", *c.stored);
        EXPECT_EQ(LocalPrefs::GetBool("flag", c.defaultValue), c.read);
        // The short form has false as its default, so it can be compared only in cases that use
        // false too.
        if (!c.defaultValue) {
            EXPECT_EQ(LocalPrefs::GetBool("flag"), c.read);
        }
        EXPECT_EQ(LocalPrefs::ToggleBool("flag", c.defaultValue), c.toggled);
        EXPECT_EQ(StoredInt("flag"), c.stored_after_toggle);
    }
    LocalPrefs::SetBool("on", true);
    LocalPrefs::SetBool("off", false);
    EXPECT_EQ(StoredInt("on"), 1);
    EXPECT_EQ(StoredInt("off"), 0);
}

TEST_F(LocalPrefsTest, AddReadsTheValueOrTheDefaultAndStoresTheSum) {
    LocalPrefs::AddInt("absent", 5, 10);
    EXPECT_EQ(LocalPrefs::GetInt("absent"), 15);
    LocalPrefs::AddInt("absent", 5, 10);  // present now: the default no longer counts
    EXPECT_EQ(LocalPrefs::GetInt("absent"), 20);
    LocalPrefs::AddInt("plain", -3);
    EXPECT_EQ(LocalPrefs::GetInt("plain"), -3);
    LocalPrefs::SetInt("top", std::numeric_limits<std::int32_t>::max());
    LocalPrefs::AddInt("top", 1);
    // The sum wraps around: 2147483647 plus 1 is stored as -2147483648.
    EXPECT_EQ(LocalPrefs::GetInt("top"), std::numeric_limits<std::int32_t>::min());

    LocalPrefs::AddFloat("f", 0.5f, 1.0f);
    // These fractions are exact in binary, so plain equality is enough.
    EXPECT_EQ(LocalPrefs::GetFloat("f"), 1.5f);
    LocalPrefs::AddFloat("g", 0.25f);
    EXPECT_EQ(LocalPrefs::GetFloat("g"), 0.25f);
}

TEST_F(LocalPrefsTest, AbsentKeysAndOtherKindsReadAsTheDefault) {
    LocalPrefs::SetString("text", "hello");
    LocalPrefs::SetInt("int", 7);
    LocalPrefs::SetFloat("float", 2.5f);
    EXPECT_EQ(LocalPrefs::GetString("text"), "hello");
    EXPECT_EQ(LocalPrefs::GetString("nothing"), "");
    EXPECT_EQ(LocalPrefs::GetString("nothing", "fallback"), "fallback");
    EXPECT_EQ(LocalPrefs::GetString("int", "fallback"), "fallback");
    EXPECT_EQ(LocalPrefs::GetInt("nothing"), 0);
    // A value of another kind is not converted. The text gives the default 9, and the float 2.5 on
    // the next line gives 0, not 2.
    EXPECT_EQ(LocalPrefs::GetInt("text", 9), 9);
    EXPECT_EQ(LocalPrefs::GetInt("float"), 0);
    EXPECT_EQ(LocalPrefs::GetFloat("nothing"), 0.0f);
    EXPECT_EQ(LocalPrefs::GetFloat("int", 1.25f), 1.25f);
    EXPECT_EQ(LocalPrefs::GetFloat("float"), 2.5f);
}

TEST_F(LocalPrefsTest, DateTimesAreStoredAsGeneralTextAndReadBack) {
    auto when = *DateTime::FromParts(2024, 3, 7, 14, 5, 9, 250);
    LocalPrefs::SetDateTime("when", when);
    // The general text has the month first and stops at whole seconds, so the 250 milliseconds are
    // lost and the date read back is compared with one built without them.
    EXPECT_EQ(LocalPrefs::GetString("when"), "03/07/2024 14:05:09");
    EXPECT_EQ(LocalPrefs::GetDateTime("when"), *DateTime::FromParts(2024, 3, 7, 14, 5, 9));

    LocalPrefs::SetString("not a date", "yesterday");
    LocalPrefs::SetInt("an int", 20240307);
    // Text that is no date, a value of the wrong kind and a missing key all end in the minimum
    // date, whose tick count is 0.
    for (const char* key : {"not a date", "an int", "absent"}) {
        DateTime read = LocalPrefs::GetDateTime(key);
        EXPECT_EQ(read, DateTime::MinValue()) << key;
        EXPECT_EQ(read.TicksCount(), 0) << key;
    }
}

TEST_F(LocalPrefsTest, KeysPersistUntilDeleted) {
    LocalPrefs::SetString("a", "1");
    LocalPrefs::SetInt("b", 2);
    LocalPrefs::SetFloat("c", 3.0f);
    LocalPrefs::DeleteKey("a");
    EXPECT_FALSE(LocalPrefs::HasKey("a"));
    EXPECT_TRUE(LocalPrefs::HasKey("b"));

    // Installs a new store on the same folder, so the values found below must have been saved
    // there and the deletion of "a" must have been saved as well.
    ASSERT_FALSE(LocalPrefs::InstallAt(dir_));  // as the next run of the app
    EXPECT_FALSE(LocalPrefs::HasKey("a"));
    EXPECT_EQ(LocalPrefs::GetInt("b"), 2);
    EXPECT_EQ(LocalPrefs::GetFloat("c"), 3.0f);
    LocalPrefs::DeleteAll();
    EXPECT_FALSE(LocalPrefs::HasKey("b"));
    EXPECT_FALSE(LocalPrefs::HasKey("c"));
}

TEST_F(LocalPrefsTest, WithoutAUsableFolderPreferencesLiveInMemoryAndTheErrorIsLogged) {
    // A plain file stands where a parent folder would be needed, so the folder cannot be created
    // whatever rights the user has.
    std::ofstream(dir_ / "file") << "x";
    auto error = LocalPrefs::InstallAt(dir_ / "file" / "prefs");
    ASSERT_TRUE(error);
    EXPECT_TRUE(LogHas("[error] [LocalPrefs] no preference store in"));
    LocalPrefs::SetInt("k", 4);
    EXPECT_EQ(LocalPrefs::GetInt("k"), 4);

    LocalPrefs::Install(nullptr);
    // Emptied so that the message found below comes from the use after this point.
    engine::log::ClearLines();
    LocalPrefs::SetInt("k", 5);
    EXPECT_EQ(LocalPrefs::GetInt("k"), 5);
    EXPECT_TRUE(LogHas("used before a preference store was installed"));
}

TEST_F(LocalPrefsTest, FrameworkFlagsUseTheirOwnKeysAndDefaults) {
    using Ostrel::OstrelCommonPrefs;
    EXPECT_FALSE(OstrelCommonPrefs::HasRated());
    EXPECT_EQ(OstrelCommonPrefs::AppleID(), "");
    EXPECT_TRUE(OstrelCommonPrefs::FirstLaunch());

    OstrelCommonPrefs::SetFirstLaunch(false);
    OstrelCommonPrefs::SetHasRated(true);
    OstrelCommonPrefs::SetAppleID("apple-1");
    // The keys are spelled out here because saved values are found by them: a renamed key would
    // lose what players already have.
    EXPECT_EQ(StoredInt("FirstLaunch"), 0);
    EXPECT_EQ(StoredInt("UserHasRated"), 1);
    EXPECT_EQ(LocalPrefs::GetString("AppleID"), "apple-1");
    EXPECT_FALSE(OstrelCommonPrefs::FirstLaunch());

    // The catalogue's "firstLaunch" and "AppleId" are other keys.
    EXPECT_STREQ(Ostrel::LocalPrefsKeys::FirstLaunch, "firstLaunch");
    // Keys are case sensitive: writing "FirstLaunch" above must not create "firstLaunch".
    EXPECT_FALSE(LocalPrefs::HasKey(Ostrel::LocalPrefsKeys::FirstLaunch));
    EXPECT_FALSE(LocalPrefs::HasKey(Ostrel::LocalPrefsKeys::AppleId));

    // The flag was stored as true above, yet a 2 in its place reads as false, by the same
    // exactly-one rule as GetBool.
    LocalPrefs::SetInt("UserHasRated", 2);
    EXPECT_FALSE(OstrelCommonPrefs::HasRated());
}
