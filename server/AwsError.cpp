/*
 * Builds the two JSON error bodies; only the first carries the error type.
 */
#include "server/AwsError.hpp"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

namespace server {

std::string JsonProtocolErrorBody(const AwsError& error) {
    boost::json::object body;
    body["__type"] = error.type;
    body["message"] = error.message;
    return boost::json::serialize(body);
}

std::string RestErrorBody(const AwsError& error) {
    boost::json::object body;
    // The status decides whose fault is reported: 503 gives "Service", 403 gives "User".
    body["Type"] = error.status >= 500 ? "Service" : "User";
    body["message"] = error.message;
    return boost::json::serialize(body);
}

}  // namespace server
