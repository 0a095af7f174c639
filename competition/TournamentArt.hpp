#pragma once
// The tournaments' own pictures, drawn with cairo (a card back and a table
// background per tournament type, the trophy icons), and pictures fetched
// from a URL (card backs, prize images, entry icons): PNG bytes decoded with
// cairo and drawn scaled to the box they are shown in.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/CardSpritesManager.hpp"

typedef struct _cairo_surface cairo_surface_t;

namespace competition {

using Picture = game::CardSpritesManager::Picture;

// The look of one tournament type (the first entry of a list is the
// fallback for types without one).
struct TournamentUISet {
    std::string type;
    Picture gameplayBG;
    Picture cardBack;
};
std::vector<TournamentUISet> DefaultTournamentAssets();

// A list entry's pictures per type (TournamentButton's uiAssets).
struct TournamentButtonUISet {
    std::string type;
    Picture buttonBG;
    Picture icon;
};
std::vector<TournamentButtonUISet> DefaultButtonAssets();

// The trophy of the prize popup until its picture arrives.
Picture TrophyPicture();

// Larger pictures than these are refused rather than decoded.
inline constexpr std::size_t kMaxPictureBytes = 4u * 1024u * 1024u;
inline constexpr int kMaxPictureSide = 4096;

// A decoded picture as a Picture (key "url:" + the URL), or nothing when the
// bytes are not a PNG within the limits.
std::optional<Picture> DecodePicture(const std::string& url, const std::string& pngBytes);

// Fetches `url` with the framework's HTTP client; `done` gets the picture, or
// nothing on a connection, protocol or decoding failure (after the log line
// "tournament image download failed").
void FetchPicture(const std::string& url, std::function<void(std::optional<Picture>)> done);

// The tournament card back as PNG bytes of the given size (the file the
// server serves).
std::string TournamentBackPng(int w, int h);

}  // namespace competition
