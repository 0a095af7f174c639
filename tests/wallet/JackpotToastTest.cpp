// Jackpot toasts on the virtual clock: the biggest unseen win, a random delay,
// at most one per interval, names shown as written.

#include <gtest/gtest.h>

#include "engine/core/GameObject.hpp"
#include "engine/ui/Text.hpp"
#include "packages/wallet/WalletEvent.hpp"
#include "tests/common/fixtures/FrameworkHarness.hpp"
#include "wallet/NotificationController.hpp"

namespace {

namespace N = Ostrel::Wallet::Notifications;
using Ostrel::Wallet::BaseResponse;
using Ostrel::Wallet::NotificationData;

// Fixture with a notification controller whose toasts are built by the test. Server responses are
// raised as events, the clock is stepped past the delay, and each toast the controller creates is
// recorded in shown, in order, so tests can count toasts and read their texts.
class JackpotToasts : public ::testing::Test {
protected:
    void SetUp() override {
        engine::GameObject* host = h.world().activeScene().CreateRoot("Notifications");
        parent = h.world().activeScene().CreateRoot("Toasts");
        controller = &host->AddComponent<N::NotificationController>();
        controller->_notificationParent = parent;
        // Taking the lower bound removes the chance: with the settings below every delay is 2 s.
        controller->randomDelay = [](double lo, double) { return lo; };
        // Stands in for the prefab: it builds a toast with its three texts and remembers it. The
        // recorded pointers do not own anything, as the objects belong to their parent in the
        // scene.
        controller->_notificationPrefab = [this](engine::GameObject& p) -> N::NotificationDisplay& {
            engine::GameObject* toast = p.CreateChild("Toast" + std::to_string(shown.size()));
            auto& d = toast->AddComponent<N::NotificationDisplay>();
            d._title = &toast->CreateChild("Title")->AddComponent<engine::ui::Text>();
            d._body = &toast->CreateChild("Body")->AddComponent<engine::ui::Text>();
            d._amount = &toast->CreateChild("Amount")->AddComponent<engine::ui::Text>();
            shown.push_back(&d);
            return d;
        };
        h.Pump(2);
        N::JackpotWheelSettings s;
        s.isActive = true;
        // At least 30 s between toasts, and a delay between 2 and 6 s before each.
        s.toastNotificationSettings = N::ToastNotificationSettings{30, 2, 6};
        controller->_jackpotWheelSettings = s;
    }
    static BaseResponse With(std::vector<NotificationData> list) {
        BaseResponse r;
        r.jackpotNotifications = std::move(list);
        return r;
    }
    std::string Body(std::size_t i) { return shown[i]->_body->text(); }

    fixtures::FrameworkHarness h{fixtures::WithoutServer()};
    N::NotificationController* controller = nullptr;
    engine::GameObject* parent = nullptr;
    std::vector<N::NotificationDisplay*> shown;
};

TEST_F(JackpotToasts, TheBiggestUnseenWinShowsAfterTheDelayAndOnlyOneAnInterval) {
    // Two wins share the highest amount, so the test also settles ties: the earlier entry goes
    // first. The smallest comes first in the list, so list order alone would give the wrong toast.
    const std::vector<NotificationData> list = {{500, "Jackpot!", "{0} won big", "ann", "wheel", false},
                                                {2000, "Jackpot!", "{0} won bigger", "bob", "wheel", false},
                                                {2000, "Jackpot!", "{0} too", "cat", "wheel", false}};
    Ostrel::Wallet::Event::OnServerResponse.Raise(With(list), "");
    h.StepSeconds(1);
    EXPECT_TRUE(shown.empty());  // the delay is 2 s
    h.StepSeconds(1.5);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(Body(0), "bob won bigger");  // the first of the biggest
    EXPECT_EQ(shown[0]->_amount->text(), "2,000");
    // Ten seconds later: too soon for another; the entry stays unseen.
    h.StepSeconds(10);
    // About 12.5 s into the test and some 10 s after the first toast, well inside the 30 s
    // interval.
    N::NotificationController::TryShowNotification("");
    h.StepSeconds(3);
    EXPECT_EQ(shown.size(), 1u);
    // The same list again keeps its marks; after the interval the next one shows.
    Ostrel::Wallet::Event::OnServerResponse.Raise(With(list), "");
    h.StepSeconds(20);
    // By now more than 30 s have passed since the first toast, and the 3 s that follow cover the
    // delay of 2 s.
    N::NotificationController::TryShowNotification("");
    h.StepSeconds(3);
    ASSERT_EQ(shown.size(), 2u);
    // Had the repeated list cleared the marks, bob's win would have been shown a second time.
    EXPECT_EQ(Body(1), "cat too");
}

TEST_F(JackpotToasts, NamesShowAsWrittenAndAnInactiveWheelShowsNothing) {
    Ostrel::Wallet::Event::OnServerResponse.Raise(
        With({{10, "Win", "{0} hit {1} {0}", "<color=red>Mal</color>{0}", "wheel", false}}), "");
    h.StepSeconds(3);
    ASSERT_EQ(shown.size(), 1u);
    // Both {0} in the pattern are filled, but the {0} inside the name is not filled again, and {1}
    // stays because nothing is given for it.
    EXPECT_EQ(Body(0), "<color=red>Mal</color>{0} hit {1} <color=red>Mal</color>{0}");
    // With rich text off, the colour tag in the name is drawn as plain letters and cannot restyle
    // the toast.
    EXPECT_FALSE(shown[0]->_body->richText());
    EXPECT_EQ(shown[0]->_body->plainText(), Body(0));

    // Switched off in the controller's stored settings before the new list arrives, while the
    // earlier toast remains counted in shown.
    controller->_jackpotWheelSettings->isActive = false;
    Ostrel::Wallet::Event::OnServerResponse.Raise(With({{99, "Win", "{0}", "dan", "wheel", false}}), "");
    h.StepSeconds(40);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_TRUE(controller->_jackpotNotifications.has_value());  // the list is still kept
}

}  // namespace
