/*
 * Holds the one signer shared by the whole process and decides by URL prefix whether a request
 * needs it.
 */
#include "common/RequestSigner.hpp"

#include "common/Framework.hpp"

namespace Ostrel {

namespace {
std::shared_ptr<IRequestSigner>& Slot() {
    static std::shared_ptr<IRequestSigner> signer;
    return signer;
}
}  // namespace

bool IsUnder(const std::string& url, const std::string& base) {
    // Trailing slashes are dropped, so "x/api/" and "x/api" match the same URLs. An empty base
    // matches nothing.
    std::string b = base;
    while (!b.empty() && b.back() == '/') b.pop_back();
    if (b.empty() || url.compare(0, b.size(), b) != 0) return false;
    if (url.size() == b.size()) return true;
    // The prefix must end at a boundary: base "x/api" covers "x/api/a" but not "x/apiary".
    const char next = url[b.size()];
    return next == '/' || next == '?';
}

void RequestSigning::Install(std::shared_ptr<IRequestSigner> signer) { Slot() = std::move(signer); }
IRequestSigner* RequestSigning::Current() { return Slot().get(); }
void RequestSigning::Reset() { Slot().reset(); }

bool RequestSigning::MustSign(const std::string& url) {
    return Framework::Installed() && IsUnder(url, Framework::Deployment().frameworkApiBaseUrl);
}

}  // namespace Ostrel
