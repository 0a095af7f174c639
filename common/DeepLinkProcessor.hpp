#pragma once
// Reads the campaign parameters of the link that opened the app (or that
// arrives while it runs) and of the store's install referrer, and hands a
// referral content value to the app through OstrelCommon::OnReferralDetected.
// The same referral may be reported more than once; the consumer copes.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Signal.hpp"
#include "engine/core/Singleton.hpp"

namespace Ostrel {

class DeepLinkProcessor final : public engine::Singleton<DeepLinkProcessor> {
public:
    static constexpr const char* SOURCE_KEY = "utm_source";
    static constexpr const char* CONTENT_KEY = "utm_content";
    static constexpr const char* REFERRER_START = "referrer=";
    // Longer texts are no links of ours: refused unread.
    static constexpr std::size_t kMaxLinkBytes = 4096;

    std::string deeplinkURL;

    // The platform's facts, set before the component wakes: the link that
    // opened the app, and the store's install-referrer text.
    std::function<std::optional<std::string>()> launchLink;
    std::function<std::optional<std::string>()> installReferrer;

    static DeepLinkProcessor* Instance() { return instance; }

    void onDeepLinkActivated(const std::string& url);
    void OnLoadingComplete(bool loaded);
    void OnPlaystoreReferralInfoReceived(const std::optional<std::string>& installReferrerText);
    // Parses a query or referrer string; the utm_content value when one is reported.
    std::optional<std::string> ProcessDeepLinkParamString(std::string_view paramsString);

    // The same parse without side effects.
    static std::optional<std::string> ReferralIn(std::string_view paramsString);
    // The parameter string of a link: after its first '?', up to a second one; none without a '?'.
    static std::optional<std::string_view> ParamsOf(std::string_view url);

protected:
    void Awake() override;
    void OnDisable() override;

private:
    static void Log(const std::string& msg);
    engine::Connection loading_;
};

}  // namespace Ostrel
