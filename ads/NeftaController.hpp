#pragma once
// A diagnostic query of the player's own assets ("Framework-Nefta" get):
// logs what the server answers; a failure ends in the fatal error popup.

#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"

namespace shell {
class PopupsManager;
}

namespace ads {

class NeftaController : public engine::Component {
public:
    static constexpr const char* lambdaName = "Framework-Nefta";
    static constexpr const char* kErrorContext = "onGetNefta";

    engine::WeakRef<shell::PopupsManager> popups;

    void getUser();
    int answers() const { return answers_; }

private:
    int answers_ = 0;
};

}  // namespace ads
