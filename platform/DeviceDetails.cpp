/*
 * Takes a snapshot of the machine from SDL, uname and the text files that Linux exposes under
 * /proc and /sys. ReadSystemFile supplies the raw text and CpuInfoField picks one value out of it;
 * both the full snapshot and the emulator check build on that pair, the check through a
 * replaceable reader so that other file contents can be fed in. No state is kept between calls,
 * and a source that cannot be read leaves an empty text or the field's default instead of an
 * error.
 */
#include "platform/DeviceDetails.hpp"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include <sys/utsname.h>

namespace platform {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values other than
// EOF, which a signed char holds for bytes above 0x7F.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The value of the first "key : value" line of /proc/cpuinfo with that key.
std::string CpuInfoField(const std::string& cpuinfo, std::string_view key) {
    std::istringstream lines(cpuinfo);
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        // Keys are padded before the colon, so "model name\t: X" matches "model name" only after
        // the trailing whitespace is dropped.
        std::string name = line.substr(0, colon);
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
        if (name != key) continue;
        std::string value = line.substr(colon + 1);
        const auto start = value.find_first_not_of(" \t");
        // The first matching key ends the search even when its value is blank.
        return start == std::string::npos ? std::string() : value.substr(start);
    }
    return {};
}

}  // namespace

std::string ReadSystemFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text;
    // System files are small; a cap keeps a strange one from costing much.
    constexpr std::size_t kCap = 256 * 1024;
    std::array<char, 4096> buffer{};
    // The size is tested before each read of at most 4096 bytes, and the cap is a multiple of
    // that, so the text never exceeds 262144 bytes. A short last read ends the loop, and gcount
    // still tells how many bytes it brought.
    while (in && text.size() < kCap) {
        in.read(buffer.data(), buffer.size());
        text.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    return text;
}

DeviceDetails ReadDeviceDetails() {
    DeviceDetails d;
    int seconds = 0, percent = -1;
    switch (SDL_GetPowerInfo(&seconds, &percent)) {
        case SDL_POWERSTATE_ON_BATTERY:
            d.batteryStatus = BatteryStatus::Discharging;
            break;
        case SDL_POWERSTATE_CHARGING:
            d.batteryStatus = BatteryStatus::Charging;
            break;
        case SDL_POWERSTATE_CHARGED:
            d.batteryStatus = BatteryStatus::Full;
            break;
        case SDL_POWERSTATE_NO_BATTERY:
            d.batteryStatus = BatteryStatus::NotCharging;
            break;
        default:
            d.batteryStatus = BatteryStatus::Unknown;
            break;
    }
    // SDL gives -1 when it cannot tell the percentage, and that stays -1; 73 becomes 0.73.
    d.batteryLevel = percent >= 0 ? static_cast<float>(percent) / 100.0f : -1.0f;
    utsname uts{};
    if (uname(&uts) == 0) {
        d.deviceName = uts.nodename;
        d.operatingSystem = std::string(SDL_GetPlatform()) + " " + uts.release;
        d.processorType = uts.machine;
    } else {
        d.operatingSystem = SDL_GetPlatform();
    }
    const std::string model = CpuInfoField(ReadSystemFile("/proc/cpuinfo"), "model name");
    // uname names only the architecture, such as x86_64, so a CPU model name replaces it when
    // there is one.
    if (!model.empty()) d.processorType = model;
    d.deviceType = std::string_view(SDL_GetPlatform()) == "Android" ? DeviceType::Handheld : DeviceType::Desktop;
    if (const char* driver = SDL_GetCurrentVideoDriver()) d.graphicsDeviceName = driver;
    d.systemMemorySize_mb = SDL_GetSystemRAM();
    d.processorCount = SDL_GetCPUCount();
    return d;
}

bool RunningOnEmulator(const FileReader& read) {
    const std::string hardware = Lower(CpuInfoField(read("/proc/cpuinfo"), "Hardware"));
    // A match on the board name settles the answer, so the product files are read only without
    // one.
    if (hardware.find("goldfish") != std::string::npos || hardware.find("ranchu") != std::string::npos) return true;
    for (const char* path : {"/sys/class/dmi/id/product_name", "/sys/firmware/devicetree/base/model"}) {
        const std::string product = Lower(read(path));
        for (const char* mark : {"android sdk built for", "android emulator", "goldfish", "ranchu"})
            if (product.find(mark) != std::string::npos) return true;
    }
    return false;
}

}  // namespace platform
