/*
 * Starts an embedded server with a fresh certificate, talks to it over verified HTTPS, then checks
 * that a start with an absent key file fails.
 */
#include "tests/server/ServerFixture.hpp"
#include "tests/server/TestCertificate.hpp"


#include <cstdio>

namespace server::testing {
namespace {

TEST(TlsServer, ServesHttpsWithTheGivenCertificate) {
    const auto dir = FreshFolder("tls");
    ASSERT_TRUE(WriteSelfSigned(dir / "cert.pem", dir / "key.pem"));
    ServerOptions options;
    options.dataDir = dir / "data";
    options.tlsCertFile = (dir / "cert.pem").string();
    options.tlsKeyFile = (dir / "key.pem").string();
    EmbeddedServer server(options);
    auto url = server.Start();
    ASSERT_TRUE(url) << url.error();
    // A search limited to position 0 is a prefix test; the port after it is not fixed.
    EXPECT_EQ(url->rfind("https://127.0.0.1:", 0), 0u);
    {
        httplib::SSLClient client("127.0.0.1", server.Port());
        // The certificate is its own CA, so loading it as the trust root lets verification pass.
        client.set_ca_cert_path((dir / "cert.pem").c_str());
        client.enable_server_certificate_verification(true);
        auto time = client.Get("/live/time");
        ASSERT_TRUE(time) << httplib::to_string(time.error());
        EXPECT_EQ(time->status, 200);
        auto settings = client.Post("/live/GameSettings", "{}", "application/json");
        ASSERT_TRUE(settings);
        // Links in the settings name the scheme the client used.
        EXPECT_NE(settings->body.find("https://127.0.0.1:" + std::to_string(server.Port()) + "/public/terms.html"),
                  std::string::npos);
    }
    server.Stop();

    // Only the key path differs from the options that just worked, so the failed start comes down
    // to that file.
    ServerOptions broken = options;
    broken.tlsKeyFile = (dir / "missing.pem").string();
    EmbeddedServer refused(broken);
    EXPECT_FALSE(refused.Start());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace server::testing
