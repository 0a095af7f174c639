#pragma once
// Hardware facts the wallet sends with its requests (battery, memory,
// processor, graphics) and the emulator check of the withdrawal gate, read
// from what the running system offers.

#include <functional>
#include <string>

namespace platform {

enum class BatteryStatus { Unknown = 0, Charging = 1, Discharging = 2, NotCharging = 3, Full = 4 };
enum class DeviceType { Unknown = 0, Handheld = 1, Console = 2, Desktop = 3 };

struct DeviceDetails {
    BatteryStatus batteryStatus = BatteryStatus::Unknown;
    float batteryLevel = -1;  // 0..1, -1 when there is no battery
    std::string deviceName;
    DeviceType deviceType = DeviceType::Unknown;
    std::string graphicsDeviceName;
    int graphicsMemorySize_mb = 0;
    int systemMemorySize_mb = 0;
    std::string operatingSystem;
    int processorCount = 0;
    std::string processorType;
};

// The facts as they are now (the battery is read at each call).
DeviceDetails ReadDeviceDetails();

// Reads a small system file; empty when it is missing.
using FileReader = std::function<std::string(const std::string& path)>;
std::string ReadSystemFile(const std::string& path);

// True on an Android emulator image (goldfish / ranchu boards, the SDK's
// emulator product names), judged from the kernel's view of the hardware.
bool RunningOnEmulator(const FileReader& read = ReadSystemFile);

}  // namespace platform
