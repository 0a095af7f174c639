/*
 * Turns NFT pictures from PNG bytes into cairo surfaces and back, fetches them over HTTP and keeps
 * them as files. Downloaded and stored bytes pass through the same decoder, so the size limits
 * hold for both. A picture is stored by encoding its surface again, not by saving the received
 * bytes, under a name derived from its address; reading derives the same name. Failures are logged
 * and come back as an empty optional or false.
 */
#include "wallet/NftImageCache.hpp"

#include <cairo.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/Framework.hpp"
#include "common/storage/Debug.hpp"
#include "engine/net/HttpClient.hpp"

namespace Ostrel::Wallet {

namespace {

constexpr const char* kTag = "NFTS";

// cairo reads and writes PNGs through callbacks over these two.
struct ByteSource {
    // A reference, so the bytes must outlive the decode; DecodeNftPng reads everything before it
    // returns.
    const std::string& bytes;
    std::size_t at = 0;
};

cairo_status_t ReadBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* source = static_cast<ByteSource*>(closure);
    // The position never passes the size, so this unsigned subtraction cannot wrap. A truncated
    // file ends here as a read error instead of a read past the end.
    if (source->bytes.size() - source->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, source->bytes.data() + source->at, length);
    source->at += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The width and height in the header chunk, checked before decoding: a small
// file can claim a picture that would need gigabytes once decoded.
bool HeaderWithinLimits(const std::string& bytes) {
    static const std::string kMagic("\x89PNG\r\n\x1a\n", 8);
    // 24 bytes cover the signature (8), the chunk length and type (4 each), and the width and
    // height (4 each), so the reads at 16 and 20 stay inside.
    if (bytes.size() < 24 || bytes.compare(0, 8, kMagic) != 0) return false;
    auto side = [&](std::size_t offset) {
        std::uint64_t v = 0;
        // Big-endian, and the cast keeps bytes above 127 from turning negative. The bytes 0, 0, 8,
        // 0 give 8 * 256 = 2048, which is still accepted; 0, 0, 8, 1 give 2049 and are refused.
        for (std::size_t i = offset; i < offset + 4; ++i) v = v * 256 + static_cast<unsigned char>(bytes[i]);
        return v;
    };
    const std::uint64_t w = side(16), h = side(20);
    return w > 0 && h > 0 && w <= static_cast<std::uint64_t>(kMaxNftImageSide) &&
           h <= static_cast<std::uint64_t>(kMaxNftImageSide);
}

}  // namespace

Picture NftSprite::picture() const {
    // The painter holds its own share of the surface, so the picture can still be drawn after the
    // sprite is gone.
    auto surface = pixels;
    const int w = width, h = height;
    return Picture{"nft:" + url, [surface, w, h](cairo_t* cr, int boxW, int boxH) {
                       if (!surface || w <= 0 || h <= 0) return;
                       cairo_save(cr);
                       // Each axis has its own factor, so the picture fills the box: 520 by 260
                       // pixels in a 130 by 130 box are scaled by 0.25 and 0.5.
                       cairo_scale(cr, static_cast<double>(boxW) / w, static_cast<double>(boxH) / h);
                       cairo_set_source_surface(cr, surface.get(), 0, 0);
                       cairo_paint(cr);
                       cairo_restore(cr);
                   }};
}

std::optional<NftSprite> DecodeNftPng(const std::string& url, const std::string& bytes) {
    // Both limits are checked before cairo sees the data, because decoding is what allocates the
    // pixels.
    if (bytes.size() > kMaxNftImageBytes || !HeaderWithinLimits(bytes)) return std::nullopt;
    ByteSource source{bytes};
    std::shared_ptr<cairo_surface_t> surface(cairo_image_surface_create_from_png_stream(ReadBytes, &source),
                                             cairo_surface_destroy);
    // On failure cairo returns a surface in an error state, not null, so the status has to be
    // asked. Destroying such a surface is allowed.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    NftSprite sprite;
    sprite.url = url;
    sprite.width = cairo_image_surface_get_width(surface.get());
    sprite.height = cairo_image_surface_get_height(surface.get());
    sprite.pixels = std::move(surface);
    return sprite;
}

std::string EncodeNftPng(const NftSprite& sprite) {
    std::string out;
    if (!sprite.pixels ||
        cairo_surface_write_to_png_stream(sprite.pixels.get(), AppendBytes, &out) != CAIRO_STATUS_SUCCESS)
        return {};
    return out;
}

void DownloadNftImage(const std::string& url, std::function<void(std::optional<NftSprite>)> done) {
    // Every failure ends here, so the warning always comes with an empty answer to done.
    auto failed = [done](const std::string& why) {
        Debug::LogWarning("nft image download failed", kTag);
        Debug::LogInfo(why, kTag);
        if (done) done(std::nullopt);
    };
    // In this case done runs before the function returns, so callers must be ready for an
    // immediate answer.
    if (!Framework::Installed()) return failed("no network client");
    Framework::Http().Send(engine::net::Request(engine::net::Method::Get, url),
                           [url, done, failed](engine::net::Response r) {
                               // An empty error text means the server did reply, and the status
                               // code is logged instead, such as "status 404".
                               if (!r.Succeeded())
                                   return failed(r.error.empty() ? "status " + std::to_string(r.status) : r.error);
                               auto sprite = DecodeNftPng(url, r.body);
                               if (!sprite) return failed("not a PNG picture within the limits");
                               if (done) done(std::move(sprite));
                           });
}

// ---- the cache -----------------------------------------------------------------

NftImageCache::NftImageCache(std::filesystem::path persistentFolder) : root_(std::move(persistentFolder)) {}

std::string NftImageCache::FileName(const std::string& url) {
    std::string name = url;
    for (const char* cut : {"https://", "http://", ".", " ", "/"}) {
        const std::size_t n = std::strlen(cut);
        for (std::size_t at = name.find(cut); at != std::string::npos; at = name.find(cut, at)) name.erase(at, n);
    }
    return name;
}

std::filesystem::path NftImageCache::folder() const { return root_.empty() ? root_ : root_ / kFolder; }

bool NftImageCache::storeNFTImage(const NftSprite& sprite, const std::string& url) {
    const std::string name = FileName(url);
    // What is left of the address may still not be a file name of this folder.
    if (root_.empty() || name.empty() || name.find('\0') != std::string::npos) {
        Debug::LogError("Error Storing Image: no file for " + name, kTag);
        return false;
    }
    const std::string png = EncodeNftPng(sprite);
    if (png.empty()) {
        Debug::LogError("Error Storing Image: the picture could not be encoded", kTag);
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder(), ec);
    if (ec) {
        Debug::LogError("Error Storing Image: " + ec.message(), kTag);
        return false;
    }
    // Written beside and moved into place, so a failed write never leaves half a file.
    const auto target = folder() / name;
    // FileName removes every dot, so a ".part" name cannot be the name of a stored picture.
    const auto partial = folder() / (name + ".part");
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(png.data(), static_cast<std::streamsize>(png.size()));
        // Closed before the check, because buffered bytes may fail to reach the disk only at this
        // point.
        out.close();
        if (!out) {
            std::filesystem::remove(partial, ec);
            Debug::LogError("Error Storing Image: cannot write " + name, kTag);
            return false;
        }
    }
    // The rename replaces an older file of the same name.
    std::filesystem::rename(partial, target, ec);
    if (ec) {
        std::filesystem::remove(partial, ec);
        Debug::LogError("Error Storing Image: " + ec.message(), kTag);
        return false;
    }
    Debug::Log("File " + name + " Written On Disk!", kTag);
    return true;
}

