/*
 * Writes a small text file when a fatal signal arrives and, in a later run, turns such files into
 * symbolised reports. Installing prepares the file's path and its opening lines (format mark,
 * version, module ranges) in static buffers, which the signal handler then only copies out, adding
 * the signal, time, program counter and raw stack addresses. Reading parses those lines back,
 * finds the module around each address and looks the address up in that module's ELF symbol table.
 * Writer and reader share the line format, so a change to one needs the same change to the other.
 */
#include "platform/CrashHandler.hpp"

#include <cxxabi.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
constexpr int kMaxFrames = 128;
// First line of a crash file; the reader turns away a file whose first line differs, so a change
// of format can be marked here.
constexpr const char* kMagic = "brightpip-crash 1";

// What the handler writes, prepared at install time: it may not allocate.
char g_path[4096];
// Sent to the file by length, not as a C string, so it needs no terminating zero.
char g_preamble[32768];  // magic, version and module lines
std::size_t g_preambleLength = 0;
bool g_installed = false;
// A stack of the handler's own: after a stack overflow the normal one has no room left to run it
// on.
alignas(16) char g_altStack[64 * 1024];

// write() may take fewer bytes than asked, so it loops over the rest. On an error it gives up
// silently, as a crashing process has nobody to tell.
void WriteAll(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, text, length);
        if (n <= 0) return;
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

void WriteText(int fd, const char* text) { WriteAll(fd, text, std::strlen(text)); }

// Hex and decimal without the C library's formatting (not safe here).
void WriteHex(int fd, std::uintptr_t value) {
    // Room for "0x" and two digits per byte. Digits are filled in from the right: 0x1f stores 'f',
    // then '1', then the prefix in front. The do loop makes zero come out as "0x0".
    char buffer[2 + 2 * sizeof value];
    int i = sizeof buffer;
    do {
        buffer[--i] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0 && i > 2);
    buffer[--i] = 'x';
    buffer[--i] = '0';
    WriteAll(fd, buffer + i, sizeof buffer - i);
}

void WriteDecimal(int fd, std::int64_t value) {
    char buffer[24];
    int i = sizeof buffer;
    bool negative = value < 0;
    // Negating the smallest int64 would overflow, so one is added before the negation and again
    // after it, unsigned. For -5: -(-5 + 1) is 4, plus 1 is 5.
    std::uint64_t v = negative ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
    do {
        buffer[--i] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative) buffer[--i] = '-';
    WriteAll(fd, buffer + i, sizeof buffer - i);
}

// Where execution stood when the signal came, taken from the saved registers. Zero means unknown,
// and the reader then falls back to a fixed number of frames to skip.
std::uintptr_t ProgramCounter(void* context) {
    auto* uc = static_cast<ucontext_t*>(context);
    if (!uc) return 0;
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
    return 0;
#endif
}

// Runs in the crashed thread, on the alternate stack. The file comes into being here and not at
// install time, so a run that ends well leaves none behind. If it cannot be opened, the signal is
// still raised again and the process still ends.
void OnFatalSignal(int signal, siginfo_t*, void* context) {
    const int fd = ::open(g_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        WriteAll(fd, g_preamble, g_preambleLength);
        WriteText(fd, "signal ");
        WriteDecimal(fd, signal);
        WriteText(fd, "\ntime ");
        // Milliseconds since the epoch: 1700000000 s and 250000000 ns give 1700000000250.
        WriteDecimal(fd, static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
        WriteText(fd, "\npc ");
        WriteHex(fd, ProgramCounter(context));
        WriteText(fd, "\n");
        void* frames[kMaxFrames];
        // The raw list starts with the handler's own frames; they are written as they are and
        // dropped when the file is read.
        const int count = ::backtrace(frames, kMaxFrames);
        for (int i = 0; i < count; ++i) {
            WriteText(fd, "frame ");
            WriteHex(fd, reinterpret_cast<std::uintptr_t>(frames[i]));
            WriteText(fd, "\n");
        }
        WriteText(fd, "end\n");
        ::fsync(fd);
        ::close(fd);
    }
    // SA_RESETHAND put the default action back: the signal now ends the
    // process as it would have without us (a core where the system keeps them).
    ::raise(signal);
}

struct ModuleLines {
    std::string text;
};

// Called by dl_iterate_phdr for each loaded object; returning 0 keeps the walk going, so a skipped
// module does not end it. The module's end is its load address plus the highest end of its
// loadable segments: segments ending at 0x1000 and 0x3500 in a module loaded at 0x7f0000000000
// give 0x7f0000003500.
int AddModule(dl_phdr_info* info, std::size_t, void* data) {
    auto* out = static_cast<ModuleLines*>(data);
    std::uintptr_t end = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD) end = std::max<std::uintptr_t>(end, ph.p_vaddr + ph.p_memsz);
    }
    if (end == 0) return 0;
    std::string name = info->dlpi_name ? info->dlpi_name : "";
    // The main program is listed with an empty name; its real path comes from /proc, since the
    // reader must open the file to find symbols.
    if (name.empty()) {
        std::error_code ec;
        name = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    }
    // The format has one module to a line, so a path with a line break in it could not be read
    // back.
    if (name.empty() || name.find('\n') != std::string::npos) return 0;
    std::ostringstream line;
    line << "module " << std::hex << "0x" << info->dlpi_addr << " 0x" << (info->dlpi_addr + end) << " " << name << "\n";
    out->text += line.str();
    return 0;
}

}  // namespace

