#pragma once
// The contract between callers of the server and its back ends.
//
// A back end receives request bodies already written as JSON text (callers
// pass described records; OstrelCommon writes them) and answers through one
// of the callback shapes below. Every shape that has a callback gets exactly
// one call per request, on the main thread, from a later frame: a reply, an
// error from the back end, a transport failure and a reply that does not
// parse all end there. The one exception is kept on purpose: the HTTP back
// end does not call an (error)-only callback on success.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Ostrel {

enum class ServerRequestType { AWS = 0, HTTP = 1 };

const char* ToString(ServerRequestType type);

// Null and empty are different texts in these callbacks; callers treat
// "null or empty" error text as success.
using Text = std::optional<std::string>;

inline bool IsNullOrEmpty(const Text& text) { return !text || text->empty(); }

using ErrorCallback = std::function<void(const Text& error)>;
using TextCallback = std::function<void(const Text& error, const Text& reply)>;
template <class T>
using TypedCallback = std::function<void(const Text& error, const std::optional<T>& reply)>;

// A typed callback with its parser, so that back ends stay non-template.
struct TypedReply {
    // Parses the reply text and, when it parses, calls the caller's callback
    // with the record. Returns the parser's message (and calls nothing) when
    // it does not.
    std::function<std::optional<std::string>(std::string_view text)> deliver;
    // Calls the caller's callback with the error text and no record.
    std::function<void(const std::string& error)> fail;
};

// A request body: JSON text, or none when the operation has no payload (the
// back end then sends a fresh BasePayload).
using Body = std::optional<std::string>;
// Null selects the back end's default qualifier.
using Qualifier = std::optional<std::string>;

class IServerFunctions {
public:
    virtual ~IServerFunctions() = default;

    virtual ServerRequestType ServerFunctionType() const = 0;
    virtual const std::string& GetQualifier() const = 0;
    virtual void SetQualifier(std::string qualifier) = 0;

    // Call<T>(endpoint, [payload], callback(error, T), qualifier)
    virtual void CallTyped(const std::string& endpoint, Body payload, TypedReply reply, const Qualifier& qualifier) = 0;
    // Call(endpoint, [payload], callback(error, text), qualifier)
    virtual void CallText(const std::string& endpoint, Body payload, TextCallback callback,
                          const Qualifier& qualifier) = 0;
    // Call(endpoint, [payload], callback(error), qualifier)
    virtual void CallError(const std::string& endpoint, Body payload, ErrorCallback callback,
                           const Qualifier& qualifier) = 0;
    // Call(endpoint, [payload], qualifier): no callback, the reply is ignored.
    virtual void CallNoReply(const std::string& endpoint, Body payload, const Qualifier& qualifier) = 0;
    // Call(endpoint, untypedObject, qualifier): any record, sent unchanged.
    virtual void CallUntyped(const std::string& endpoint, std::string json, const Qualifier& qualifier) = 0;

    // Get(endpoint, callback(error, text), qualifier)
    virtual void GetText(const std::string& endpoint, TextCallback callback, const Qualifier& qualifier) = 0;
    // Get<T>(endpoint, callback(error, T), qualifier)
    virtual void GetTyped(const std::string& endpoint, TypedReply reply, const Qualifier& qualifier) = 0;
};

}  // namespace Ostrel
