#pragma once
// Whether the device has a network at all (not whether the back end answers).

namespace platform {

enum class NetworkReachability { NotReachable = 0, ReachableViaCarrierDataNetwork = 1, ReachableViaLocalAreaNetwork = 2 };

class Reachability {
public:
    virtual ~Reachability() = default;
    virtual NetworkReachability Current() = 0;
    bool Reachable() { return Current() != NetworkReachability::NotReachable; }
};

// A desktop: reachable when a network interface other than loopback is up.
// With a back end on this machine (loopback) the network is not needed and
// `loopbackIsEnough` makes it always reachable.
class DesktopReachability final : public Reachability {
public:
    explicit DesktopReachability(bool loopbackIsEnough) : loopback_is_enough_(loopbackIsEnough) {}
    NetworkReachability Current() override;

private:
    bool loopback_is_enough_;
};

}  // namespace platform