// Signal numbers differ between platforms, so a number read from a file is named by the constants
// of the system doing the reading. Those outside the list handled here become "SIGNAL".
const char* SignalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        case SIGTRAP:
            return "SIGTRAP";
        default:
            return "SIGNAL";
    }
}

// Does all that may allocate or fail before the handlers are armed: makes the folder, fixes the
// file name, lists the modules and sets up the stack. The module list is a snapshot, so a library
// loaded later is not in it and its frames are reported as "?".
std::optional<std::string> InstallCrashHandler(const CrashHandlerOptions& options) {
    std::error_code ec;
    std::filesystem::create_directories(options.folder, ec);
    if (ec) return "cannot make the crash folder: " + ec.message();
    const auto startMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Process id and start time together keep the names of different runs apart, since ids are
    // reused. The name without its extension later serves as the report id.
    const std::string path =
        (options.folder / ("crash-" + std::to_string(::getpid()) + "-" + std::to_string(startMs) + ".txt")).string();
    if (path.size() + 1 > sizeof g_path) return std::string("the crash folder's path is too long");
    ModuleLines modules;
    ::dl_iterate_phdr(&AddModule, &modules);
    std::string version = options.version;
    // A line break in the version would start a new line, which the reader could take for a key of
    // its own.
    std::replace(version.begin(), version.end(), '\n', ' ');
    std::string preamble = std::string(kMagic) + "\nversion " + version + "\n" + modules.text;
    if (preamble.size() > sizeof g_preamble) preamble.resize(sizeof g_preamble);

    // The first backtrace() loads the unwinder; in the handler it must not.
    void* warm[2];
    ::backtrace(warm, 2);

    stack_t alt{};
    alt.ss_sp = g_altStack;
    alt.ss_size = sizeof g_altStack;
    if (::sigaltstack(&alt, nullptr) != 0) return std::string("no alternate signal stack: ") + std::strerror(errno);

    // Armed only once the strings are in place.
    std::memcpy(g_path, path.c_str(), path.size() + 1);
    std::memcpy(g_preamble, preamble.data(), preamble.size());
    g_preambleLength = preamble.size();
    struct sigaction action {};
    action.sa_sigaction = &OnFatalSignal;
    // SA_ONSTACK selects the alternate stack. SA_NODEFER leaves the signal unblocked inside its
    // own handler, so the closing raise() acts at once and not after the handler returns.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        if (::sigaction(signal, &action, nullptr) != 0) return std::string("sigaction: ") + std::strerror(errno);
    g_installed = true;
    return std::nullopt;
}

bool CrashHandlerInstalled() { return g_installed; }

// ---- reading and symbolising ----------------------------------------------

namespace {

// The function symbols of one ELF file, sorted by address.
class SymbolTable {
public:
    struct Symbol {
        std::uintptr_t start = 0;
        std::uintptr_t size = 0;
        std::string name;
    };

    // Never returns null: a file that cannot be opened, mapped or understood gives an empty table,
    // in which lookups find nothing. The names are copied out as strings, so the mapping can go as
    // soon as Read is done.
    static std::shared_ptr<SymbolTable> Load(const std::filesystem::path& file) {
        auto table = std::make_shared<SymbolTable>();
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return table;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(Elf64_Ehdr))) {
            ::close(fd);
            return table;
        }
        const auto size = static_cast<std::size_t>(st.st_size);
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (map == MAP_FAILED) return table;
        table->Read(static_cast<const unsigned char*>(map), size);
        ::munmap(map, size);
        std::sort(table->symbols_.begin(), table->symbols_.end(),
                  [](const Symbol& a, const Symbol& b) { return a.start < b.start; });
        return table;
    }

    // The symbol whose range holds `vaddr`; among a few neighbours before it,
    // since aliases and nested symbols share addresses. A symbol without a
    // size covers up to the next one.
    const Symbol* Find(std::uintptr_t vaddr) const {
        // Finds the first symbol starting after vaddr, so the candidates lie before it. With
        // symbols at 0x1000 (size 0x40) and 0x1100 (no size), 0x1020 gives the first, 0x1060 gives
        // none, and 0x1120 gives the second.
        auto it = std::upper_bound(symbols_.begin(), symbols_.end(), vaddr,
                                   [](std::uintptr_t a, const Symbol& s) { return a < s.start; });
        if (it == symbols_.begin()) return nullptr;
        // Only the nearest symbol may stand in without a size, and a sized one that really covers
        // the address is preferred to it.
        const Symbol* unsized = (it - 1)->size == 0 ? &*(it - 1) : nullptr;
        for (int looked = 0; it != symbols_.begin() && looked < 8; ++looked) {
            --it;
            if (it->size != 0 && vaddr < it->start + it->size) return &*it;
        }
        return unsized;
    }

