#pragma once
// The app's full screens by name, with the side each slides from and the
// header each gets (menu button, back arrow, logo, close button, wallet
// header; the current-players object is always hidden). The profile button
// shows with the menu button, on the lobby.

#include <array>
#include <string_view>

namespace shell {

namespace screen {
inline constexpr const char* Lobby = "Lobby";
inline constexpr const char* Gameplay = "Gameplay";
inline constexpr const char* Menu = "Menu";
inline constexpr const char* Settings = "Settings";
inline constexpr const char* HowToPlay = "HowToPlay";
inline constexpr const char* PlayWithFriends = "PlayWithFriends";
inline constexpr const char* MyGroups = "MyGroups";
inline constexpr const char* Profile = "Profile";
inline constexpr const char* DailyBonus = "DailyBonus";
inline constexpr const char* Wallet = "Wallet";
inline constexpr const char* TournamentRules = "TournamentRules";
inline constexpr const char* Tournaments = "Tournaments";
inline constexpr const char* Withdraw = "Withdraw";
}  // namespace screen

enum class Slide { None, Fade, Left, Right };

struct ScreenEntry {
    std::string_view name;
    Slide from;
    bool menu, back, logo, close, wallet;
};

inline constexpr std::array<ScreenEntry, 13> kScreens{{
    {screen::Lobby, Slide::None, true, false, false, false, true},
    {screen::Gameplay, Slide::Fade, false, true, true, false, true},
    {screen::Menu, Slide::Left, false, true, true, false, true},
    {screen::Settings, Slide::Left, false, true, true, false, true},
    {screen::HowToPlay, Slide::Left, false, true, true, false, true},
    {screen::PlayWithFriends, Slide::Left, false, true, true, false, true},
    {screen::MyGroups, Slide::Left, false, true, true, false, true},
    {screen::Profile, Slide::Left, false, true, true, false, true},
    {screen::DailyBonus, Slide::Left, false, true, true, false, true},
    {screen::Wallet, Slide::Left, false, true, true, false, true},
    {screen::TournamentRules, Slide::Left, false, true, true, false, true},
    {screen::Tournaments, Slide::Right, false, true, true, false, true},
    {screen::Withdraw, Slide::Right, false, false, true, true, false},
}};

// The entry of a name, or null for a name that is not a screen.
constexpr const ScreenEntry* FindScreen(std::string_view name) {
    for (const ScreenEntry& e : kScreens)
        if (e.name == name) return &e;
    return nullptr;
}

}  // namespace shell
