/*
 * Defines the requests and replies exchanged with the ad function, described through
 * Boost.Describe so that generic code can read their fields by name. An ad request yields an
 * impression id, and the later reports about that ad carry the same id.
 */
#pragma once
// The wire records of our server's ad service ("Vozeruzaz-Ads").

#include <cstdint>
#include <optional>
#include <string>

#include <boost/describe/class.hpp>

#include "common/BasePayload.hpp"

namespace ads {

inline constexpr const char* kAdsFunction = "Vozeruzaz-Ads";

struct HouseCreative {
  std::string id;
  std::string title;
  std::string body;
  std::string cta;
  std::string link;
  std::string background;  // "#rrggbb"
  std::string accent;
  double durationSeconds = 0;    // rewarded: the length that earns the reward
  double closeDelaySeconds = 0;  // interstitial: the wait before it may be closed
};
// A field missing from this list is invisible to code that walks the description, so new fields
// must be added in both places.
BOOST_DESCRIBE_STRUCT(HouseCreative, (),
                      (id, title, body, cta, link, background, accent, durationSeconds, closeDelaySeconds))

struct AdRequestPayload : Ostrel::BasePayload {
  std::string requestType = "adRequest";
  std::string adUnit;
  std::string format;
  bool personalised = false;
};
BOOST_DESCRIBE_STRUCT(AdRequestPayload, (Ostrel::BasePayload), (requestType, adUnit, format, personalised))

struct AdRequestResponse {
  // Not enough by itself: HouseAdsSdk also needs a creative and a non-empty impressionId before it
  // counts the ad as loaded.
  bool fill = false;
  std::string impressionId;
  std::string adUnit;
  std::string format;
  // Unix time in milliseconds; 0 or less means the ad does not expire.
  std::int64_t expiresAt = 0;
  std::optional<HouseCreative> creative;
};
BOOST_DESCRIBE_STRUCT(AdRequestResponse, (), (fill, impressionId, adUnit, format, expiresAt, creative))

// adImpression, adClick, adComplete and adClose: one impression id each.
struct AdImpressionPayload : Ostrel::BasePayload {
  // No default, because several kinds of report share this record and the sender must name one.
  std::string requestType;
  std::string impressionId;
};
BOOST_DESCRIBE_STRUCT(AdImpressionPayload, (Ostrel::BasePayload), (requestType, impressionId))

struct AdImpressionResponse {
  double revenue = 0;
  // When empty, HouseAdsSdk puts in its own network name.
  std::string network;
  std::string adUnit;
  std::string format;
  std::string placement;
};
BOOST_DESCRIBE_STRUCT(AdImpressionResponse, (), (revenue, network, adUnit, format, placement))

struct AdCompleteResponse {
  bool confirmed = false;
  std::string reason;
  std::int64_t remainingMs = 0;
};
BOOST_DESCRIBE_STRUCT(AdCompleteResponse, (), (confirmed, reason, remainingMs))

struct AdOkResponse {
  bool ok = false;
};
BOOST_DESCRIBE_STRUCT(AdOkResponse, (), (ok))

}  // namespace ads