private:
    // Fills symbols_ from a 64-bit ELF image. Other files, and section tables that do not fit the
    // file, leave it empty.
    void Read(const unsigned char* data, std::size_t size) {
        const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(data);
        if (std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64) return;
        if (eh->e_shoff == 0 || eh->e_shentsize != sizeof(Elf64_Shdr) ||
            eh->e_shoff + static_cast<std::uint64_t>(eh->e_shnum) * sizeof(Elf64_Shdr) > size)
            return;
        const auto* sections = reinterpret_cast<const Elf64_Shdr*>(data + eh->e_shoff);
        // The full table when present, else the dynamic one.
        for (Elf64_Word wanted : {static_cast<Elf64_Word>(SHT_SYMTAB), static_cast<Elf64_Word>(SHT_DYNSYM)}) {
            for (int i = 0; i < eh->e_shnum; ++i) {
                const Elf64_Shdr& s = sections[i];
                // sh_link is the index of the string table holding this symbol table's names, so
                // it must name an existing section.
                if (s.sh_type != wanted || s.sh_entsize != sizeof(Elf64_Sym) || s.sh_link >= eh->e_shnum) continue;
                const Elf64_Shdr& strings = sections[s.sh_link];
                if (s.sh_offset + s.sh_size > size || strings.sh_offset + strings.sh_size > size) continue;
                const auto* syms = reinterpret_cast<const Elf64_Sym*>(data + s.sh_offset);
                const char* names = reinterpret_cast<const char*>(data + strings.sh_offset);
                for (std::size_t k = 0; k < s.sh_size / sizeof(Elf64_Sym); ++k) {
                    const Elf64_Sym& sym = syms[k];
                    const int type = ELF64_ST_TYPE(sym.st_info);
                    // Keeps functions that are defined in this file; imported ones have the value
                    // 0 and would otherwise sort to the front as false matches.
                    if ((type != STT_FUNC && type != STT_GNU_IFUNC) || sym.st_value == 0 ||
                        sym.st_name >= strings.sh_size)
                        continue;
                    const char* name = names + sym.st_name;
                    // Limits the name to what is left of the string table, in case its terminating
                    // zero is missing.
                    const std::size_t room = strings.sh_size - sym.st_name;
                    symbols_.push_back({static_cast<std::uintptr_t>(sym.st_value),
                                        static_cast<std::uintptr_t>(sym.st_size),
                                        std::string(name, strnlen(name, room))});
                }
            }
            // Reached after a whole pass, so a full table without functions still lets the dynamic
            // one be tried.
            if (!symbols_.empty()) return;
        }
    }

    std::vector<Symbol> symbols_;
};

std::string Demangled(const std::string& name) {
    int status = 0;
    // The demangler allocates with malloc, hence free as the deleter. Names it cannot demangle,
    // such as those of C functions, are returned unchanged.
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), std::free);
    return status == 0 && out ? std::string(out.get()) : name;
}

// The range a module took up in the crashed process, end excluded; bias is what loading added to
// the addresses in its file.
struct Module {
    std::uintptr_t bias = 0;
    std::uintptr_t end = 0;
    std::filesystem::path path;
};

class Symboliser {
public:
    SymbolisedFrame Lookup(const std::filesystem::path& path, std::uintptr_t bias, std::uintptr_t address) {
        // Tables are kept by path, so many frames in one library parse it once. A failed load is
        // kept too, as an empty table, and is not tried again.
        auto& table = tables_[path.string()];
        if (!table) table = SymbolTable::Load(path);
        SymbolisedFrame frame;
        frame.address = address;
        frame.module = path.filename().string();
        // Symbol tables hold addresses from before loading. With bias 0x400000, address 0x401020
        // becomes 0x1020; in a function starting at 0x1000 the offset is 0x20.
        const std::uintptr_t vaddr = address - bias;
        if (const auto* symbol = table->Find(vaddr)) {
            frame.function = Demangled(symbol->name);
            frame.offset = static_cast<std::int64_t>(vaddr - symbol->start);
        } else {
            frame.offset = static_cast<std::int64_t>(vaddr);
        }
        return frame;
    }

private:
    std::map<std::string, std::shared_ptr<SymbolTable>> tables_;
};

