#pragma once
// The offerwall: our own provider of offers (ads.json) and the receiving end
// of its postbacks. The provider judges progress from the player's own
// statistics and, once an offer is done, pays the way outside offerwalls
// do: a server-to-server postback, its body signed with HMAC-SHA256 under
// the account secret, under a transaction id that names the offer, the
// player and its period (a daily offer's day), so sending it again pays
// nothing new. The receiving end (also POST /{stage}/offerwall-postback)
// trusts nothing unsigned: it checks the signature in constant time, maps
// the user id to an existing player, keeps each transaction id once within
// the player's daily cap and credits the ledger under the transaction id.

#include "server/Functions.hpp"

#include <string>
#include <string_view>

namespace server::ads {

// "offers": every offer with the player's progress and status (open, done, paid).
FunctionResult Offers(const InvokeContext& context, Storage& storage);
// "claimOffer": status paid (now or before), notYet or capped.
FunctionResult ClaimOffer(const InvokeContext& context, const std::string& offerId, Storage& storage);

struct PostbackReply {
    int status = 200;
    std::string body;  // JSON {"status": ...} or {"message": ...}
};
// `body` is {"transactionId","userId","offerId","sats"}; `signature` the
// lower-case hex HMAC-SHA256 of the body's bytes.
PostbackReply ReceivePostback(const OfferwallSettings& settings, Storage& storage, std::string_view body,
                              std::string_view signature, std::int64_t nowMs);

}  // namespace server::ads
