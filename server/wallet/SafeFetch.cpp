/*
 * Fetches a small document over HTTPS, and only from a host whose addresses are all public.
 * FetchJson splits the URL, resolves the host, judges each IPv4 or IPv6 result by its range, and
 * ties the connection to the first address it checked. The first step that fails ends the fetch
 * with a reason in the Result, so a refused URL or address never gets a connection. The address
 * test and a percent-encoder for building URLs can also be used by themselves.
 */
#include "server/wallet/SafeFetch.hpp"

#include <httplib.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace server::wallet {
namespace {

struct Url {
    std::string host;
    int port = 443;
    std::string target;  // path and query
};

// Cuts the URL by hand into host, port and request target. A rest of "host:8443?x=1#top" gives
// port 8443 and target "/?x=1": the fragment is dropped, as it is not meant for the server, and a
// bare query gets its slash.
Result<Url> ParseHttpsUrl(const std::string& url) {
    using R = Result<Url>;
    constexpr std::string_view kScheme = "https://";
    if (url.size() > 2048) return R::Fail("the address is too long");
    if (url.compare(0, kScheme.size(), kScheme) != 0) return R::Fail("only HTTPS addresses are followed");
    if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; }))
        return R::Fail("the address has spaces or control characters");
    const std::string rest = url.substr(kScheme.size());
    const std::size_t end = rest.find_first_of("/?#");
    const std::string authority = rest.substr(0, end);
    std::string target = end == std::string::npos ? "/" : rest.substr(end);
    if (const std::size_t hash = target.find('#'); hash != std::string::npos) target.resize(hash);
    if (target.empty() || target[0] == '?') target = "/" + target;
    if (authority.find('@') != std::string::npos) return R::Fail("the address carries a user name");
    Url out;
    out.target = target;
    std::string host = authority;
    // An IPv6 literal has colons of its own, so the brackets come off before a port is looked for.
    if (!host.empty() && host[0] == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string::npos) return R::Fail("the address has a broken IPv6 literal");
        out.host = host.substr(1, close - 1);
        host = host.substr(close + 1);
        if (!host.empty() && host[0] != ':') return R::Fail("the address has a broken port");
        if (!host.empty()) host = host.substr(1);
        else host.clear();
        if (!host.empty()) {
            if (host.size() > 5 || !std::all_of(host.begin(), host.end(), ::isdigit)) return R::Fail("bad port");
            out.port = std::stoi(host);
        }
    } else {
        const std::size_t colon = host.rfind(':');
        if (colon != std::string::npos) {
            const std::string port = host.substr(colon + 1);
            // Five digits at most keep std::stoi from overflowing; 99999 still passes here and is
            // refused by the range check at the end.
            if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit))
                return R::Fail("the address has a broken port");
            out.port = std::stoi(port);
            host.resize(colon);
        }
        out.host = host;
    }
    if (out.host.empty() || out.port <= 0 || out.port > 65535) return R::Fail("the address names no host");
    return R::Ok(std::move(out));
}

// Compares the top `bits` bits of two host-order addresses. With 8 bits the mask is 0xff000000, so
// 0x0a010203 lies in 0x0a000000. Zero bits need their own case because shifting a 32-bit value by
// 32 is undefined.
bool InV4(std::uint32_t a, std::uint32_t net, int bits) {
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return (a & mask) == (net & mask);
}

bool PublicV4(std::uint32_t a, bool allowLoopback) {
    // The table below has no entry for loopback, so this line alone refuses it when allowLoopback
    // is off.
    if (InV4(a, 0x7f000000, 8)) return allowLoopback;
    static constexpr struct {
        std::uint32_t net;
        int bits;
    } kBlocked[] = {
        {0x00000000, 8},  {0x0a000000, 8},  {0x64400000, 10}, {0xa9fe0000, 16}, {0xac100000, 12},
        {0xc0000000, 24}, {0xc0000200, 24}, {0xc0a80000, 16}, {0xc6120000, 15}, {0xc6336400, 24},
        {0xcb007100, 24}, {0xe0000000, 4},  {0xf0000000, 4},
    };
    return std::none_of(std::begin(kBlocked), std::end(kBlocked), [&](const auto& b) { return InV4(a, b.net, b.bits); });
}

