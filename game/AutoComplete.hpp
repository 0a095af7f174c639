#pragma once
// Auto-complete: the offer (two buttons that grow in above the button row)
// and the run that plays the automatic moves one by one until none is left.

#include "engine/core/Component.hpp"
#include "engine/routine/Routine.hpp"

namespace game {

struct Table;

class AutoCompleteManager : public engine::Component {
public:
    bool IsAutoCompleteActive = false;
    engine::Duration HintSetTransitionTime;

    explicit AutoCompleteManager(Table& table);

    void CompleteGame();
    void StopAutoComplete();
    void ActivateAutoCompleteAvailability() { _isCanComplete = true; }
    void DectivateAutoCompleteAvailability() { _isCanComplete = false; }
    bool canComplete() const { return _isCanComplete; }

protected:
    void OnDisable() override;

private:
    engine::Routine Run();

    Table& table_;
    bool _isCanComplete = true;
    engine::RoutineHandle run_;
};

class AutoCompletePopup : public engine::Component {
public:
    explicit AutoCompletePopup(Table& table) : table_(table) {}

    void Build();
    // Closes the offer; `animated` false hides it at once (a new deal).
    void Hide(bool animated = true);
    engine::GameObject* autoCompleteBtn = nullptr;
    engine::GameObject* illDoItBtn = nullptr;

protected:
    void OnEnable() override;

private:
    Table& table_;
};

}  // namespace game
