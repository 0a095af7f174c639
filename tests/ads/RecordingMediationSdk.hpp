/*
 * Stands in for the ad network in tests: commands become text lines in one shared log, while
 * loading and start-up finish only when the test changes the state or raises the event itself.
 */
#pragma once
// A mediation SDK that keeps every call it is asked, in order, and answers
// readiness as the test sets it; the test raises its notifications.

#include <set>
#include <string>
#include <vector>

#include "ads/MediationSdk.hpp"

namespace adstest {

class RecordingMediationSdk final : public Ostrel::MediationSdk {
public:
    // Each entry is the method name, then a space and its argument if one is kept, as in
    // "SetHasUserConsent 1"; the const queries leave no entry.
    std::vector<std::string> calls;
    // Interstitials and rewarded ads share this set, and a load call adds nothing to it.
    std::set<std::string> ready;  // ad units that hold a loaded ad
    bool initialized = false;

    void SetSdkKey(const std::string& key) override { calls.push_back("SetSdkKey " + key); }
    void SetUserId(const std::string& id) override { calls.push_back("SetUserId " + id); }
    void InitializeSdk() override { calls.push_back("InitializeSdk"); }
    bool IsInitialized() const override { return initialized; }
    void SetHasUserConsent(bool c) override { calls.push_back(std::string("SetHasUserConsent ") + (c ? "1" : "0")); }
    void LoadInterstitial(const std::string& u) override { calls.push_back("LoadInterstitial " + u); }
    bool IsInterstitialReady(const std::string& u) const override { return ready.count(u) > 0; }
    void ShowInterstitial(const std::string& u) override {
        calls.push_back("ShowInterstitial " + u);
        // Showing uses up the ad, so the unit reads as not ready until the test inserts it again.
        ready.erase(u);
    }
    void LoadRewardedAd(const std::string& u) override { calls.push_back("LoadRewardedAd " + u); }
    bool IsRewardedAdReady(const std::string& u) const override { return ready.count(u) > 0; }
    void ShowRewardedAd(const std::string& u) override {
        calls.push_back("ShowRewardedAd " + u);
        ready.erase(u);
    }
    // The position is dropped, so the log cannot tell a top banner from a bottom one.
    void CreateBanner(const std::string& u, Ostrel::BannerPosition) override { calls.push_back("CreateBanner " + u); }
    void SetBannerBackgroundColor(const std::string& u, engine::render::Color) override {
        calls.push_back("SetBannerBackgroundColor " + u);
    }
    void ShowBanner(const std::string& u) override { calls.push_back("ShowBanner " + u); }
    void HideBanner(const std::string& u) override { calls.push_back("HideBanner " + u); }
    void ShowMediationDebugger() override { calls.push_back("ShowMediationDebugger"); }

    // The SDK reports its start.
    void FinishStart() {
        // Set before the event is raised, so a handler that asks IsInitialized() already gets
        // true.
        initialized = true;
        OnSdkInitialized.Raise();
    }
    // Matches whole entries: after loading "a" and "b", "LoadInterstitial a" counts 1 and a bare
    // "LoadInterstitial" counts 0.
    int Count(const std::string& call) const {
        int n = 0;
        for (const auto& c : calls) n += c == call;
        return n;
    }
};

}  // namespace adstest
