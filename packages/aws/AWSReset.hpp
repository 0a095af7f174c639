#pragma once
// Puts the serverless client's statics back to a fresh process when the
// framework installation ends.

namespace Ostrel::AWS {

void EnsureResetAtTeardown();
void ResetAll();

}  // namespace Ostrel::AWS
