#pragma once
// The local gate before a withdrawal leaves the device: a list of small
// checks named by the game settings ("localWithdrawValidation"), found in a
// registry of check classes. A refusal carries a short coded text for the
// player; details go to the log only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

#include "engine/core/Component.hpp"
#include "engine/core/Signal.hpp"

namespace Ostrel::Wallet {

class IWithdrawValidator {
public:
    virtual ~IWithdrawValidator() = default;
    virtual std::string ValidatorKey() const = 0;
    // True when the device passes; error receives the text to show otherwise.
    virtual bool Check(std::string& error) = 0;
};

// Every check class of the program registers a factory here once.
class WithdrawValidatorRegistry {
public:
    using Factory = std::function<std::unique_ptr<IWithdrawValidator>()>;
    static std::vector<Factory>& Factories();
    struct Registration {
        explicit Registration(Factory factory) { Factories().push_back(std::move(factory)); }
    };
};

struct LocalWithdrawValidation {
    bool active = false;
    std::optional<std::vector<std::string>> validationKeys = std::vector<std::string>{};
};
BOOST_DESCRIBE_STRUCT(LocalWithdrawValidation, (), (active, validationKeys))

struct WithdrawValidationWrapper {
    std::optional<LocalWithdrawValidation> localWithdrawValidation;
};
BOOST_DESCRIBE_STRUCT(WithdrawValidationWrapper, (), (localWithdrawValidation))

class WithdrawValidation : public engine::Component {
public:
    static constexpr const char* _internalValidationerror = "Error 3001 - Please try again later";

    void Init(const WithdrawValidationWrapper& wrapper);
    bool Validate(std::string& error);

    bool initialized() const { return _initialized; }
    std::size_t registeredCount() const { return _validators.size(); }

protected:
    void Start() override;

private:
    void BuildRegistry();

    std::map<std::string, std::unique_ptr<IWithdrawValidator>> _validators;
    std::vector<std::string> _order;  // registry order, lower-cased keys
    std::optional<LocalWithdrawValidation> _validation;
    bool _initialized = false;
    engine::Connection loadingComplete_;
};

// The anti-fraud device check: refuses on an emulator image.
class EmulatorValidator final : public IWithdrawValidator {
public:
    static constexpr const char* kKey = "Emulator";
    static constexpr const char* kError = "Error 1001 - Please try again later";
    // The device verdict (tests replace it); default the platform's check.
    static inline std::function<bool()> onEmulator;

    std::string ValidatorKey() const override { return kKey; }
    bool Check(std::string& error) override;
};

}  // namespace Ostrel::Wallet
