/*
 * Turns a client address into a country code using two optional GeoIP databases. CountryOf first
 * drops addresses that IsLocalAddress recognises, then strips an IPv4-mapped prefix and picks the
 * database by whether a colon remains. Each path without a usable code ends in defaultCountry_, so
 * callers get no error to handle. Databases owns both handles and is filled once by the
 * constructor.
 */
#include "server/GeoLocator.hpp"

#include "server/Log.hpp"

#include <GeoIP.h>
#include <arpa/inet.h>

#include <cstring>
#include <filesystem>

namespace server {

struct GeoLocator::Databases {
    GeoIP* v4 = nullptr;
    GeoIP* v6 = nullptr;
    ~Databases() {
        if (v4) GeoIP_delete(v4);
        if (v6) GeoIP_delete(v6);
    }
};

namespace {

// Null means "no database" to the callers, whether the path is empty, missing or unreadable; only
// a file that exists but fails to open is logged here.
GeoIP* OpenDatabase(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) return nullptr;
    // Mapped, not copied: the embedded server would otherwise hold 10 MB of
    // country tables in every game process; lookups stay read-only and safe
    // across the worker threads.
    GeoIP* db = GeoIP_open(path.c_str(), GEOIP_MMAP_CACHE | GEOIP_SILENCE);
    if (!db) log::Warning("cannot open the GeoIP database {}", path);
    return db;
}

// "::ffff:1.2.3.4" is an IPv4 client on a dual-stack socket.
std::string Unmapped(const std::string& address) {
    // Only the dotted form is unwrapped; a mapped address written in hex groups stays IPv6.
    static constexpr std::string_view kPrefix = "::ffff:";
    if (address.size() > kPrefix.size() && address.compare(0, kPrefix.size(), kPrefix) == 0 &&
        address.find('.') != std::string::npos)
        return address.substr(kPrefix.size());
    return address;
}

}  // namespace

GeoLocator::GeoLocator(const std::string& v4Database, const std::string& v6Database, std::string defaultCountry)
    : db_(std::make_unique<Databases>()), defaultCountry_(std::move(defaultCountry)) {
    db_->v4 = OpenDatabase(v4Database);
    db_->v6 = OpenDatabase(v6Database);
    if (!db_->v4) log::Warning("no GeoIP country database; every client gets the default country {}", defaultCountry_);
}

GeoLocator::~GeoLocator() = default;

bool GeoLocator::HasDatabase() const { return db_->v4 != nullptr; }

bool GeoLocator::IsLocalAddress(const std::string& text) {
    const std::string address = Unmapped(text);
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        const std::uint32_t a = ntohl(v4.s_addr);
        auto in = [&](std::uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
        return a == 0 || in(0x7f000000, 8) || in(0x0a000000, 8) || in(0xac100000, 12) || in(0xc0a80000, 16) ||
               in(0xa9fe0000, 16) || in(0x64400000, 10);
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
        static const in6_addr kZero{};
        const unsigned char* b = v6.s6_addr;
        const bool loopback = std::memcmp(b, kZero.s6_addr, 15) == 0 && b[15] == 1;
        const bool unspecified = std::memcmp(b, kZero.s6_addr, 16) == 0;
        // Masking the lowest bit accepts both 0xfc and 0xfd as first byte.
        const bool uniqueLocal = (b[0] & 0xfe) == 0xfc;
        const bool linkLocal = b[0] == 0xfe && (b[1] & 0xc0) == 0x80;
        return loopback || unspecified || uniqueLocal || linkLocal;
    }
    return true;  // not an address at all: nothing to look up
}

std::string GeoLocator::CountryOf(const std::string& text) const {
    // This also catches text that is no address, so the lookups below get only text that inet_pton
    // accepted.
    if (IsLocalAddress(text)) return defaultCountry_;
    const std::string address = Unmapped(text);
    const char* code = nullptr;
    std::lock_guard lock(mutex_);
    if (address.find(':') == std::string::npos) {
        if (db_->v4) code = GeoIP_country_code_by_addr(db_->v4, address.c_str());
    } else if (db_->v6) {
        code = GeoIP_country_code_by_addr_v6(db_->v6, address.c_str());
    }
    // "--" is the library's code for an unknown country.
    if (!code || !*code || std::strcmp(code, "--") == 0) return defaultCountry_;
    return code;
}

}  // namespace server
