/*
 * Gives each notification test a fresh framework installation and a way to imitate a cold start.
 * SetUp and Restart both go through Install, which replaces the installation while the device and
 * its clock live on as members. Load comes after an install, since it hands the parsed list to
 * LocalNotification. Tests then move time with Advance and read the device's records through
 * device().
 */
#pragma once
// The framework installed over recording device services with a calendar
// clock that moves only when told; the scheduler loaded from JSON text.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/Framework.hpp"
#include "common/OstrelCommon.hpp"
#include "common/OstrelEvents.hpp"
#include "engine/net/HttpClient.hpp"
#include "packages/localnotifications/LocalNotification.hpp"
#include "platform/Recording.hpp"

namespace notif_test {

using namespace std::chrono_literals;
using Ostrel::Notifications::LocalNotification;
using Ostrel::Notifications::NotificationChannel;
using Ostrel::Notifications::ScheduledNotifications;

class NotificationFixture : public ::testing::Test {
protected:
    void SetUp() override { Install(); }
    void TearDown() override { installation_.reset(); }

    void Install() {
        // Resetting first ends the old installation before the new one is made; assignment alone
        // would build the new one while the old still existed.
        installation_.reset();
        installation_ = Ostrel::Framework::Install({&http_, device_.services(), {}});
        ASSERT_TRUE(installation_);
    }
    // A cold start: every static goes, the device keeps what it holds.
    void Restart() { Install(); }

    void Load(const std::string& json) {
        std::string error;
        std::vector<std::string> skipped;
        auto list = ScheduledNotifications::FromJson(json, &error, &skipped);
        // A failed assertion leaves only Load, so the list is not dereferenced below, but the
        // calling test carries on.
        ASSERT_TRUE(list) << error;
        skipped_ = skipped;
        LocalNotification::Init(std::move(*list), {{"default", "General", "", NotificationChannel::Default}});
    }

    std::int64_t NowMs() const { return device_.clock.now.time_since_epoch().count(); }
    platform::UtcTime At(std::chrono::milliseconds fromNow) const { return device_.clock.now + fromNow; }
    platform::RecordingLocalNotifications& device() { return device_.notifications; }
    void Advance(std::chrono::milliseconds by) { device_.clock.Advance(by); }

    // Declared before installation_, and so destroyed after it, because the installation is given
    // the device services and a pointer to http_.
    platform::RecordingPlatform device_;
    engine::net::HttpClient http_;
    std::unique_ptr<Ostrel::Framework::Installation> installation_;
    std::vector<std::string> skipped_;
};

}  // namespace notif_test
