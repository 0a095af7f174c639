#pragma once
// Counts play sessions across backgrounding: a return after longer than the
// grace period (from the game settings, stored once) ends the old session
// with a "Session_end" event carrying its play time and starts the next.

#include <boost/describe/class.hpp>

#include "engine/core/Component.hpp"

namespace Ostrel {

struct SessionSettings {
    float sessionGracePeriod = 0;  // seconds
};
BOOST_DESCRIBE_STRUCT(SessionSettings, (), (sessionGracePeriod))

class SessionTracker final : public engine::Component {
public:
    static constexpr const char* prefsKey = "gracePeriod";
    static constexpr const char* kSessionCountKey = "currentSessionGuid";
    static constexpr const char* kSessionEndKey = "currentSessionEndTime";
    static constexpr const char* kSessionLengthKey = "currentSessionLengthInSec";
    static constexpr const char* kSessionStartKey = "currentSessionStartTime";

    double appResumeTimeStamp = 0;  // game seconds at the last resume
    static inline int Inters = 0;    // not used
    static inline int Rewarded = 0;  // not used

protected:
    void Awake() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

private:
    void Paused();
    void Resumed();
};

}  // namespace Ostrel
