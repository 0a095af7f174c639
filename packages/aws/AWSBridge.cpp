/*
 * Holds the single process-wide cache behind shared bridges, keyed by response type. Each access
 * also asks for the teardown reset, so a filled cache does not outlast the installation.
 */
#include "packages/aws/AWSBridge.hpp"

#include "packages/aws/AWSReset.hpp"

namespace Ostrel::AWS::detail {

std::map<std::type_index, std::any>& SharedCache() {
    static std::map<std::type_index, std::any> cache;
    EnsureResetAtTeardown();
    return cache;
}

void ClearSharedCache() { SharedCache().clear(); }

void LogBridgeFailure(const std::string& lambda, const std::string& error) {
    Debug::Log(lambda + " request failed: " + error, LogLevel::Message, "OstrelAWS");
}

}  // namespace Ostrel::AWS::detail
