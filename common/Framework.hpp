#pragma once
// What the framework needs from the app, installed once at start:
//
//   engine::net::HttpClient http(options);           // app calls http.Poll() every frame
//   platform::DesktopPlatform device(prefs, version, loopback);
//   auto framework = Ostrel::Framework::Install({&http, device.services(), deployment});
//
// While the returned installation lives, framework code reaches these
// through the accessors below. Destroying it puts every static of the
// framework (hub, account, recorder, sender, caches) back to a fresh
// process, which is also what keeps tests apart.

#include <memory>

#include "common/DeploymentSettings.hpp"
#include "platform/Platform.hpp"

namespace engine::net {
class HttpClient;
}

namespace Ostrel {

struct FrameworkContext {
    engine::net::HttpClient* http = nullptr;
    platform::Services platform;
    DeploymentSettings deployment;
};

class Framework {
public:
    class Installation {
    public:
        ~Installation();
        Installation(const Installation&) = delete;
        Installation& operator=(const Installation&) = delete;

    private:
        friend class Framework;
        Installation() = default;
    };

    // One at a time; a second Install while one lives returns null.
    [[nodiscard]] static std::unique_ptr<Installation> Install(FrameworkContext context);
    static bool Installed();

    static engine::net::HttpClient& Http();
    static const platform::Services& Platform();
    static const DeploymentSettings& Deployment();

    // Registers a reset to run when the installation ends (framework statics
    // that live outside common/ use it).
    static void AtTeardown(void (*reset)());
};

}  // namespace Ostrel
