#pragma once
// The counted input blocker: a full-screen target above the table that
// swallows taps while any animation holds it. Every hold is released once;
// surplus releases are harmless (the count never goes below 0).
//
// The component sits on an always-active object; its first child is the
// full-screen area (RaycastArea + EventSink), shown while holds remain.

#include "engine/core/Component.hpp"
#include "engine/input/PointerEvents.hpp"

namespace game {

class InputBlocker : public engine::Component {
public:
    void showInputBlocker();
    void hideInputBlocker();
    // Shows the blocker exactly when holds remain.
    void refreshInputBlocker();
    int holds() const { return inputBlock_; }
    bool active() const { return inputBlock_ > 0; }

private:
    int inputBlock_ = 0;
};

// Takes every pointer event that reaches its object, so nothing below sees it.
class EventSink : public engine::Component,
                  public engine::IPointerDownHandler,
                  public engine::IPointerClickHandler,
                  public engine::IBeginDragHandler,
                  public engine::IDragHandler,
                  public engine::IEndDragHandler {
public:
    void OnPointerDown(engine::PointerEventData&) override {}
    void OnPointerClick(engine::PointerEventData&) override {}
    void OnBeginDrag(engine::PointerEventData&) override {}
    void OnDrag(engine::PointerEventData&) override {}
    void OnEndDrag(engine::PointerEventData&) override {}
};

}  // namespace game