// Accepts the "0x" prefix the handler writes; text that is no number, or too large a one, gives 0.
std::uintptr_t ParseHex(const std::string& text) {
    try {
        return static_cast<std::uintptr_t>(std::stoull(text, nullptr, 16));
    } catch (const std::exception&) {
        return 0;
    }
}

// Collects the lines first and resolves addresses afterwards, when the modules are known. Unknown
// keys are passed over. Without a signal and at least one frame there is nothing to report, and
// the result is empty.
std::optional<CrashFile> ReadOne(const std::filesystem::path& path, Symboliser& symbols) {
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line) || line != kMagic) return std::nullopt;
    CrashFile crash;
    crash.path = path;
    crash.reportId = path.stem().string();
    std::vector<Module> modules;
    std::vector<std::uintptr_t> addresses;
    std::uintptr_t pc = 0;
    bool ended = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "version") {
            std::getline(words >> std::ws, crash.version);
        } else if (key == "module") {
            std::string bias, end;
            Module m;
            words >> bias >> end >> std::ws;
            std::string file;
            // Takes the rest of the line, as a path may contain spaces.
            std::getline(words, file);
            m.bias = ParseHex(bias);
            m.end = ParseHex(end);
            m.path = file;
            modules.push_back(m);
        } else if (key == "signal") {
            words >> crash.signal;
        } else if (key == "time") {
            words >> crash.crashedMs;
        } else if (key == "pc") {
            std::string v;
            words >> v;
            pc = ParseHex(v);
        } else if (key == "frame") {
            std::string v;
            words >> v;
            addresses.push_back(ParseHex(v));
        } else if (key == "end") {
            ended = true;
        }
    }
    if (crash.signal <= 0 || addresses.empty()) return std::nullopt;
    (void)ended;  // a file cut short still tells the frames it has
    crash.signalName = SignalName(crash.signal);
    // The handler and the signal trampoline come first; the fault is where the pc is.
    std::size_t first = 0;
    // With addresses {handler, trampoline, pc, caller} the search gives index 2 and the report
    // starts there. If the pc is unknown or not in the list, two frames are skipped, or fewer when
    // the list is shorter, so that one is always left.
    auto at = std::find(addresses.begin(), addresses.end(), pc);
    if (pc != 0 && at != addresses.end())
        first = static_cast<std::size_t>(at - addresses.begin());
    else
        first = std::min<std::size_t>(2, addresses.size() - 1);
    for (std::size_t i = first; i < addresses.size(); ++i) {
        // Beyond the faulting frame the addresses are return addresses: look up the call.
        const std::uintptr_t address = i == first ? addresses[i] : addresses[i] - 1;
        auto module = std::find_if(modules.begin(), modules.end(),
                                   [&](const Module& m) { return address >= m.bias && address < m.end; });
        if (module == modules.end()) {
            // No module holds the address, so the offset carries the absolute address instead.
            crash.frames.push_back({addresses[i], "?", "", static_cast<std::int64_t>(addresses[i])});
            continue;
        }
        SymbolisedFrame frame = symbols.Lookup(module->path, module->bias, address);
        // The report shows the address as recorded, while function and offset belong to the one
        // looked up. A return address of 0x401100 is searched as 0x4010ff, because a call at the
        // very end of a function returns to an address past it.
        frame.address = addresses[i];
        crash.frames.push_back(std::move(frame));
    }
    return crash;
}

}  // namespace

// Parses the module's symbols anew on each call; ReadCrashFiles shares one Symboliser among its
// files instead.
SymbolisedFrame Symbolise(const std::filesystem::path& module, std::uintptr_t loadBias, std::uintptr_t address) {
    Symboliser symbols;
    return symbols.Lookup(module, loadBias, address);
}

std::vector<CrashFile> ReadCrashFiles(const std::filesystem::path& folder,
                                      std::vector<std::filesystem::path>* unreadable) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // A folder that cannot be opened gives no entries, and so an empty result rather than an
    // error.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(ec) && name.rfind("crash-", 0) == 0 && entry.path().extension() == ".txt")
            files.push_back(entry.path());
    }
    // The file of the run now going has no crash in it yet.
    if (g_installed) std::erase(files, std::filesystem::path(g_path));
    std::vector<CrashFile> out;
    Symboliser symbols;
    for (const auto& file : files) {
        if (auto crash = ReadOne(file, symbols))
            out.push_back(std::move(*crash));
        else if (unreadable)
            unreadable->push_back(file);
    }
    std::sort(out.begin(), out.end(), [](const CrashFile& a, const CrashFile& b) { return a.crashedMs < b.crashedMs; });
    return out;
}

}  // namespace platform
