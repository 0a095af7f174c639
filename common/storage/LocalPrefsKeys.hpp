/*
 * Gives the key texts under which app-level values are kept in the preference store. The constants
 * fit the key parameter of LocalPrefs, which takes a string view. The text, not the constant's
 * name, identifies an entry: a constant can be renamed along with its uses, while a changed text
 * leaves the old entry unread and makes reads return the default.
 */
#pragma once
// Stored key names of app-level flags. The texts are case-sensitive and differ
// from the constant names in places ("firstLaunch" is not OstrelCommonPrefs'
// "FirstLaunch"); they are stored data, so never correct their spelling.

namespace Ostrel {

// Two constants must not share a text, or they would read and overwrite the same entry.
struct LocalPrefsKeys {
    static constexpr const char* HasSeenLogin = "HasSeenLoginPrompt";
    static constexpr const char* HasPlayedBefore = "HasPlayedBefore";
    static constexpr const char* GuestLogin = "GuestLogin";
    static constexpr const char* AppleLogin = "AppleLogin";
    // Differs from OstrelCommonPrefs' "AppleID" in the case of the last letter, so the two are
    // separate entries.
    static constexpr const char* AppleId = "AppleId";
    static constexpr const char* AppleName = "AppleName";
    static constexpr const char* LoggedInBefore = "LoggedInBefore";
    static constexpr const char* UsedRefrenceCode = "UsedRefrenceCode";
    static constexpr const char* HasSeenTokenOnboarding = "HasSeenTokenOnboarding";
    static constexpr const char* HasSeenMoneyOnboarding = "HasSeenMoneyOnboarding";
    static constexpr const char* HasSeenHowToPlay = "HasSeenHowToPlay";
    static constexpr const char* HasSeenStaticTutorial = "HasSeenStaticTutorial";
    static constexpr const char* HasSeenInGameWelcome = "HasSeenInGameWelcome";
    static constexpr const char* HasSentInitEvent = "HasSentInitEvent";
    static constexpr const char* FirstLaunch = "firstLaunch";
    static constexpr const char* SeenLobby = "seenLobby";
    // The entry appears in stored data as "TradeInTokens"; a search there for the constant's name
    // finds nothing.
    static constexpr const char* HasTradedTokens = "TradeInTokens";
    static constexpr const char* DailyPlayAchievementStart = "achievmentDate";
    static constexpr const char* VibrateEnabled = "VibrateActive";
    static constexpr const char* SoundEnabled = "SoundsActive";
    static constexpr const char* TargettedAdsEnabled = "targettedAdsEnabled";
    static constexpr const char* NotificationsEnabled = "AreNotificationsEnabled";
    // This text and the next start in lower case; "HasSeenGDPR" would name another entry.
    static constexpr const char* HasSeenGDPR = "hasSeenGDPR";
    static constexpr const char* ConsentedGDPR = "hasConsentedGDPR";
    static constexpr const char* LastDayLoggedIn = "LastDayLoggedIn";
    static constexpr const char* CurrentLoginStreak = "DayStreak";
    static constexpr const char* CurrentSessionGUID = "currentSessionGuid";
    static constexpr const char* CurrentSessionStartTime = "currentSessionStartTime";
    static constexpr const char* CurrentSessionEndTime = "currentSessionEndTime";
    static constexpr const char* CurrentSessionLengthInSec = "currentSessionLengthInSec";
    // The trailing underscore is part of the text; without it, a key built from this constant
    // would no longer match one stored earlier.
    static constexpr const char* EntitiesCompletedPrefix = "EntitiesCompleted_";
    static constexpr const char* SpinsBetweenLoginPrompts = "SpinsBetweenPrompts";
    static constexpr const char* IdleStartTime = "IdleStartTime";
    // Separate from OstrelCommonPrefs' "UserHasRated": setting one leaves the other unchanged.
    static constexpr const char* HasRatedGame = "RatedGame";
    static constexpr const char* PromoPlayedToday = "PlayedToday";
    static constexpr const char* HasSeenAdvent2019 = "HasSeenAdvent2019";
    // Not the same entry as "PlayedToday" above, so resetting one does not reset the other.
    static constexpr const char* HasPlayedAdventToday = "AdventPromoPlayedToday";
    static constexpr const char* LastAdventDayPlayed = "LastAdventDayPlayed";
    static constexpr const char* EditorFacebook = "EditorFacebookToken";
    static constexpr const char* EditorFacebookProfile = "EditorFacebookProfileURL";
    static constexpr const char* EditorFacebookProfileFirstName = "EditorFacebookProfileFirstName";
    static constexpr const char* EditorFacebookProfileLastName = "EditorFacebookProfileLastName";
};

}  // namespace Ostrel
