#pragma once
// The serverless controller: holds the region settings, creates the
// identity-pool credentials and the function client on first use, registers
// the serverless back end, and drives the event batch timer on the fixed step.
//
// Invocation outcomes, by callback shape:
//   no callback     nothing more
//   (error)         called on every completion (null error on success)
//   (error, text)   (error text, the whole output); on success (null, output)
//   (error, T)      (null, record), or (error text, none); an output that
//                   does not parse as T gives the parser's message
// An invocation that fails without output (no credentials, network, refused
// signature, throttling) calls every shape once with the failure's message
// (and an empty text / no record).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/OstrelCommon.hpp"
#include "common/OstrelPackageController.hpp"
#include "common/ServerFunctions.hpp"
#include "base/json/Records.hpp"
#include "packages/aws/AWSConnection.hpp"
#include "packages/aws/CognitoCredentials.hpp"
#include "packages/aws/LambdaInvoker.hpp"

namespace Ostrel {
struct DeploymentSettings;
}

namespace Ostrel::AWS {

class AWSLambda;

class OstrelAWSController : public OstrelPackageController {
public:
    // Scene settings.
    std::vector<AWSConnection> _regions;
    std::string _defaultRegion;
    std::string _overrideInitLambda;
    std::string _recordEventLambda;
    std::string _autoQualifier;  // not read

    OstrelAWSController() = default;
    // The region table from the deployment: one connection keyed by its region.
    explicit OstrelAWSController(const DeploymentSettings& deployment);

    static OstrelAWSController* _instance;

    void Init() override;

    static void CallLambdaFunctionWithoutCallback(const std::string& functionName, std::string payload,
                                                  const Qualifier& qualifier);
    static void CallLambdaFunctionWithCallback(const std::string& functionName, std::string payload,
                                               ErrorCallback callback, const Qualifier& qualifier);
    static void CallLambdaFunctionWithUntypedCallback(const std::string& functionName, std::string payload,
                                                      TextCallback callback, const Qualifier& qualifier);
    static void CallLambdaFunctionWithTypedCallback(const std::string& functionName, std::string payload,
                                                    TypedReply reply, const Qualifier& qualifier);
    template <class T, engine::json::Record P>
    static void CallLambdaFunctionWithTypedCallback(const std::string& functionName, const P& payload,
                                                    TypedCallback<T> callback, const Qualifier& qualifier = {}) {
        CallLambdaFunctionWithTypedCallback(functionName, engine::json::Write(payload),
                                            Ostrel::detail::MakeTypedReply<T>(std::move(callback)), qualifier);
    }

    template <class T>
    static engine::json::Result<T> GetFromJSON(std::string_view json) {
        return engine::json::Parse<T>(json);
    }
    template <class T>
    static std::string Stringified(const T& obj) {
        return engine::json::Write(obj);
    }

    static const AWSConnection* GetConnection();
    static const std::optional<TemporaryCredentials>& Credentials();
    // The credentials provider (created on first use); null when no connection matches.
    static CognitoCredentials* CredentialsProvider();
    static LambdaInvoker* LambdaClient();
    static void SetOverrideRegion(const std::string& key);
    static void ClearCache();
    static void ClearCredentials();
    static void ClearClient();

    static void Reset();

protected:
    bool BeforeAwake() override;
    void Awake() override;
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    bool initializerSetup_ = false;
    engine::Connection clearCache_, clearCredentials_;
};

// The serverless back end of the server call layer.
class AWSLambda final : public IServerFunctions {
public:
    ServerRequestType ServerFunctionType() const override { return ServerRequestType::AWS; }
    const std::string& GetQualifier() const override { return qualifier_; }
    void SetQualifier(std::string qualifier) override { qualifier_ = std::move(qualifier); }

    void CallTyped(const std::string& endpoint, Body payload, TypedReply reply, const Qualifier& qualifier) override;
    void CallText(const std::string& endpoint, Body payload, TextCallback callback,
                  const Qualifier& qualifier) override;
    void CallError(const std::string& endpoint, Body payload, ErrorCallback callback,
                   const Qualifier& qualifier) override;
    void CallNoReply(const std::string& endpoint, Body payload, const Qualifier& qualifier) override;
    void CallUntyped(const std::string& endpoint, std::string json, const Qualifier& qualifier) override;
    // The serverless kind has no GET: the callback hears that once.
    void GetText(const std::string& endpoint, TextCallback callback, const Qualifier& qualifier) override;
    void GetTyped(const std::string& endpoint, TypedReply reply, const Qualifier& qualifier) override;

private:
    Qualifier Resolve(const Qualifier& qualifier) const;
    std::string qualifier_;
};

}  // namespace Ostrel::AWS
