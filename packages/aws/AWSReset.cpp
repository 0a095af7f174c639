/*
 * Returns the client's static state to its starting point: the answer cache, then OstrelAWS, then
 * its controller. The hook is registered only when a framework is installed.
 */
#include "packages/aws/AWSReset.hpp"

#include "common/Framework.hpp"
#include "packages/aws/AWSBridge.hpp"
#include "packages/aws/OstrelAWS.hpp"
#include "packages/aws/OstrelAWSController.hpp"

namespace Ostrel::AWS {

void EnsureResetAtTeardown() {
    if (Framework::Installed()) Framework::AtTeardown(&ResetAll);
}

void ResetAll() {
    detail::SharedCache().clear();
    OstrelAWS::Reset();
    OstrelAWSController::Reset();
}

}  // namespace Ostrel::AWS
