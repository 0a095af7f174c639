#pragma once
// The house-ad catalogue of ads.json: which creative fills a request, what an
// impression earns, and the offerwall's postback key. Formats are "banner",
// "interstitial" and "rewarded".

#include "server/Config.hpp"
#include "server/Result.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace server::ads {

inline constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
inline std::int64_t UtcDay(std::int64_t unixMs) { return unixMs / kDayMs; }

bool IsFormat(std::string_view format);
// Ad units, impression, offer and transaction ids: 1 to 64 of A-Z a-z 0-9 . _ : -
bool IsToken(std::string_view text);

// Every creative names a known format, has an id, an http(s) link and a
// positive duration when rewarded; fill rates lie in [0, 1]; offers are sound.
Status CheckSettings(const AdsSettings& settings);

// A creative for one request of `format`, or none (no fill) by the format's fill rate.
const AdCreative* Fill(const AdsSettings& settings, std::string_view format);
const AdCreative* FindCreative(const AdsSettings& settings, std::string_view id);
// What one impression of `format` earns: its eCPM / 1000, in millionths of a dollar.
std::int64_t ImpressionMicros(const AdsSettings& settings, std::string_view format);
// `text` with "{{baseUrl}}" replaced.
std::string WithBaseUrl(std::string_view text, std::string_view baseUrl);

// The key postbacks are signed with (see OfferwallSettings).
std::string OfferwallSecret(const OfferwallSettings& settings);
// Lower-case hex HMAC-SHA256 of `body` under `secret`.
std::string SignPostback(std::string_view secret, std::string_view body);

}  // namespace server::ads
