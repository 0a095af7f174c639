/*
 * Holds plain data without logic: each struct is followed by a Boost.Describe line that lets
 * generic code walk its members by name. A member missing from that list still compiles but stays
 * invisible to such code, so struct and list must change together. The request types name
 * Ostrel::BasePayload as their base there, which makes the inherited members reachable too.
 */
#pragma once
// The offer list our server's offerwall serves ("Vozeruzaz-Ads": offers,
// claimOffer), the remote switch, and the asset query of "Framework-Nefta".

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

#include "common/BasePayload.hpp"

namespace ads {

struct OfferwallSettings {
    // Off by default, so a settings record that lacks the value leaves the offerwall off.
    bool offerwallEnabled = false;
};
BOOST_DESCRIBE_STRUCT(OfferwallSettings, (), (offerwallEnabled))

struct Offer {
    std::string id;
    std::string title;
    std::string description;
    int sats = 0;
    std::int64_t progress = 0;
    std::int64_t goal = 0;
    std::string status;  // open, done, paid
};
BOOST_DESCRIBE_STRUCT(Offer, (), (id, title, description, sats, progress, goal, status))

struct OffersPayload : Ostrel::BasePayload {
    // The default already selects the request, so a caller need not set it.
    std::string requestType = "offers";
};
BOOST_DESCRIBE_STRUCT(OffersPayload, (Ostrel::BasePayload), (requestType))

struct OffersResponse {
    std::vector<Offer> offers;
    std::int64_t dailyCapSats = 0;
    std::int64_t paidTodaySats = 0;
};
BOOST_DESCRIBE_STRUCT(OffersResponse, (), (offers, dailyCapSats, paidTodaySats))

struct ClaimOfferPayload : Ostrel::BasePayload {
    std::string requestType = "claimOffer";
    // Empty by default; the caller has to fill it in before sending.
    std::string offerId;
};
BOOST_DESCRIBE_STRUCT(ClaimOfferPayload, (Ostrel::BasePayload), (requestType, offerId))

struct ClaimOfferResponse {
    std::string status;  // paid, notYet, capped
    int sats = 0;
    std::int64_t progress = 0;
    std::int64_t goal = 0;
};
BOOST_DESCRIBE_STRUCT(ClaimOfferResponse, (), (status, sats, progress, goal))

struct GetNeftaRequest : Ostrel::BasePayload {
    // This request is selected by `action`, where the offer requests use `requestType`.
    std::string action = "get";
};
BOOST_DESCRIBE_STRUCT(GetNeftaRequest, (Ostrel::BasePayload), (action))

struct NeftaAsset {
    std::map<std::string, std::string> traits;
    std::string image;
    std::string asset_name;
    std::string asset_type;
    std::string asset_id;
};
BOOST_DESCRIBE_STRUCT(NeftaAsset, (), (traits, image, asset_name, asset_type, asset_id))

struct GetNeftaResponse {
    int balance = 0;
    std::vector<NeftaAsset> assets;
};
BOOST_DESCRIBE_STRUCT(GetNeftaResponse, (), (balance, assets))

}  // namespace ads
