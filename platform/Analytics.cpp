/*
 * Turns dependency and review result codes into constant strings spelled like their enumerators,
 * so the returned pointers stay valid for the whole run and need no freeing.
 */
#include "platform/Analytics.hpp"

namespace platform {

const char* DependencyStatusName(DependencyStatus status) {
    switch (status) {
        case DependencyStatus::Available: return "Available";
        case DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
        case DependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
        case DependencyStatus::UnavailableMissing: return "UnavailableMissing";
        case DependencyStatus::UnavailablePermission: return "UnavailablePermission";
        case DependencyStatus::UnavailableUpdating: return "UnavailableUpdating";
        // With no default label, a compiler can warn when an enumerator is added. This case and a
        // value outside the enum both reach the final return.
        case DependencyStatus::UnavailableOther: break;
    }
    return "UnavailableOther";
}

const char* ReviewErrorCodeName(ReviewErrorCode code) {
    switch (code) {
        case ReviewErrorCode::NoError: return "NoError";
        case ReviewErrorCode::PlayStoreNotFound: return "PlayStoreNotFound";
        case ReviewErrorCode::NoReviewInfo: return "NoReviewInfo";
        case ReviewErrorCode::InvalidRequest: return "InvalidRequest";
        case ReviewErrorCode::ErrorUnknown: break;
    }
    return "ErrorUnknown";
}

}  // namespace platform
