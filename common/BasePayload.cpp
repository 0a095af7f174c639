/*
 * Copies the identity and device facts into a new request record, so later account changes don't
 * reach it.
 */
#include "common/BasePayload.hpp"

#include "common/Account.hpp"
#include "common/Framework.hpp"
#include "common/OstrelCommon.hpp"

namespace Ostrel {

BasePayload::BasePayload() {
    gameName = OstrelCommon::GameName();
    UID = Account::UID();
    FBid = Account::UID();
    // An Apple login or none at all also counts as guest.
    guest = Account::GetLoginType() != Account::LoginType::Facebook;
    loginType = Account::LoginTypeString();
    const bool android = Framework::Installed() && Framework::Platform().device->Facts().isAndroid;
    version = Framework::Installed() ? Framework::Platform().device->Facts().appVersion : std::string();
    geo = Account::Country();
    // Without an installed framework this yields "iOS" with an empty version.
    platform = android ? "Android" : "iOS";
    IDFA = Account::IDFA();
}

}  // namespace Ostrel
