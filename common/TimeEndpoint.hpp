#pragma once
// The time API: GET "/live/time" under the time API base URL, answering
// {"time": <Unix milliseconds>}. Used as the connectivity probe too.

#include <cstdint>
#include <memory>
#include <string>

#include <boost/describe/class.hpp>

namespace Ostrel {

struct TimeResponse {
    std::int64_t time = 0;
};
BOOST_DESCRIBE_STRUCT(TimeResponse, (), (time))

// Filled in by the reply; a routine waits on `done`.
struct TimeProbe {
    bool done = false;
    std::string error;  // empty on success
    std::string body;
};

std::string TimeEndpointUrl();
std::shared_ptr<TimeProbe> ProbeTimeEndpoint();

}  // namespace Ostrel