std::optional<NftSprite> NftImageCache::ReadStored(const std::string& url) const {
    const std::string name = FileName(url);
    const auto path = folder() / name;
    std::error_code ec;
    // An address that was never stored also ends here, so this line is logged on an ordinary first
    // view.
    if (root_.empty() || name.empty() || !std::filesystem::is_regular_file(path, ec)) {
        Debug::LogError("File " + name + " Does Not Exist!", kTag);
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        Debug::LogError("Error Getting Stored Image: cannot read " + name, kTag);
        return std::nullopt;
    }
    // Checked like a download, since the file may have been damaged or replaced since it was
    // written.
    auto sprite = DecodeNftPng(url, bytes);
    if (!sprite) Debug::LogError("Error Getting Stored Image: " + name + " is not a PNG picture", kTag);
    return sprite;
}

void NftImageCache::getStoredImageAsync(const std::string& url,
                                        std::function<void(std::optional<NftSprite>)> callback) {
    // The file is read and decoded right here, on the caller's time; only the answer is deferred.
    // Without the framework the callback runs before this function returns.
    auto read = ReadStored(url);
    if (!callback) return;
    if (Framework::Installed())
        Framework::Http().Defer([callback, read = std::move(read)]() mutable { callback(std::move(read)); });
    else
        callback(std::move(read));
}

}  // namespace Ostrel::Wallet
