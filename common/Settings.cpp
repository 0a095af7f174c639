/*
 * Loads the game config and the game settings from the server or from a file, stores the text
 * through OstrelCommon and then hands it to the callbacks. Server loads of one kind share a
 * request: Join puts the caller on that kind's list and lets only the first one start a call, and
 * the matching Arrived function ends it through Finish. File loads are done within the call and
 * leave the lists alone.
 */
#include "common/Settings.hpp"

#include <fstream>
#include <sstream>
#include <vector>

#include "common/Framework.hpp"
#include "common/OstrelCommon.hpp"
#include "common/storage/Debug.hpp"

namespace Ostrel {

namespace {

constexpr const char* kTag = "Settings";

// One list per kind of load. Join sets inFlight and Finish clears it, on failure too, so that a
// later load can try again.
struct Waiters {
    bool inFlight = false;
    std::vector<Settings::Loaded> callbacks;
};

struct LoaderState {
    Waiters config;
    Waiters settings;
};

LoaderState& S() {
    static LoaderState s;
    return s;
}

void ReplaceAll(std::string& text, const std::string& token, const std::string& value) {
    // Goes on behind the inserted value, so a value that contains the token is not expanded again.
    for (auto pos = text.find(token); pos != std::string::npos; pos = text.find(token, pos + value.size()))
        text.replace(pos, token.size(), value);
}

std::string AppVersion() {
    return Framework::Installed() ? Framework::Platform().device->Facts().appVersion : std::string();
}

bool OnAndroid() { return Framework::Installed() && Framework::Platform().device->Facts().isAndroid; }

// Joins a waiting list; true when the caller must start the request.
bool Join(Waiters& w, Settings::Loaded callback) {
    // An empty callback is left out, so Finish can call each entry untested; the load itself still
    // takes place.
    if (callback) w.callbacks.push_back(std::move(callback));
    // A caller that joins a running load gets the result of that request, even if it asked for
    // another address.
    if (w.inFlight) return false;
    w.inFlight = true;
    return true;
}

void Finish(Waiters& w, const std::string* text) {
    // The list is taken out and the flag cleared before a callback runs. A callback may therefore
    // start a new load, which fills a fresh list and not the one being looped over.
    auto callbacks = std::move(w.callbacks);
    w.callbacks.clear();
    w.inFlight = false;
    // After a failure the callbacks are dropped without a call and are not kept for the next load.
    if (!text) return;
    for (auto& cb : callbacks) cb(*text);
}

void ConfigArrived(const Text& error, const Text& reply) {
    if (!IsNullOrEmpty(error)) {
        Debug::Log("Failed to get game config: " + *error, LogLevel::Message, kTag);
        Finish(S().config, nullptr);
        return;
    }
    // A null reply without an error text counts as success and is stored as an empty text.
    const std::string text = reply.value_or(std::string());
    // Stored before Finish, so the callbacks run when the new config is already in place.
    OstrelCommon::SetGameConfig(text);
    Finish(S().config, &text);
}

void SettingsArrived(const Text& error, const Text& reply) {
    if (!IsNullOrEmpty(error)) {
        Debug::Log("Failed to get game settings: " + *error, LogLevel::Message, kTag);
        Finish(S().settings, nullptr);
        return;
    }
    const std::string text = reply.value_or(std::string());
    OstrelCommon::SetGameSettings(text);
    Finish(S().settings, &text);
}

// Returns the error text, or nothing on success; out is written only on success. Binary mode keeps
// the line ends as they are in the file.
std::optional<std::string> ReadFile(const std::string& fileName, std::string& out) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return "cannot open " + fileName;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return std::nullopt;
}

}  // namespace

// Prefix "p/" and version "1.2" give "p/config1.2.json", and on Android, which has no prefix,
// "config1.2.json".
std::string Settings::ConfigObjectKey(const std::string& configPrefix, const std::string& version, bool android) {
    return (android ? std::string() : configPrefix) + "config" + version + ".json";
}

std::string Settings::ConfigAddress(const std::string& bucket, const std::string& region,
                                    const std::string& configPrefix) {
    // Without the framework the pattern is empty, and so is the address. The placeholders are
    // filled in turn, each over the text left by the one before.
    std::string address = Framework::Installed() ? Framework::Deployment().configAddressPattern : std::string();
    ReplaceAll(address, "{0}", bucket);
    ReplaceAll(address, "{1}", region);
    ReplaceAll(address, "{2}", OnAndroid() ? std::string() : configPrefix);
    ReplaceAll(address, "{3}", AppVersion());
    return address;
}

std::string Settings::GameSettingsEndpoint() {
    const std::string base = Framework::Installed() ? Framework::Deployment().frameworkApiBaseUrl : std::string();
    return base + "/live/GameSettings";
}

void Settings::LoadGameConfig(const std::string& bucket, const std::string& region, const std::string& configPrefix,
                              Loaded callback) {
    if (!Join(S().config, std::move(callback))) return;
    const std::string address = ConfigAddress(bucket, region, configPrefix);
    Debug::Log("Endpoint " + address, LogLevel::Message, kTag);
    OstrelCommon::CallServer_Get(ServerRequestType::HTTP, address, TextCallback(&ConfigArrived));
}

void Settings::LoadGameConfig(const std::string& endpoint, Loaded callback) {
    if (!Join(S().config, std::move(callback))) return;
    std::string url = endpoint;
    // Here {0} is the app version, where ConfigAddress puts the bucket. It must be filled in
    // before the call, since the HTTP back end would put its qualifier there.
    ReplaceAll(url, "{0}", AppVersion());
    Debug::Log("Endpoint " + url, LogLevel::Message, kTag);
    OstrelCommon::CallServer(ServerRequestType::HTTP, url, TextCallback(&ConfigArrived));
}

void Settings::LoadGameSettings(ServerRequestType requestType, Loaded callback) {
    if (!Join(S().settings, std::move(callback))) return;
    // AWS gets the fixed name, HTTP a full URL built from the deployment's base.
    const std::string endpoint =
        requestType == ServerRequestType::AWS ? std::string(_gameSettingsLambda) : GameSettingsEndpoint();
    OstrelCommon::CallServer(requestType, endpoint, TextCallback(&SettingsArrived));
}

// The callback runs before this returns, and not at all when the file cannot be opened.
void Settings::LoadGameConfigFromResources(const std::string& fileName, Loaded callback) {
    std::string text;
    if (auto error = ReadFile(fileName, text)) {
        Debug::Log("Failed to get game config: " + *error, LogLevel::Message, kTag);
        return;
    }
    OstrelCommon::SetGameConfig(text);
    if (callback) callback(text);
}

void Settings::LoadGameSettingsFromResources(const std::string& fileName, Loaded callback) {
    std::string text;
    if (auto error = ReadFile(fileName, text)) {
        Debug::Log("Failed to get game settings: " + *error, LogLevel::Message, kTag);
        return;
    }
    // Stored first and handed on second, the same order as for a server reply.
    OstrelCommon::SetGameSettings(text);
    if (callback) callback(text);
}

bool Settings::ConfigLoadInFlight() { return S().config.inFlight; }
bool Settings::SettingsLoadInFlight() { return S().settings.inFlight; }
// Waiting callbacks are forgotten without a call. A reply still on its way is stored when it
// arrives, but finds none of them.
void Settings::Reset() { S() = LoaderState{}; }

}  // namespace Ostrel
