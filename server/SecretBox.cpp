/*
 * Produces random values and seals secrets with AES-256-GCM. The text, UUID and number generators
 * all draw from RandomBytes, which ends the process when the random source fails. A SecretBox gets
 * its 32-byte key from OpenOrCreate or WithKey; Seal packs nonce, ciphertext and tag into one
 * string, and Open takes that layout apart, so the two must change together. Both calls need the
 * same context.
 */
#include "server/SecretBox.hpp"

#include <cstring>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace server {
namespace {

constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

}  // namespace

std::string RandomBytes(std::size_t count) {
    std::string out(count, '\0');
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
        // Without a working random source no credential may be issued at all.
        std::fputs("brightpip-server: the system random generator failed\n", stderr);
        std::abort();
    }
    return out;
}

std::string Base64Encode(std::string_view bytes) {
    // EVP_EncodeBlock also writes a closing NUL, hence the extra byte: 4 input bytes need 4 * 2 +
    // 1 = 9, and resizing to n = 8 drops it.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string RandomBase64(std::size_t bytes) { return Base64Encode(RandomBytes(bytes)); }

std::uint64_t RandomBelow(std::uint64_t bound) {
    if (bound == 0) return 0;
    const std::string bytes = RandomBytes(sizeof(std::uint64_t));
    std::uint64_t r = 0;
    std::memcpy(&r, bytes.data(), sizeof r);
    return r % bound;
}

std::string RandomUuid() {
    std::string b = RandomBytes(16);
    // Byte 6 gets version 4 in its high half and byte 8 the variant bits 10, as a random UUID
    // requires: 0xff becomes 0x4f and 0xbf.
    b[6] = static_cast<char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<char>((b[8] & 0x3f) | 0x80);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        auto c = static_cast<unsigned char>(b[i]);
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0x0f]);
    }
    return out;
}

// Needs an alphabet of 1 to 256 characters: an empty one would divide by zero, and a longer one
// would make the limit 0 and reject every byte forever.
std::string RandomAlphanumeric(std::size_t length, std::string_view alphabet) {
    std::string out;
    out.reserve(length);
    // Rejection sampling keeps every symbol equally likely.
    const unsigned limit = 256 - (256 % alphabet.size());
    while (out.size() < length) {
        for (char c : RandomBytes(length * 2)) {
            auto v = static_cast<unsigned char>(c);
            // With 62 symbols the limit is 248; bytes 248 to 255 are dropped because they would
            // favour the first eight symbols.
            if (v >= limit) continue;
            out.push_back(alphabet[v % alphabet.size()]);
            if (out.size() == length) break;
        }
    }
    return out;
}

Result<SecretBox> SecretBox::OpenOrCreate(const std::filesystem::path& keyFile) {
    using R = Result<SecretBox>;
    std::array<std::uint8_t, 32> key{};
    int fd = ::open(keyFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // O_EXCL makes this fail if the file exists, so a key that merely could not be opened, or
        // that another process has just created, is not overwritten.
        fd = ::open(keyFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0) return R::Fail("cannot create key file " + keyFile.string());
        std::string fresh = RandomBytes(key.size());
        // Flushed with fsync before the key is handed out, since values sealed under a lost key
        // could not be opened.
        bool written = ::write(fd, fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size()) && ::fsync(fd) == 0;
        ::close(fd);
        if (!written) return R::Fail("cannot write key file " + keyFile.string());
        std::copy(fresh.begin(), fresh.end(), key.begin());
        return R::Ok(SecretBox(key));
    }
    struct stat info {};
    // Checked on the open descriptor, so the mode belongs to the file that is read next. 0600
    // passes; 0640 is refused.
    if (::fstat(fd, &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        return R::Fail("key file " + keyFile.string() + " must be readable by its owner only (chmod 600)");
    }
    ssize_t got = ::read(fd, key.data(), key.size());
    ::close(fd);
    if (got != static_cast<ssize_t>(key.size())) return R::Fail("key file " + keyFile.string() + " is damaged");
    return R::Ok(SecretBox(key));
}

std::string SecretBox::Seal(std::string_view plain, std::string_view context) const {
    // GCM needs a new nonce for every value sealed under one key. It is stored in front for Open,
    // so a 5-byte text gives 12 + 5 + 16 = 33 bytes.
    std::string nonce = RandomBytes(kNonceSize);
    std::string out = nonce;
    out.resize(kNonceSize + plain.size() + kTagSize);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    auto* cipher = reinterpret_cast<unsigned char*>(out.data() + kNonceSize);
    EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key_.data(),
                       reinterpret_cast<const unsigned char*>(nonce.data()));
    // A null output pointer feeds the context in as authenticated data only; it is not stored in
    // the result.
    EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(context.data()),
                      static_cast<int>(context.size()));
    EVP_EncryptUpdate(ctx.get(), cipher, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                      static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx.get(), cipher + len, &len);
    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out.data() + kNonceSize + plain.size());
    return out;
}

Result<std::string> SecretBox::Open(std::string_view sealed, std::string_view context) const {
    using R = Result<std::string>;
    // Also keeps the subtraction below from wrapping; exactly 28 bytes is a sealed empty text.
    if (sealed.size() < kNonceSize + kTagSize) return R::Fail("sealed value too short");
    const std::size_t textSize = sealed.size() - kNonceSize - kTagSize;
    std::string plain(textSize, '\0');
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key_.data(),
                       reinterpret_cast<const unsigned char*>(sealed.data()));
    EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(context.data()),
                      static_cast<int>(context.size()));
    EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len,
                      reinterpret_cast<const unsigned char*>(sealed.data() + kNonceSize), static_cast<int>(textSize));
    std::string tag(sealed.substr(kNonceSize + textSize));
    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data());
    // The tag is verified here, so plain must not be used earlier. A wrong key, a different
    // context and a changed byte all fail alike.
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &len) != 1)
        return R::Fail("sealed value does not open with this key");
    return R::Ok(std::move(plain));
}

}  // namespace server
