#pragma once
// A Lightning address turned into an invoice (LUD-16, then LUD-06): the
// well-known document of name@domain, its callback asked for an invoice of
// the amount, and that invoice checked before anyone pays it: the amount,
// the hash of the document's metadata, the chain, the expiry.

#include "server/Config.hpp"
#include "server/wallet/Bolt11.hpp"
#include "server/wallet/Destination.hpp"

#include <string>

namespace server::wallet {

struct LnurlInvoice {
    std::string paymentRequest;
    Bolt11Invoice invoice;
};

// Every failure is definite: nothing has been paid.
Result<LnurlInvoice> InvoiceForAddress(const Destination& address, std::int64_t amountMsat,
                                       const LnurlSettings& settings, std::int64_t nowSeconds);

}  // namespace server::wallet
