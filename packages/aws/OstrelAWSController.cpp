/*
 * Connects the game's server calls to cloud functions. AWSLambda is installed as the server
 * interface and fills in the body and qualifier; the static call methods then go through one
 * shared Invoke and translate its outcome into the callback form they were given. Region
 * connections, the credentials provider and the invoker live in static state, where the provider
 * and invoker are built on first use. Awake installs the interface, the signer and the
 * connections, and Init then sets the standard region and starts the event sender.
 */
#include "packages/aws/OstrelAWSController.hpp"

#include "common/BasePayload.hpp"
#include "common/DeploymentSettings.hpp"
#include "common/Framework.hpp"
#include "common/RequestSigner.hpp"
#include "common/storage/Debug.hpp"
#include "engine/core/GameObject.hpp"
#include "base/log/Secrets.hpp"
#include "engine/net/HttpClient.hpp"
#include "engine/time/Time.hpp"
#include "packages/aws/ExecuteApiSigner.hpp"
#include "packages/aws/AWSReset.hpp"
#include "packages/aws/LambdaError.hpp"
#include "packages/aws/OstrelAWS.hpp"

namespace Ostrel::AWS {

namespace {

constexpr const char* kTag = "OstrelAWS";
constexpr const char* kNoConnection = "no region connection matches the configured region key";
constexpr const char* kUnnamedFailure = "the function call failed";

// Static, so it outlasts a single controller object. The client holds a reference to the
// credentials; being declared after them, it is destroyed first.
struct ControllerState {
    std::vector<AWSConnection> connections;
    std::string standardRegion;
    std::string overrideRegion;
    std::shared_ptr<AWSLambda> awsLambda;
    std::unique_ptr<CognitoCredentials> credentials;
    std::unique_ptr<LambdaInvoker> client;
};

ControllerState& S() {
    static ControllerState s;
    return s;
}

std::string Endpoint(const std::string& configured, const std::string& service, const std::string& region) {
    if (!configured.empty()) return configured;
    return "https://" + service + "." + region + ".amazonaws.com";
}

// Shared path of the four call methods. The payload is masked before it is logged, and a missing
// connection is reported as an outcome with invoked false, so callers handle it like any other
// failed invocation.
void Invoke(const std::string& functionName, std::string payload, const Qualifier& qualifier,
            std::function<void(InvokeOutcome)> done) {
    Debug::Log(functionName + " - payload: " + engine::log::MaskSecrets(payload), LogLevel::Message, kTag);
    LambdaInvoker* client = OstrelAWSController::LambdaClient();
    if (!client) {
        // Deferred so that the callback does not run inside the caller's own call.
        Framework::Http().Defer([done = std::move(done)] {
            InvokeOutcome o;
            o.error = kNoConnection;
            done(std::move(o));
        });
        return;
    }
    client->Invoke(functionName, std::move(payload), qualifier, std::move(done));
}

// The failure's message, logged as the serverless client reports it.
std::string InvocationFailure(const std::string& functionName, const InvokeOutcome& o) {
    // An empty error would read as success to receivers that test the text, so a failure is given
    // a message here.
    const std::string error = o.error.empty() ? std::string(kUnnamedFailure) : o.error;
    Debug::Log("Error on " + functionName + " response: " + error, LogLevel::Message, kTag);
    return error;
}

}  // namespace

OstrelAWSController* OstrelAWSController::_instance = nullptr;

// Builds the single connection from the deployment settings. Its Key and the default region are
// the same string, which is what lets GetConnection find it after Init.
OstrelAWSController::OstrelAWSController(const DeploymentSettings& deployment) {
    AWSConnection c;
    c.Key = deployment.region;
    c.PoolId = deployment.identityPoolId;
    // A region outside the table makes every call fail, as the table says.
    c.RegionName = RegionFromName(deployment.region).value_or(static_cast<AWSConnection::AWSRegion>(-1));
    _regions.push_back(std::move(c));
    _defaultRegion = deployment.region;
}

// Keeps one registered controller. A second one destroys its own game object and returns false,
// leaving the first registered.
bool OstrelAWSController::BeforeAwake() {
    if (_instance != nullptr && _instance != this) {
        engine::Destroy(&gameObject());
        return false;
    }
    _instance = this;
    return true;
}

void OstrelAWSController::Awake() {
    // Guards against a second setup of the same controller, which would install another signer and
    // register the loading callback again.
    if (initializerSetup_) return;
    initializerSetup_ = true;
    EnsureResetAtTeardown();
    ControllerState& s = S();
    // The interface object is kept in the static state, so a later controller reuses it instead of
    // installing a new one.
    if (!s.awsLambda) {
        s.awsLambda = std::make_shared<AWSLambda>();
        OstrelCommon::SetServerInterface(s.awsLambda);
    }
    // Copied because the static call methods look connections up without a controller object.
    s.connections = _regions;
    RequestSigning::Install(std::make_shared<ExecuteApiSigner>());
    OstrelAWS::UserInitChecksComplete = false;
    // Empty fields become null, which OverrideLambdas takes as keeping the current names; passing
    // the empty strings on would replace them.
    OstrelAWS::OverrideLambdas(_recordEventLambda.empty() ? Text() : Text(_recordEventLambda),
                               _overrideInitLambda.empty() ? Text() : Text(_overrideInitLambda));
    if (_startOnLoadingComplete) {
        // Loading may finish after this controller is gone, so the callback holds a weak reference
        // and checks it before calling Init.
        engine::WeakRef<OstrelAWSController> self(this);
        OstrelCommon::GetGameLoaded([self](bool complete) {
            if (complete && self) self->Init();
        });
    }
}

void OstrelAWSController::Init() {
    if (Initialised()) return;
    // Must come before the event sender starts, since GetConnection matches connections against
    // this value and server calls need a connection.
    S().standardRegion = _defaultRegion;
    OstrelAWS::Init(S().standardRegion);
    clearCache_ = OstrelAWS::ClearLogin().Subscribe(&OstrelAWSController::ClearCache);
    clearCredentials_ = OstrelAWS::ClearLogin().Subscribe(&OstrelAWSController::ClearCredentials);
    OstrelPackageController::Init();
}

void OstrelAWSController::FixedUpdate() {
    // Just the registered instance drives the timer, so a duplicate awaiting destruction does not
    // step it too.
    if (_instance == this) OstrelAWS::FixedStep(time().unscaledTime);
}

void OstrelAWSController::OnDestroy() {
    clearCache_.Disconnect();
    clearCredentials_.Disconnect();
    // A destroyed duplicate must not unregister the controller that is still in use.
    if (_instance == this) _instance = nullptr;
}

// The override region is tried first, and if it yields no connection the standard region's is
// used. The pointer refers into the shared connection list, so it must not be kept across Awake or
// Reset, which replace that list.
const AWSConnection* OstrelAWSController::GetConnection() {
    const ControllerState& s = S();
    if (!s.overrideRegion.empty())
        if (auto* c = ChooseConnection(s.connections, s.overrideRegion, s.overrideRegion)) return c;
    for (const auto& c : s.connections)
        if (c.Key == s.standardRegion) return &c;
    return nullptr;
}

// The first successful call fixes the pool and region, and later calls return the same object
// without looking at the override again. A null result is not remembered, so a call made before
// the standard region is set can succeed later.
CognitoCredentials* OstrelAWSController::CredentialsProvider() {
    ControllerState& s = S();
    if (s.credentials) return s.credentials.get();
    const AWSConnection* connection = GetConnection();
    if (!connection) return nullptr;
    auto region = RegionSystemName(connection->RegionName);
    // A region value outside the table has no system name, so no provider is built and calls
    // report the missing connection.
    if (!region) return nullptr;
    const std::string configured = Framework::Installed() ? Framework::Deployment().identityEndpoint : std::string();
    s.credentials = std::make_unique<CognitoCredentials>(Endpoint(configured, "cognito-identity", *region),
                                                         connection->PoolId, *region);
    return s.credentials.get();
}

const std::optional<TemporaryCredentials>& OstrelAWSController::Credentials() {
    // A static empty value lets the method return a reference before a provider exists, without
    // creating one.
    static const std::optional<TemporaryCredentials> none;
    return S().credentials ? S().credentials->Cached() : none;
}

// Built on the shared provider and with its region, so the function endpoint, the signature and
// the credentials agree on the region.
LambdaInvoker* OstrelAWSController::LambdaClient() {
    ControllerState& s = S();
    if (s.client) return s.client.get();
    CognitoCredentials* credentials = CredentialsProvider();
    if (!credentials) return nullptr;
    const std::string configured = Framework::Installed() ? Framework::Deployment().functionEndpoint : std::string();
    s.client = std::make_unique<LambdaInvoker>(*credentials, Endpoint(configured, "lambda", credentials->Region()),
                                               credentials->Region());
    return s.client.get();
}

// Has to be set before the provider is first created to influence which connection it uses.
void OstrelAWSController::SetOverrideRegion(const std::string& key) { S().overrideRegion = key; }

void OstrelAWSController::ClearCache() {
    if (S().credentials) S().credentials->ClearIdentity();
}

void OstrelAWSController::ClearCredentials() {
    if (S().credentials) S().credentials->ClearIdentity();
}

void OstrelAWSController::ClearClient() { S().client.reset(); }

void OstrelAWSController::Reset() {
    S() = ControllerState{};
    _instance = nullptr;
}

// With no receiver, a failed invocation is logged, while an error returned by the function itself
// is not examined.
void OstrelAWSController::CallLambdaFunctionWithoutCallback(const std::string& functionName, std::string payload,
                                                            const Qualifier& qualifier) {
    Invoke(functionName, std::move(payload), qualifier, [functionName](InvokeOutcome o) {
        if (!o.invoked) InvocationFailure(functionName, o);
    });
}

// The callback gets a null error on success. A failed invocation and an error inside the
// function's output both arrive as the error text, so the receiver need not tell them apart.
void OstrelAWSController::CallLambdaFunctionWithCallback(const std::string& functionName, std::string payload,
                                                         ErrorCallback callback, const Qualifier& qualifier) {
    Invoke(functionName, std::move(payload), qualifier, [functionName, callback = std::move(callback)](InvokeOutcome o) {
        Text error;
        if (!o.invoked)
            error = InvocationFailure(functionName, o);
        else if (auto e = DetectLambdaError(o.output, o.functionError))
            error = *e;
        if (callback) callback(error);
    });
}

void OstrelAWSController::CallLambdaFunctionWithUntypedCallback(const std::string& functionName, std::string payload,
                                                                TextCallback callback, const Qualifier& qualifier) {
    Invoke(functionName, std::move(payload), qualifier, [functionName, callback = std::move(callback)](InvokeOutcome o) {
        if (!callback) return;
        if (!o.invoked) {
            // The invocation produced no output, so the reply is an empty text rather than null.
            callback(Text(InvocationFailure(functionName, o)), Text(std::string()));
            return;
        }
        Text error;
        // The output is examined before the next line moves it away. On a function error the
        // callback receives both the message and the raw output.
        if (auto e = DetectLambdaError(o.output, o.functionError)) error = *e;
        callback(error, Text(std::move(o.output)));
    });
}

// Ends in one fail call or a successful deliver. The output is checked for an error object first,
// because such an object might otherwise be parsed as a reply with its fields missing.
void OstrelAWSController::CallLambdaFunctionWithTypedCallback(const std::string& functionName, std::string payload,
                                                              TypedReply reply, const Qualifier& qualifier) {
    Invoke(functionName, std::move(payload), qualifier, [functionName, reply = std::move(reply)](InvokeOutcome o) {
        if (!o.invoked) {
            reply.fail(InvocationFailure(functionName, o));
            return;
        }
        if (auto e = DetectLambdaError(o.output, o.functionError)) {
            reply.fail(*e);
            return;
        }
        // Deliver returns a text when the output does not fit the expected type; that text is
        // logged and passed to fail.
        if (auto parseError = reply.deliver(o.output)) {
            Debug::Log("Error on " + functionName + " response: " + *parseError, LogLevel::Message, kTag);
            reply.fail(*parseError);
        }
    });
}

// ---- AWSLambda ----

Qualifier AWSLambda::Resolve(const Qualifier& qualifier) const {
    // The call's own qualifier wins over the default: "beta" beats a default of "live". An empty
    // but present qualifier also wins, and the invoker then sends none, so a call can opt out of
    // the default.
    if (qualifier) return qualifier;
    if (qualifier_.empty()) return std::nullopt;
    return qualifier_;
}

namespace {
// A call without a body sends a serialised BasePayload, so the function still receives a JSON
// document.
std::string BodyOrBase(Body payload) {
    return payload ? std::move(*payload) : engine::json::Write(BasePayload());
}
}  // namespace

void AWSLambda::CallTyped(const std::string& endpoint, Body payload, TypedReply reply, const Qualifier& qualifier) {
    OstrelAWSController::CallLambdaFunctionWithTypedCallback(endpoint, BodyOrBase(std::move(payload)), std::move(reply),
                                                             Resolve(qualifier));
}

void AWSLambda::CallText(const std::string& endpoint, Body payload, TextCallback callback,
                         const Qualifier& qualifier) {
    OstrelAWSController::CallLambdaFunctionWithUntypedCallback(endpoint, BodyOrBase(std::move(payload)),
                                                               std::move(callback), Resolve(qualifier));
}

void AWSLambda::CallError(const std::string& endpoint, Body payload, ErrorCallback callback,
                          const Qualifier& qualifier) {
    OstrelAWSController::CallLambdaFunctionWithCallback(endpoint, BodyOrBase(std::move(payload)), std::move(callback),
                                                        Resolve(qualifier));
}

void AWSLambda::CallNoReply(const std::string& endpoint, Body payload, const Qualifier& qualifier) {
    OstrelAWSController::CallLambdaFunctionWithoutCallback(endpoint, BodyOrBase(std::move(payload)),
                                                           Resolve(qualifier));
}

// The JSON is passed on as given, with no BasePayload put in its place when it is empty.
void AWSLambda::CallUntyped(const std::string& endpoint, std::string json, const Qualifier& qualifier) {
    OstrelAWSController::CallLambdaFunctionWithoutCallback(endpoint, std::move(json), Resolve(qualifier));
}

// GET is not supported here, so the callback receives an error and an empty reply, deferred like
// the missing-connection failure.
void AWSLambda::GetText(const std::string&, TextCallback callback, const Qualifier&) {
    if (!callback) return;
    Framework::Http().Defer([callback = std::move(callback)] {
        callback(Text("the serverless back end has no GET"), Text(std::string()));
    });
}

void AWSLambda::GetTyped(const std::string&, TypedReply reply, const Qualifier&) {
    Framework::Http().Defer([reply = std::move(reply)] { reply.fail("the serverless back end has no GET"); });
}

}  // namespace Ostrel::AWS
