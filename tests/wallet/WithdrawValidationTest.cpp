// The local gate before a withdrawal: the settings decide which checks run.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/json/Records.hpp"
#include "common/OstrelCommon.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/Scene.hpp"
#include "engine/core/World.hpp"
#include "platform/DeviceDetails.hpp"
#include "tests/common/fixtures/FrameworkHarness.hpp"
#include "wallet/WithdrawValidation.hpp"

namespace Ostrel::Wallet {
namespace {

// Texts the gate leaves in the error string. The 3001 one is also there after some passes, such as
// an inactive section, so the return value decides, not the text.
constexpr const char* k3001 = "Error 3001 - Please try again later";
constexpr const char* k1001 = "Error 1001 - Please try again later";

class WithdrawValidationTest : public ::testing::Test {
protected:
    fixtures::FrameworkHarness h{fixtures::WithoutServer()};
    // Its initializer uses h, so it must stay declared after h.
    WithdrawValidation& gate = h.world().activeScene().CreateRoot("Wallet")->AddComponent<WithdrawValidation>();
    // The hook is static and a test's lambda may refer to that test's locals, so it must not stay
    // set after the test.
    ~WithdrawValidationTest() override { EmulatorValidator::onEmulator = nullptr; }

    void Configure(const char* settings) {
        auto parsed = engine::json::Parse<WithdrawValidationWrapper>(settings);
        ASSERT_TRUE(parsed) << parsed.error();
        gate.Init(*parsed);
    }
};

TEST_F(WithdrawValidationTest, TheSettingsDecideWhichChecksRunAndWhatThePlayerReads) {
    struct Case {
        const char* name;
        const char* settings;  // null: no settings have arrived
        bool emulator;
        bool passes;
        const char* error;
    };
    // The first flag is what the emulator hook reports, the second whether the gate lets the
    // withdrawal through. Where both are true, as with an inactive section or an empty key list,
    // the report had no say; with the key "Emulator" active the same report refuses with 1001.
    const Case cases[] = {
        {"before the settings", nullptr, false, false, k3001},
        {"no section", R"({})", false, false, k3001},
        {"inactive", R"({"localWithdrawValidation":{"active":false,"validationKeys":["Emulator"]}})", true, true,
         k3001},
        {"no key list", R"({"localWithdrawValidation":{"active":true,"validationKeys":null}})", false, false, k3001},
        {"empty key list", R"({"localWithdrawValidation":{"active":true,"validationKeys":[]}})", true, true, k3001},
        {"capitals select the check", R"({"localWithdrawValidation":{"active":true,"validationKeys":["EMULATOR"]}})",
         false, true, "no error on local withdraw validations"},
        {"on an emulator", R"({"localWithdrawValidation":{"active":true,"validationKeys":["Emulator"]}})", true, false,
         k1001},
        {"an unknown key blocks",
         R"({"localWithdrawValidation":{"active":true,"validationKeys":["Emulator","Rooted"]}})", false, false, k3001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new gate for each case, so that no checks registered by an earlier one carry over.
        WithdrawValidation& fresh = h.world().activeScene().CreateRoot(c.name)->AddComponent<WithdrawValidation>();
        bool ran = false;
        // Set before Init, which already runs the checks once.
        EmulatorValidator::onEmulator = [&] {
            ran = true;
            return c.emulator;
        };
        if (c.settings) {
            auto parsed = engine::json::Parse<WithdrawValidationWrapper>(c.settings);
            ASSERT_TRUE(parsed) << parsed.error();
            fresh.Init(*parsed);
            ran = false;  // the first pass at Init only logs
        }
        // Starts empty, so the 3001 text expected after some passes must come from Validate.
        std::string error;
        EXPECT_EQ(fresh.Validate(error), c.passes);
        EXPECT_EQ(error, c.error);
        if (std::string(c.name) == "inactive") {
            EXPECT_FALSE(ran);
            EXPECT_EQ(fresh.registeredCount(), 0u);  // no registry without active checks
        }
    }
}

TEST_F(WithdrawValidationTest, SettingsArriveAfterLoadingAndARepeatKeepsTheFirstChecks) {
    h.Pump(1);  // the gate starts and listens
    EmulatorValidator::onEmulator = [] { return false; };
    std::string error;
    // Refused although the hook reports no emulator: without settings the gate stays shut.
    EXPECT_FALSE(gate.Validate(error));
    // The settings go in first, because the gate takes them up when loading completes, with no
    // call to Init here.
    OstrelCommon::SetGameSettings(R"({"localWithdrawValidation":{"active":true,"validationKeys":["Emulator"]}})");
    OstrelCommon::SetLoadingComplete(true);
    EXPECT_TRUE(gate.initialized());
    EXPECT_TRUE(gate.Validate(error));
    // Completing the loading again with the same settings must not register the checks a second
    // time.
    const std::size_t registered = gate.registeredCount();
    OstrelCommon::SetLoadingComplete(true);  // the start-up ran again
    EXPECT_EQ(gate.registeredCount(), registered);
    EXPECT_TRUE(gate.Validate(error));
}

TEST(RunningOnEmulator, JudgesTheKernelsViewOfTheHardware) {
    struct Case {
        std::map<std::string, std::string> files;
        bool emulator;
    };
    // A hypervisor flag alone does not make an emulator, nor does the product name of a plain
    // virtual machine. A Hardware line naming Goldfish or ranchu does, and so does the Android SDK
    // product name. With nothing to read the answer is no.
    const Case cases[] = {
        {{}, false},
        {{{"/proc/cpuinfo", "processor\t: 0\nmodel name\t: Some CPU\nflags\t\t: fpu hypervisor\n"}}, false},
        {{{"/proc/cpuinfo", "processor\t: 0\nHardware\t: Goldfish\n"}}, true},
        {{{"/proc/cpuinfo", "Hardware\t: ranchu\n"}}, true},
        {{{"/sys/class/dmi/id/product_name", "Android SDK built for x86_64\n"}}, true},
        {{{"/sys/class/dmi/id/product_name", "Standard PC (Q35 + ICH9, 2009)\n"}}, false},
    };
    for (const Case& c : cases) {
        // Takes the place of reading the device's files, so the cases do not depend on the machine
        // running them; a path absent from the map reads as empty text.
        auto read = [&](const std::string& path) {
            auto it = c.files.find(path);
            return it == c.files.end() ? std::string() : it->second;
        };
        EXPECT_EQ(platform::RunningOnEmulator(read), c.emulator);
    }
}

}  // namespace
}  // namespace Ostrel::Wallet
