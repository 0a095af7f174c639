/*
 * Answers from the system's interface list, read afresh on each call unless loopback is enough.
 */
#include "platform/Reachability.hpp"

#include <ifaddrs.h>
#include <net/if.h>

namespace platform {

NetworkReachability DesktopReachability::Current() {
    if (loopback_is_enough_) return NetworkReachability::ReachableViaLocalAreaNetwork;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return NetworkReachability::NotReachable;
    bool up = false;
    // Stops at the first interface that is up, running and not loopback; entries without an
    // address are skipped. The list is freed once, after the loop.
    for (ifaddrs* a = list; a && !up; a = a->ifa_next) {
        if (!a->ifa_addr) continue;
        const unsigned flags = a->ifa_flags;
        up = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    ::freeifaddrs(list);
    return up ? NetworkReachability::ReachableViaLocalAreaNetwork : NetworkReachability::NotReachable;
}

}  // namespace platform
