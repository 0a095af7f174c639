/*
 * Makes a self-signed CA and a server certificate signed by it, both with P-256 keys, and writes
 * them as PEM files. Each certificate is filled in by MakeCert, then given its extensions, and
 * signed last, because the signature covers all of that. A returned text names the step that
 * failed, and nullopt means that every file was written. The CA key is never written out.
 */
#include "tests/engine/net/TestCertificates.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace testcerts {

namespace {

struct KeyFree { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
struct CertFree { void operator()(X509* c) const { X509_free(c); } };
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Some values are worked out from the certificates in this context: "hash" is taken from the
    // subject's public key, so the key must be set before this is called.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext stores a copy, so the extension is freed here whether or not it was added.
    X509_EXTENSION_free(ext);
    return ok;
}

// A null issuer makes the certificate name itself as issuer, as a root does. The result is
// unsigned, and the caller signs it after adding extensions.
Cert MakeCert(EVP_PKEY* key, const char* common_name, X509* issuer, long serial) {
    Cert cert(X509_new());
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago, which tolerates small clock differences, until 24 hours from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24L * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1,
                               0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    return cert;
}

// Writes the certificate if there is one and the key otherwise. The key goes out unencrypted, as
// no cipher is given, so a server can load it without a password.
bool WritePem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    const bool ok = cert ? PEM_write_X509(f, cert) == 1
                         : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(f);
    return ok;
}

}  // namespace

// The directory must exist already, since opening a file does not create it. Files written before
// a later one fails are left in place.
std::optional<std::string> WriteCertificates(const std::filesystem::path& dir, const std::string& ip) {
    Key ca_key(EVP_EC_gen("P-256"));
    Key server_key(EVP_EC_gen("P-256"));
    if (!ca_key || !server_key) return "key generation failed";

    Cert ca = MakeCert(ca_key.get(), "Brightpip Test CA", nullptr, 1);
    if (!AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE") ||
        !AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
        !AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash"))
        return "CA extensions failed";
    if (X509_sign(ca.get(), ca_key.get(), EVP_sha256()) == 0) return "CA signing failed";

    // Issuer name and signing key both belong to the CA, which is what links the chain. Serial 2
    // differs from the CA's 1 because one issuer must not use a number twice.
    Cert server = MakeCert(server_key.get(), ip.c_str(), ca.get(), 2);
    const std::string san = "IP:" + ip;
    if (!AddExtension(server.get(), ca.get(), NID_basic_constraints, "CA:FALSE") ||
        !AddExtension(server.get(), ca.get(), NID_subject_alt_name, san.c_str()) ||
        !AddExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth"))
        return "server extensions failed";
    if (X509_sign(server.get(), ca_key.get(), EVP_sha256()) == 0) return "server signing failed";

    if (!WritePem(dir / "ca.pem", ca.get(), nullptr) || !WritePem(dir / "server.pem", server.get(), nullptr) ||
        !WritePem(dir / "server.key", nullptr, server_key.get()))
        return "cannot write the PEM files";
    return std::nullopt;
}

}  // namespace testcerts
