#pragma once
// An error answered the way AWS services answer it: an HTTP status, an error
// type (sent as x-amzn-ErrorType and in the body) and a message a client can
// show as it stands.

#include <string>

namespace server {

struct AwsError {
    int status = 400;
    std::string type;
    std::string message;
};

// Identity-pool style (JSON 1.1): {"__type": type, "message": message}.
std::string JsonProtocolErrorBody(const AwsError& error);
// Function-service / API style (REST JSON): {"Type": "User", "message": message}.
std::string RestErrorBody(const AwsError& error);

}  // namespace server
