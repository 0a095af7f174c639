#pragma once
// NFT and guild pictures: downloaded PNGs, kept on disk in the "NFTS" folder
// of the app's persistent data folder so that a later run shows them at once.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/CardSpritesManager.hpp"

typedef struct _cairo_surface cairo_surface_t;

namespace Ostrel::Wallet {

using Picture = game::CardSpritesManager::Picture;

// A decoded picture: its pixels (what the cache writes) and how to draw them.
struct NftSprite {
    std::string url;
    std::shared_ptr<cairo_surface_t> pixels;
    int width = 0, height = 0;
    // Drawn whole, centred, scaled to the box it is shown in.
    Picture picture() const;
};

// Larger files or pictures than these are refused rather than decoded.
inline constexpr std::size_t kMaxNftImageBytes = 4u * 1024u * 1024u;
inline constexpr int kMaxNftImageSide = 2048;

// None when the bytes are not a PNG within the limits.
std::optional<NftSprite> DecodeNftPng(const std::string& url, const std::string& bytes);
// The picture as PNG bytes; empty when it cannot be encoded.
std::string EncodeNftPng(const NftSprite& sprite);

// Fetches the address with the framework's HTTP client; none (after the log
// line "nft image download failed") on a connection, protocol or decoding
// failure.
void DownloadNftImage(const std::string& url, std::function<void(std::optional<NftSprite>)> done);

class NftImageCache {
public:
    static constexpr const char* kFolder = "NFTS";

    // `persistentFolder` empty: nothing is kept (reads find nothing, writes fail).
    explicit NftImageCache(std::filesystem::path persistentFolder);

    // The address without "https://", "http://", ".", " " and "/".
    static std::string FileName(const std::string& url);

    // Writes the picture as PNG (the folder is made on the first write).
    // False, with the error logged, when it could not be written.
    bool storeNFTImage(const NftSprite& sprite, const std::string& url);
    // The stored picture, from the next frame; none when missing or unreadable.
    void getStoredImageAsync(const std::string& url, std::function<void(std::optional<NftSprite>)> callback);
    std::optional<NftSprite> ReadStored(const std::string& url) const;

    std::filesystem::path folder() const;

private:
    std::filesystem::path root_;
};

}  // namespace Ostrel::Wallet
