/*
 * Decides on the device whether a withdrawal may go ahead, by running the validators that the game
 * settings name. Factories are registered statically; once the settings arrive, Init builds the
 * validators and logs a trial run, and Validate later runs the configured ones. Keys are
 * lowercased on both sides, so their case in the settings does not matter. Validate returns false
 * until Init has run.
 */
#include "wallet/WithdrawValidation.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "common/OstrelCommon.hpp"
#include "common/storage/Debug.hpp"
#include "platform/DeviceDetails.hpp"

namespace Ostrel::Wallet {

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

const WithdrawValidatorRegistry::Registration kEmulator{[] { return std::make_unique<EmulatorValidator>(); }};

}  // namespace

// The order of static initialisation between source files is not fixed. A function-local static is
// built on first use, so a registration that runs early still finds the list.
std::vector<WithdrawValidatorRegistry::Factory>& WithdrawValidatorRegistry::Factories() {
    static std::vector<Factory> factories;
    return factories;
}

bool EmulatorValidator::Check(std::string& error) {
    // A set onEmulator replaces the platform's own detection. The error is written only when the
    // check fails.
    const bool emulator = onEmulator ? onEmulator() : platform::RunningOnEmulator();
    if (!emulator) return true;
    error = kError;
    return false;
}

void WithdrawValidation::Start() {
    loadingComplete_ = OstrelCommon::OnGameLoadingComplete().Subscribe([this](bool complete) {
        if (!complete) return;
        OstrelCommon::GetGameSettings<WithdrawValidationWrapper>(
            [self = engine::WeakRef<WithdrawValidation>(this)](const WithdrawValidationWrapper& w) {
                if (auto* v = self.get()) v->Init(w);
            });
    });
    // The subscription serves a load that ends later, this call one that has already ended. If
    // both deliver, Init runs twice and BuildRegistry skips the keys it already holds.
    if (OstrelCommon::LoadingComplete())
        OstrelCommon::GetGameSettings<WithdrawValidationWrapper>(
            [self = engine::WeakRef<WithdrawValidation>(this)](const WithdrawValidationWrapper& w) {
                if (auto* v = self.get()) v->Init(w);
            });
}

void WithdrawValidation::BuildRegistry() {
    for (const auto& factory : WithdrawValidatorRegistry::Factories()) {
        auto check = factory();
        if (!check) continue;
        const std::string key = Lower(check->ValidatorKey());
        // The first validator with a key stays and a later one is dropped; "Emulator" and
        // "emulator" count as the same key. _order keeps the order of registration for the logs.
        if (_validators.count(key)) {
            Debug::Log(check->ValidatorKey() + " was already instantiated");
            continue;
        }
        _order.push_back(key);
        _validators.emplace(key, std::move(check));
    }
}

void WithdrawValidation::Init(const WithdrawValidationWrapper& wrapper) {
    _validation = wrapper.localWithdrawValidation;
    _initialized = true;
    // Nothing is built in these cases, and Validate answers each of them before it looks up a
    // validator.
    if (!_validation || !_validation->validationKeys || !_validation->active) return;
    BuildRegistry();
    const auto& keys = *_validation->validationKeys;

    std::string listed = "\n";
    for (const auto& k : keys) listed += k + "\n";
    Debug::Log(fmt::format("Validation initialized correctly, {} keys found:{}", keys.size(), listed));

    std::vector<std::string> configured;
    for (const auto& k : keys) configured.push_back(Lower(k));
    std::string unused;
    int unusedCount = 0;
    for (const auto& key : _order) {
        if (std::find(configured.begin(), configured.end(), key) != configured.end()) continue;
        ++unusedCount;
        unused += ", " + key;
    }
    Debug::Log(fmt::format("{} out of {} validators are unused{}", unusedCount, _validators.size(), unused));

    std::string passed, failed;
    int passes = 0, failures = 0;
    // A trial run over the registered validators, configured or not. The results are only logged;
    // Validate runs its checks afresh.
    for (const auto& key : _order) {
        std::string ignored;
        if (_validators[key]->Check(ignored)) {
            ++passes;
            passed += key + ",\n";
        } else {
            ++failures;
            failed += key + ",\n";
        }
    }
    Debug::Log(fmt::format("Local withdraw validation - Firs pass:\n{} passed | {} failed\n\nPassed:\n{}\nFailed:\n{}",
                           passes, failures, passed, failed));
}

bool WithdrawValidation::Validate(std::string& error) {
    // Preset so that the early exits carry a general message. The text is also filled when the
    // result is true, so callers must go by the return value.
    error = _internalValidationerror;
    if (!_initialized) {
        Debug::Log("Local Validation not initialized yet");
        return false;
    }
    if (!_validation) {
        Debug::Log("Validation settings is null");
        return false;
    }
    if (!_validation->active) {
        Debug::Log("Validation is inactive, passing true as default result");
        return true;
    }
    if (!_validation->validationKeys) {
        Debug::Log("Validation is missing key list");
        return false;
    }
    if (_validation->validationKeys->empty()) {
        Debug::Log("Validation Keys is empty, passing true as default result");
        return true;
    }
    for (const auto& configured : *_validation->validationKeys) {
        const std::string key = Lower(configured);
        auto it = _validators.find(key);
        // An unknown key refuses the withdrawal instead of being skipped, and the error keeps the
        // general message. Keys run in the order of the settings and the first failure ends the
        // loop.
        if (it == _validators.end()) {
            Debug::Log("Requested validator " + key + " is not a known validator");
            return false;
        }
        std::string checkError;
        if (!it->second->Check(checkError)) {
            error = checkError;
            Debug::Log(key + " validator has not passed the test");
            return false;
        }
    }
    Debug::Log("Local Withdrawn Validation passed");
    error = "no error on local withdraw validations";
    return true;
}

}  // namespace Ostrel::Wallet
