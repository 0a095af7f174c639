/*
 * Keeps the player's identity in one process-wide state that the accessors load on first use and
 * then share. Set switches the login type, picks the matching uid and then raises the UIDSet hook.
 * Reset drops both the state and the listeners, so the next read loads afresh.
 */
#include "common/Account.hpp"

#include "common/Framework.hpp"
#include "common/OstrelEvents.hpp"
#include "common/storage/Debug.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "common/storage/OstrelCommonPrefs.hpp"

namespace Ostrel {

namespace {

struct AccountState {
    bool initialised = false;
    std::string uid, dbid, country, idfa, shareCode, facebookToken;
    Account::LoginType loginType = Account::LoginType::None;
};

AccountState& S() {
    static AccountState s;
    return s;
}

Hook<>& UidSetHook() {
    static Hook<> hook("UIDSet");
    return hook;
}

AccountState& Init() {
    AccountState& s = S();
    if (s.initialised) return s;
    // Marked before the values are read, so an accessor called during loading gets the partly
    // filled state instead of recursing.
    s.initialised = true;
    if (const auto& info = OstrelEvents::GetAccountInfo()) {
        s.uid = info->UID;
        s.dbid = info->DBID;
        s.country = info->Country;
    } else {
        s.uid = Account::DeviceID();
        s.dbid = LocalPrefs::GetString("DBID");
        s.country = LocalPrefs::GetString("Country");
    }
    return s;
}

}  // namespace

// The reference points into the shared state, so a caller that keeps it sees the value change
// after Set or Reset.
const std::string& Account::UID() { return Init().uid; }
const std::string& Account::DBID() { return Init().dbid; }
const std::string& Account::Country() { return Init().country; }
const std::string& Account::IDFA() { return Init().idfa; }
void Account::SetIDFA(std::string idfa) { Init().idfa = std::move(idfa); }
const std::string& Account::ShareCode() { return Init().shareCode; }
const std::string& Account::FacebookToken() { return Init().facebookToken; }
Account::LoginType Account::GetLoginType() { return Init().loginType; }
Hook<>& Account::UIDSet() { return UidSetHook(); }

std::string Account::DeviceID() {
    return Framework::Installed() ? Framework::Platform().device->UniqueId() : std::string();
}

std::string Account::AppleId() { return OstrelCommonPrefs::AppleID(); }

const char* Account::ToString(LoginType type) {
    switch (type) {
        case LoginType::None: return "None";
        case LoginType::Facebook: return "Facebook";
        case LoginType::Guest: return "Guest";
        case LoginType::Apple: return "Apple";
    }
    return "None";
}

const char* Account::LoginTypeString() { return ToString(GetLoginType()); }

void Account::Set(LoginType loginType, const std::string& externalId) {
    // Loading first matters: otherwise a later first read would overwrite the uid chosen here.
    AccountState& s = Init();
    Debug::Log(std::string("Setting login type to ") + ToString(loginType), LogLevel::Message, "Account");
    s.loginType = loginType;
    // Only Facebook uses externalId; Guest takes the device id and Apple the stored Apple id. DBID
    // and country stay as loaded in every case.
    switch (loginType) {
        case LoginType::None:
            s.uid.clear();
            s.shareCode.clear();
            OstrelCommonPrefs::SetAppleID("");
            break;
        case LoginType::Facebook: s.uid = externalId; break;
        case LoginType::Guest:
            s.uid = DeviceID();
            s.shareCode.clear();
            break;
        case LoginType::Apple: s.uid = OstrelCommonPrefs::AppleID(); break;
    }
    // Raised last so that listeners read the new uid, and also when the uid is empty or unchanged.
    if (UidSetHook().size() > 0) UidSetHook().Raise();
}

void Account::Reset() {
    // ShowAds lives outside this state and keeps its value.
    S() = AccountState{};
    UidSetHook().Clear();
}

}  // namespace Ostrel
