/*
 * Shortens identity ids to hashed tags for the log lines.
 */
#include "server/Log.hpp"

#include "base/sigv4/SigV4.hpp"

namespace server::log {

std::string IdentityTag(std::string_view identityId) { return "id:" + sigv4::Sha256Hex(identityId).substr(0, 12); }

}  // namespace server::log
