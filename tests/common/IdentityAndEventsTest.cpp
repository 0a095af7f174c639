// The player's identity (Account, device details) and the event recorder.

#include <gtest/gtest.h>

#include "common/Account.hpp"
#include "common/BasePayload.hpp"
#include "common/OstrelCommon.hpp"
#include "common/OstrelDeviceChecker.hpp"
#include "common/OstrelEvents.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "common/storage/OstrelCommonPrefs.hpp"
#include "base/log/Log.hpp"
#include "tests/common/fixtures/FrameworkHarness.hpp"

namespace {

using namespace Ostrel;
using fixtures::FrameworkHarness;

// Follows the player's identity from stored preferences and the platform into Account, the event
// recorder and the request payload, and checks what listeners then receive. InitUserInfo is the
// step that seeds the recorder, so values which have to be in the records are stored before it,
// and some tests leave it out on purpose. Events are gathered through a subscribing helper, and
// warnings are looked up in the recent log lines, which is why tests that search the log clear it
// first.
bool LogHas(const std::string& text) {
    for (const auto& line : engine::log::LastLines(500))
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// Subscribes as soon as it is constructed and keeps what it hears until it is destroyed. The
// callback holds `this`, so an instance must stay where it was created and not be copied or moved.
// `events` is declared before `connection`, so it exists before the first event can arrive and
// outlives the subscription.
struct Captured {
    std::vector<EventData> events;
    engine::Connection connection = OstrelEvents::Subscribe([this](const EventData& e) { events.push_back(e); });
};

TEST(OstrelEvents, ATransitionTellsTransitionListenersFirstThenRecordsTheChange) {
    FrameworkHarness h(fixtures::WithoutServer());
    OstrelEvents::InitUserInfo();
    std::vector<std::string> order;
    auto t = OstrelEvents::SubscribeToTransition([&](const Text& to, const Text& from) {
        order.push_back("transition " + to.value_or("null") + " from " + from.value_or("null"));
    });
    auto e = OstrelEvents::Subscribe([&](const EventData& d) { order.push_back("event " + d.eventDescription); });
    OstrelEvents::RecordTransition(Text("Lobby"));
    OstrelEvents::RecordTransition(Text("Game"));
    // Created after two transitions, so it hears only the step back.
    Captured c;
    OstrelEvents::RecordBackTransition();

    // The first transition has no origin and so reads "from null". Each transition signal comes
    // before the event that records the same change.
    EXPECT_EQ(order, (std::vector<std::string>{"transition Lobby from null", "event Transition",
                                               "transition Game from Lobby", "event Transition",
                                               "transition Lobby from Game", "event Transition"}));
    ASSERT_EQ(c.events.size(), 1u);
    EXPECT_EQ(c.events[0].location, Text("Lobby"));
    EXPECT_EQ(c.events[0].eventDescription2, Text("Game"));
    // Going back swaps the two places: from Game with Lobby behind it, the player is in Lobby with
    // Game behind.
    EXPECT_EQ(OstrelEvents::PreviousLocation(), Text("Game"));
    // Lobby was entered twice but is listed once, at the position of its first visit.
    EXPECT_EQ(OstrelCommon::SessionLocations(), (std::vector<Text>{Text("Lobby"), Text("Game")}));
}

TEST(OstrelEvents, TheRecordCarriesAccountDeviceLocationAndOverride) {
    FrameworkHarness h(fixtures::WithoutServer());
    // Stored before InitUserInfo because that call reads the preferences; a country stored later
    // would not reach Account in this run.
    LocalPrefs::SetString("Country", "DE");
    LocalPrefs::SetString("DBID", "42");
    OstrelEvents::InitUserInfo();
    // The two nullopt arguments leave the account and device details as they were; only the
    // session number changes, and it is written as the text "7".
    OstrelEvents::Set(std::nullopt, std::nullopt, 7);
    Captured c;

    OstrelEvents::RecordEventFromCurrentLocation("Before_Any_Screen");
    // The last argument replaces the UID for this one event; DBID stays "42", as the JSON below
    // shows.
    OstrelEvents::RecordEvent(Text("Game"), "Hint_Used", 3.5f, Text("second"), std::nullopt, std::nullopt,
                              Text("other-player"));
    ASSERT_EQ(c.events.size(), 2u);
    const EventData& first = c.events[0];
    EXPECT_EQ(first.location, std::nullopt);
    EXPECT_EQ(first.UID, "device-under-test");
    EXPECT_EQ(first.DBID, "42");
    EXPECT_EQ(first.country, "DE");
    EXPECT_EQ(first.gameName, "Brightpip");
    EXPECT_EQ(first.sessionID, "7");
    EXPECT_EQ(first.version, "1.4.2");
    EXPECT_EQ(first.deviceModel, "Test Model");
    EXPECT_EQ(first.os, "Test OS 1.0");
    EXPECT_EQ(first.numberInfo, 0.0f);
    EXPECT_EQ(first.eventDescription2, std::nullopt);

    const EventData& second = c.events[1];
    EXPECT_EQ(second.UID, "other-player");
    EXPECT_EQ(second.numberInfo, 3.5f);
    // Comparing the whole text fixes the order of the fields as well as their values. An omitted
    // number is written as 0, an omitted text as null.
    EXPECT_EQ(engine::json::Write(second),
              R"({"UID":"other-player","DBID":"42","gameName":"Brightpip","sessionID":"7","version":"1.4.2",)"
              R"("IDFA":"","deviceModel":"Test Model","os":"Test OS 1.0","country":"DE","location":"Game",)"
              R"("numberInfo":3.5,"numberInfo2":0,"eventDescription":"Hint_Used","eventDescription2":"second",)"
              R"("eventDescription3":null})");
    // One absent entry for the event without a location.
    EXPECT_EQ(OstrelEvents::AllRecordedLocastions(), (std::vector<Text>{std::nullopt, Text("Game")}));
}

TEST(OstrelEvents, WithoutAccountOrDeviceAnEventStillGoesWithEmptyFieldsAndAWarning) {
    FrameworkHarness h(fixtures::WithoutServer());
    // Lines logged by an earlier test in the same process could otherwise satisfy LogHas.
    engine::log::ClearLines();
    Captured c;
    OstrelEvents::RecordEvent(Text("Lobby"), "Early");
    ASSERT_EQ(c.events.size(), 1u);
    EXPECT_EQ(c.events[0].UID, "");
    EXPECT_EQ(c.events[0].IDFA, "");
    EXPECT_TRUE(LogHas("Sending event without Device Info, make sure to Call OstrelEvents.Set()"));
    EXPECT_TRUE(LogHas("Sending event without Account Info, make sure to Call OstrelEvents.Set()"));
}

TEST(OstrelEvents, AFailingListenerIsReportedAndTheOthersStillHearTheEvent) {
    FrameworkHarness h(fixtures::WithoutServer());
    OstrelEvents::InitUserInfo();
    engine::log::ClearLines();
    // The text of the exception ends up in the log line, after "Error on event fired: ", and the
    // exception does not reach the caller of RecordEvent.
    auto bad = OstrelEvents::Subscribe([](const EventData&) { throw std::runtime_error("rule failed"); });
    Captured c;
    OstrelEvents::RecordEvent(Text("Lobby"), "Any");
    EXPECT_EQ(c.events.size(), 1u);
    EXPECT_TRUE(LogHas("Error on event fired: rule failed"));

    // A listener whose connection went away hears nothing more.
    { Captured gone; }
    OstrelEvents::RecordEvent(Text("Lobby"), "Again");
    EXPECT_EQ(c.events.size(), 2u);
}

TEST(Account, TheCountryLearntInARunIsSentFromTheNextStart) {
    FrameworkHarness h(fixtures::WithoutServer());
    OstrelEvents::InitUserInfo();
    EXPECT_EQ(BasePayload().geo, "");
    // The country reply arrives: stored and given to the recorder, not to Account.
    LocalPrefs::SetString("Country", "GB");
    // The nullopt leaves the first part alone; the recorder takes GB at once, while payloads built
    // from Account keep the empty country until the restart.
    OstrelEvents::SetAccountInfo(std::nullopt, std::string("GB"));
    EXPECT_EQ(BasePayload().geo, "");
    EXPECT_EQ(OstrelEvents::GetAccountInfo()->Country, "GB");

    // The restart rebuilds the state in memory but keeps the stored preferences, so InitUserInfo
    // now finds GB.
    h.Restart();
    OstrelEvents::InitUserInfo();
    EXPECT_EQ(BasePayload().geo, "GB");
    EXPECT_EQ(Account::Country(), "GB");
}

TEST(Account, AReadBeforeTheRecorderIsSeededDerivesTheSameIdentity) {
    FrameworkHarness h(fixtures::WithoutServer());
    LocalPrefs::SetString("DBID", "9");
    // InitUserInfo was not called here: the read itself has to work out the identity from the
    // device and the stored DBID.
    EXPECT_EQ(Account::UID(), "device-under-test");
    EXPECT_EQ(Account::DBID(), "9");
}

TEST(Account, EachLoginTypeSetsThePlayerIdAndThePayloadFields) {
    FrameworkHarness h(fixtures::WithoutServer());
    OstrelEvents::InitUserInfo();
    // The Apple login takes its id from this preference and ignores the external id passed to Set.
    OstrelCommonPrefs::SetAppleID("apple-7");
    int uidSet = 0;
    auto c = Account::UIDSet().Subscribe([&] { ++uidSet; });
    struct Case {
        Account::LoginType type;
        std::string external;
        std::string uid;
        bool guest;
        const char* name;
    };
    // The order matters: None clears the stored Apple id, so it must come after the Apple row,
    // which still needs it.
    const Case cases[] = {
        {Account::LoginType::Facebook, "fb-1", "fb-1", false, "Facebook"},
        {Account::LoginType::Guest, "ignored", "device-under-test", true, "Guest"},
        {Account::LoginType::Apple, "ignored", "apple-7", true, "Apple"},
        {Account::LoginType::None, "ignored", "", true, "None"},
    };
    for (const Case& k : cases) {
        Account::Set(k.type, k.external);
        const BasePayload p;
        EXPECT_EQ(p.UID, k.uid) << k.name;
        EXPECT_EQ(p.FBid, k.uid) << k.name;
        EXPECT_EQ(p.guest, k.guest) << k.name;
        EXPECT_EQ(p.loginType, k.name);
        EXPECT_EQ(Account::EventLoginTypeString(), std::string("Login_") + k.name);
    }
    // Four rows, four signals: the listener is told for the guest and None logins too, not just
    // for those with an account.
    EXPECT_EQ(uidSet, 4);
    EXPECT_EQ(OstrelCommonPrefs::AppleID(), "");  // None forgets the stored Apple id
}

TEST(OstrelDeviceChecker, TheAdvertisingIdReachesAccountAndEventsWhenThePlatformAnswers) {
    FrameworkHarness h(fixtures::WithoutServer());
    OstrelEvents::InitUserInfo();
    // Set before Create, because creating the checker is what makes it ask the platform.
    h.device().device.canRequestAdvertisingId = true;
    auto checker = OstrelDeviceChecker::Create();
    // The request is still open, so both holders have an empty id; the answer below fills the two
    // together.
    EXPECT_EQ(Account::IDFA(), "");
    EXPECT_EQ(OstrelEvents::GetDeviceInfo()->Idfa, "");
    h.device().device.AnswerAdvertisingId("ad-42");
    EXPECT_EQ(Account::IDFA(), "ad-42");
    EXPECT_EQ(OstrelEvents::GetDeviceInfo()->Idfa, "ad-42");
    EXPECT_EQ(checker->GetDeviceInfo().Model, "Test Model");
    Captured c;
    OstrelEvents::RecordEvent(Text("Lobby"), "Any");
    EXPECT_EQ(c.events[0].IDFA, "ad-42");
}

TEST(OstrelDeviceChecker, APlatformThatCannotAskGivesAnEmptyIdentifierAtOnce) {
    FrameworkHarness h(fixtures::WithoutServer());
    h.device().device.canRequestAdvertisingId = false;
    auto checker = OstrelDeviceChecker::Create();
    // The device details are there right after Create, with no answer from the platform, so events
    // need not wait for an identifier that will not come.
    ASSERT_TRUE(OstrelEvents::GetDeviceInfo());
    EXPECT_EQ(OstrelEvents::GetDeviceInfo()->Idfa, "");
    EXPECT_EQ(OstrelEvents::GetDeviceInfo()->OS, "Test OS 1.0");
    EXPECT_EQ(BasePayload().IDFA, "");
}

}  // namespace
