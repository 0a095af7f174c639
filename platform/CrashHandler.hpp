#pragma once
// Crash reporting, the device side. Install() arms handlers for the fatal
// signals; a crash writes the signal, the program counter, the raw stack and
// the loaded modules to a file in the crash folder, then lets the signal
// kill the process as it would have. The handler only uses what is safe in
// a signal handler (no allocation, no locks, no stdio): everything it needs
// is prepared by Install().
//
// At the next start ReadCrashFiles() turns the files into reports,
// symbolised with the symbol tables of the modules themselves.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct CrashHandlerOptions {
    std::filesystem::path folder;  // created when missing
    std::string version;           // the app's version, written into every report
};

// Returns the error text when the handlers could not be armed. Arming again
// replaces the folder and version.
std::optional<std::string> InstallCrashHandler(const CrashHandlerOptions& options);
bool CrashHandlerInstalled();

struct SymbolisedFrame {
    std::uintptr_t address = 0;
    std::string module;       // file name of the executable or library
    std::string function;     // demangled; empty when no symbol covers the address
    std::int64_t offset = 0;  // from the function's start, else from the module's
};

struct CrashFile {
    std::filesystem::path path;
    int signal = 0;
    std::string signalName;  // "SIGSEGV"
    std::string version;
    std::int64_t crashedMs = 0;
    std::string reportId;                 // stable for the file: a resend is the same report
    std::vector<SymbolisedFrame> frames;  // innermost first, from the faulting frame on
};

// The crash files of `folder`, oldest first. A file that is not a crash
// file (or was cut short before its first frame) is skipped and reported in
// `unreadable`.
std::vector<CrashFile> ReadCrashFiles(const std::filesystem::path& folder,
                                      std::vector<std::filesystem::path>* unreadable = nullptr);

// The symbol covering `address` of a module loaded at `loadBias`, looked up
// in the module's own symbol table (the full one when the file has it, else
// the dynamic one); empty function when none covers it.
SymbolisedFrame Symbolise(const std::filesystem::path& module, std::uintptr_t loadBias, std::uintptr_t address);

const char* SignalName(int signal);

}  // namespace platform
