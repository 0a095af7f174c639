/*
 * Builds the time address from the deployment's base URL and sends one GET to it. The caller gets
 * a shared TimeProbe back at once, and the reply writes its outcome there later.
 */
#include "common/TimeEndpoint.hpp"

#include "common/Framework.hpp"
#include "common/OstrelHTTPRequestHandler.hpp"
#include "engine/net/HttpClient.hpp"

namespace Ostrel {

std::string TimeEndpointUrl() {
    // With no framework installed the result is the bare path. Trailing slashes go first, so
    // "host//" gives "host/live/time".
    std::string base = Framework::Installed() ? Framework::Deployment().timeApiBaseUrl : std::string();
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/live/time";
}

std::shared_ptr<TimeProbe> ProbeTimeEndpoint() {
    auto probe = std::make_shared<TimeProbe>();
    if (!Framework::Installed()) {
        probe->done = true;
        probe->error = "no back end is configured";
        return probe;
    }
    Framework::Http().Send(engine::net::Request{engine::net::Method::Get, TimeEndpointUrl(), {}, {}},
                           [probe](engine::net::Response r) {
                               if (r.TransportFailed())
                                   probe->error = r.error;
                               else if (!r.Succeeded())
                                   probe->error = OstrelHTTPRequestHandler::ErrorText(r.status, r.body);
                               else
                                   probe->body = std::move(r.body);
                               // Set after error or body, so a routine that sees it finds the
                               // outcome already written.
                               probe->done = true;
                           });
    return probe;
}

}  // namespace Ostrel
