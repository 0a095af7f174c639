/*
 * The weak reference covers an answer that comes after the component is gone; otherwise the whole
 * object is destroyed.
 */
#include "common/HideInReview.hpp"

#include "common/OstrelCommon.hpp"
#include "engine/core/GameObject.hpp"

namespace Ostrel {

void HideInReview::Awake() {
    engine::WeakRef<HideInReview> self(this);
    OstrelCommon::GetInReview([self](bool inReview) {
        if (inReview && self) engine::Destroy(&self->gameObject());
    });
}

}  // namespace Ostrel
