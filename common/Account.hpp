#pragma once
// The player as the back end knows them: there is no sign-in, the device is
// the identity. UID, DBID and Country are taken from the event recorder's
// account record the first time any of them is read in a run (or, when the
// recorder has none yet, derived the same way: the device id and the stored
// "Country" and "DBID"); the country and DBID replies of this run reach them
// at the next start.

#include <string>

#include "common/Hook.hpp"

namespace Ostrel {

class Account {
public:
    enum class LoginType { None = 0, Facebook = 1, Guest = 2, Apple = 3 };

    static const std::string& UID();
    static const std::string& DBID();
    static const std::string& Country();
    static const std::string& IDFA();
    static void SetIDFA(std::string idfa);
    static const std::string& ShareCode();
    static const std::string& FacebookToken();
    static inline bool ShowAds = false;

    static LoginType GetLoginType();
    static void Set(LoginType loginType, const std::string& externalId);
    static Hook<>& UIDSet();

    static std::string ShareCode_Legacy() { return "0" + UID(); }
    static std::string GameID() { return UID(); }
    static std::string DeviceID();
    static std::string AppleId();
    static bool LoggedInAsFacebook() { return GetLoginType() == LoginType::Facebook; }
    static bool LoggedInAsGuest() { return GetLoginType() == LoginType::Guest; }
    static bool LoggedInAdApple() { return GetLoginType() == LoginType::Apple; }
    static bool LoggedIn() { return GetLoginType() != LoginType::None; }
    static const char* LoginTypeString();
    static std::string EventLoginTypeString() { return std::string("Login_") + LoginTypeString(); }

    static const char* ToString(LoginType type);

    static void Reset();
};

}  // namespace Ostrel
