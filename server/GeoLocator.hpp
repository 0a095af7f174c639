#pragma once
// Country of a client address from the GeoIP country databases (IPv4 and
// IPv6). Loopback, private and link-local addresses, and addresses the
// database does not know, give the configured default country.

#include <memory>
#include <mutex>
#include <string>

namespace server {

class GeoLocator {
public:
    GeoLocator(const std::string& v4Database, const std::string& v6Database, std::string defaultCountry);
    ~GeoLocator();
    GeoLocator(const GeoLocator&) = delete;
    GeoLocator& operator=(const GeoLocator&) = delete;

    std::string CountryOf(const std::string& address) const;
    bool HasDatabase() const;

    // Loopback, private (RFC 1918, unique-local), link-local, shared (100.64/10) or unspecified.
    static bool IsLocalAddress(const std::string& address);

private:
    struct Databases;
    std::unique_ptr<Databases> db_;
    std::string defaultCountry_;
    mutable std::mutex mutex_;
};

}  // namespace server