// Takes 16 bytes in network order. Loopback and IPv4-mapped addresses must be settled early: both
// start with zero bytes and would fail the last check whatever allowLoopback says.
bool PublicV6(const unsigned char* b, bool allowLoopback) {
    static constexpr unsigned char kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static constexpr unsigned char kUnspecified[16] = {};
    if (std::memcmp(b, kLoopback, 16) == 0) return allowLoopback;
    if (std::memcmp(b, kUnspecified, 16) == 0) return false;
    // IPv4-mapped: judged as the IPv4 address.
    static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(b, kMapped, 12) == 0)
        return PublicV4((std::uint32_t{b[12]} << 24) | (std::uint32_t{b[13]} << 16) | (std::uint32_t{b[14]} << 8) | b[15],
                        allowLoopback);
    if ((b[0] & 0xfe) == 0xfc) return false;                  // unique local
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return false;  // link local
    if (b[0] == 0xff) return false;                           // multicast
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0d && b[3] == 0xb8) return false;  // documentation
    if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xff && b[3] == 0x9b) return false;  // NAT64: hides an IPv4 one
    if (b[0] == 0x20 && b[1] == 0x02) return false;  // 6to4: hides an IPv4 one
    // The mask keeps the top three bits, so only a first byte from 0x20 to 0x3f gets past.
    if ((b[0] & 0xe0) != 0x20) return false;          // outside global unicast
    return true;
}

// Every address of `host`, each of which must be public; the first one to connect to.
Result<std::string> ResolvePublic(const std::string& host, bool allowLoopback) {
    using R = Result<std::string>;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo from listing an address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found); rc != 0 || !found)
        return R::Fail("the host " + host + " does not resolve");
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
    std::string first;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        if (a->ai_family == AF_INET)
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr, text, sizeof text);
        else if (a->ai_family == AF_INET6)
            ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr, text, sizeof text);
        else
            continue;
        // One non-public address refuses the whole host, even when public ones came before it.
        if (!IsPublicAddress(text, allowLoopback)) return R::Fail("the host " + host + " is not a public address");
        if (first.empty()) first = text;
    }
    if (first.empty()) return R::Fail("the host " + host + " has no usable address");
    return R::Ok(first);
}

}  // namespace

bool IsPublicAddress(const std::string& ip, bool allowLoopback) {
    in_addr v4{};
    // inet_pton stores network byte order while PublicV4 compares in host order, hence ntohl.
    if (::inet_pton(AF_INET, ip.c_str(), &v4) == 1) return PublicV4(ntohl(v4.s_addr), allowLoopback);
    in6_addr v6{};
    if (::inet_pton(AF_INET6, ip.c_str(), &v6) == 1) return PublicV6(v6.s6_addr, allowLoopback);
    // Host names and malformed text end up here, so a name must be resolved first.
    return false;
}

// Works byte by byte: a slash becomes %2F, and a two-byte UTF-8 letter becomes two escapes. The
// bytes must be unsigned, since a negative one would break both isalnum and the index c >> 4.
std::string EncodeComponent(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

Result<FetchedDocument> FetchJson(const std::string& url, const FetchPolicy& policy) {
    using R = Result<FetchedDocument>;
    auto parsed = ParseHttpsUrl(url);
    if (!parsed) return R::Fail(parsed.error());
    auto ip = ResolvePublic(parsed->host, policy.allowLoopback);
    if (!ip) return R::Fail(ip.error());

    httplib::SSLClient client(parsed->host, parsed->port);
    // The host name still serves the certificate check, but the connection goes to the checked
    // address. Without the map the client would look the name up again and might get a different
    // answer.
    client.set_hostname_addr_map({{parsed->host, *ip}});
    client.enable_server_certificate_verification(true);
    if (!policy.caFile.empty()) client.set_ca_cert_path(policy.caFile.c_str());
    // httplib takes seconds and microseconds apart: 1500 ms becomes 1 and 500000.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(policy.timeout);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(policy.timeout - seconds);
    client.set_connection_timeout(seconds.count(), micros.count());
    client.set_read_timeout(seconds.count(), micros.count());
    client.set_write_timeout(seconds.count(), micros.count());
    // A redirect could name a host that has not been through ResolvePublic.
    client.set_follow_location(false);
    client.set_keep_alive(false);

    FetchedDocument out;
    bool tooBig = false;
    const httplib::Headers headers{{"Accept", "application/json"}, {"User-Agent", "brightpip-server"}};
    auto result = client.Get(
        parsed->target, headers,
        [&](const httplib::Response& response) {
            out.status = response.status;
            return true;
        },
        [&](const char* data, std::size_t length) {
            // Tested before the append, so the body never grows past maxBytes, while a reply of
            // exactly that size passes. Returning false cancels the transfer.
            if (out.body.size() + length > policy.maxBytes) {
                tooBig = true;
                return false;
            }
            out.body.append(data, length);
            return true;
        });
    // Must come before the check of result, which a cancelled transfer also makes false; the
    // caller would then read "no answer".
    if (tooBig) return R::Fail("the reply of " + parsed->host + " is larger than " + std::to_string(policy.maxBytes) + " bytes");
    if (!result) return R::Fail("no answer from " + parsed->host + ": " + httplib::to_string(result.error()));
    // Other statuses, 404 and 500 included, are returned as a success with the body unparsed, so
    // the caller has to look at status.
    if (out.status >= 300 && out.status < 400) return R::Fail(parsed->host + " answered with a redirect, which is not followed");
    return R::Ok(std::move(out));
}

}  // namespace server::wallet
