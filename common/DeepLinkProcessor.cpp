/*
 * Two texts lead to a referral: the query part of a link and the store's referrer text. Both end
 * in ProcessDeepLinkParamString, which parses with ReferralIn and raises the referral hook when a
 * value is found. The launch link is handled in Awake, the referrer text only when game loading
 * completes.
 */
#include "common/DeepLinkProcessor.hpp"

#include <map>

#include "common/OstrelCommon.hpp"
#include "common/storage/Debug.hpp"

namespace Ostrel {

void DeepLinkProcessor::Log(const std::string& msg) { Debug::Log("Deeplinks - " + msg, LogLevel::Message); }

void DeepLinkProcessor::Awake() {
    auto link = launchLink ? launchLink() : std::nullopt;
    if (link && !link->empty())
        onDeepLinkActivated(*link);
    else
        deeplinkURL = "[none]";
    // The callback holds a weak reference, so it does nothing once the component is gone.
    engine::WeakRef<DeepLinkProcessor> self(this);
    loading_ = OstrelCommon::OnGameLoadingComplete().Subscribe([self](bool loaded) {
        if (auto* d = self.get()) d->OnLoadingComplete(loaded);
    });
}

void DeepLinkProcessor::OnDisable() { loading_.Disconnect(); }

void DeepLinkProcessor::onDeepLinkActivated(const std::string& url) {
    // Checked before anything is stored, so a refused link leaves deeplinkURL as it was.
    if (url.size() > kMaxLinkBytes) {
        Log("Deeplink refused: " + std::to_string(url.size()) + " bytes");
        return;
    }
    deeplinkURL = url;
    const auto params = ParamsOf(url);
    if (!params) {
        Log("Deeplink activated without params");
        return;
    }
    Log("Deeplink received: " + url);
    ProcessDeepLinkParamString(*params);
}

std::optional<std::string_view> DeepLinkProcessor::ParamsOf(std::string_view url) {
    const auto first = url.find('?');
    if (first == std::string_view::npos) return std::nullopt;
    const auto next = url.find('?', first + 1);
    return url.substr(first + 1, next == std::string_view::npos ? std::string_view::npos : next - first - 1);
}

void DeepLinkProcessor::OnLoadingComplete(bool) {
    OnPlaystoreReferralInfoReceived(installReferrer ? installReferrer() : std::nullopt);
}

void DeepLinkProcessor::OnPlaystoreReferralInfoReceived(const std::optional<std::string>& text) {
    if (!text || text->empty()) return;
    Log("playstore referral data received");
    if (text->size() > kMaxLinkBytes) return;
    ProcessDeepLinkParamString(*text);
}

std::optional<std::string> DeepLinkProcessor::ReferralIn(std::string_view params) {
    std::map<std::string, std::string, std::less<>> pairs;
    std::size_t start = 0;
    // The test is <= so that an empty last piece is still visited: "a=1&" ends in a piece without
    // "=" and gives no referral, as does an empty string.
    while (start <= params.size()) {
        const auto amp = params.find('&', start);
        const std::string_view pair =
            params.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        const auto eq = pair.find('=');
        if (eq == std::string_view::npos) return std::nullopt;  // a pair without "=" spoils the string
        const auto eq2 = pair.find('=', eq + 1);
        // A value stops at a second "=", so "k=v=w" stores "v". A repeated key keeps its last
        // value.
        pairs[std::string(pair.substr(0, eq))] =
            std::string(pair.substr(eq + 1, eq2 == std::string_view::npos ? std::string_view::npos : eq2 - eq - 1));
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    auto source = pairs.find(SOURCE_KEY);
    auto content = pairs.find(CONTENT_KEY);
    // The source key only has to be present, even with an empty value, but the content must not be
    // empty.
    if (source == pairs.end() || content == pairs.end() || content->second.empty()) return std::nullopt;
    // Any source is reported: "referral" is the usual one, a share link another.
    return content->second;
}

std::optional<std::string> DeepLinkProcessor::ProcessDeepLinkParamString(std::string_view paramsString) {
    Log(std::string(paramsString));
    auto code = ReferralIn(paramsString);
    if (code) OstrelCommon::OnReferralDetected().Raise(*code);
    return code;
}

}  // namespace Ostrel
