#pragma once
// The HTTP back end of the server call layer: every Call variant POSTs its
// record (a fresh BasePayload when it has none) as JSON to a full URL; Get
// variants send a GET. A "{0}" in the URL is replaced by the qualifier (the
// argument, else the default stage) when that qualifier is not empty.

#include <memory>
#include <string>

#include "common/OstrelHTTPRequestHandler.hpp"
#include "common/ServerFunctions.hpp"

namespace Ostrel {

struct BasePayload;

class OstrelHTTP final : public IServerFunctions {
public:
    explicit OstrelHTTP(std::string defaultQualifier = {});

    // Creates one and registers it (the dispatch table keeps the first).
    static std::shared_ptr<OstrelHTTP> CreateAndRegister(std::string defaultQualifier = {});

    ServerRequestType ServerFunctionType() const override { return ServerRequestType::HTTP; }
    const std::string& GetQualifier() const override { return qualifier_; }
    void SetQualifier(std::string qualifier) override { qualifier_ = std::move(qualifier); }

    void CallTyped(const std::string& endpoint, Body payload, TypedReply reply, const Qualifier& qualifier) override;
    void CallText(const std::string& endpoint, Body payload, TextCallback callback,
                  const Qualifier& qualifier) override;
    void CallError(const std::string& endpoint, Body payload, ErrorCallback callback,
                   const Qualifier& qualifier) override;
    void CallNoReply(const std::string& endpoint, Body payload, const Qualifier& qualifier) override;
    void CallUntyped(const std::string& endpoint, std::string json, const Qualifier& qualifier) override;
    void GetText(const std::string& endpoint, TextCallback callback, const Qualifier& qualifier) override;
    void GetTyped(const std::string& endpoint, TypedReply reply, const Qualifier& qualifier) override;

    static BasePayload Payload();
    std::string ResolveUrl(const std::string& endpoint, const Qualifier& qualifier) const;

private:
    static std::string BodyOrBase(Body payload);

    std::string qualifier_;
    OstrelHTTPRequestHandler handler_;
};

}  // namespace Ostrel
