#pragma once
// A throw-away private CA and a server certificate it signed, written as PEM
// files (ca.pem, server.pem, server.key) for TLS tests on loopback.

#include <filesystem>
#include <optional>
#include <string>

namespace testcerts {

// ip: the address the server certificate names (subjectAltName IP).
std::optional<std::string> WriteCertificates(const std::filesystem::path& dir, const std::string& ip);

}  // namespace testcerts
