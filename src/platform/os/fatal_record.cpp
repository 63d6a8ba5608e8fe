/*
 * Records the end of the process by a fatal signal or std::terminate, as a JSON report file and
 * one log line. install_fatal_signal_record() must run first: it copies the paths and the release
 * into fixed buffers and installs on_fatal_signal(). That handler and record_fatal_termination()
 * both fill a Cause and pass it to record(), which lets one caller through, collects and names the
 * stack frames, writes the report, and then the line that says whether it was kept. The recording
 * works in fixed buffers, because the heap may be damaged or locked when a signal arrives.
 */
#include "platform/os/fatal_record.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>

namespace ondrel {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr int kMaxFrames = 64;
constexpr int kLoggedFrames = 24;
// Counts the closing NUL, so a frame's name holds at most 95 characters.
constexpr std::size_t kModuleName = 96;

// Everything is fixed-size and filled in before any crash.
struct Prepared {
    // Left empty, it means that no log file is written; an empty report_dir likewise means no
    // report.
    char log_file[PATH_MAX] = {};
    char report_dir[PATH_MAX] = {};
    char release[128] = {};
    int console_fd = 1;
    long utc_offset_seconds = 0;  // of local time, for the log line's clock as the log's other lines have it
    // Indexed by signal number; the handler puts these actions back.
    struct sigaction previous[NSIG] = {};
};

Prepared g_prepared;
std::filesystem::path g_report_dir;
std::atomic<bool> g_installed{false};
// Set by the first end recorded: a process ends once, and what follows its first recording (the abort after
// std::terminate, a second fault inside the handler) must not write again.
std::atomic<bool> g_recorded{false};

// Refuses text that does not fit with its NUL instead of cutting it, because a cut path would name
// another file: a capacity of 128 takes at most 127 characters.
bool copy_into(char* out, std::size_t capacity, std::string_view text) {
    if (text.size() + 1 > capacity) return false;
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return true;
}

// A fixed buffer that text is appended to; what does not fit is cut.
class Text {
public:
    void add(std::string_view s) {
        for (char c : s) put(c);
    }
    void add_dec(std::uint64_t v) {
        char digits[24];
        int n = 0;
        // The digits come out lowest first and are then put in reverse; testing after the step
        // lets 0 yield "0".
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (n > 0) put(digits[--n]);
    }
    void add_signed_dec(std::int64_t v) {
        if (v < 0) put('-');
        // Negating as unsigned keeps the lowest int64_t value right, whose positive counterpart
        // int64_t cannot hold.
        add_dec(v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v));
    }
    void add_dec2(unsigned v) {
        // Pads to two digits and drops the hundreds: 7 gives "07".
        put(static_cast<char>('0' + (v / 10) % 10));
        put(static_cast<char>('0' + v % 10));
    }
    void add_hex(std::uint64_t v) {
        add("0x");
        char digits[16];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[v & 0xf];
            v >>= 4;
        } while (v != 0);
        while (n > 0) put(digits[--n]);
    }
    // A JSON string's content: quotes, backslashes and control characters escaped.
    void add_json_text(std::string_view s) {
        for (char c : s) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                put('\\');
                put(c);
            } else if (u < 0x20) {
                add("\\u00");
                put("0123456789abcdef"[u >> 4]);
                put("0123456789abcdef"[u & 0xf]);
            } else {
                put(c);
            }
        }
    }
    // Free text on one log line: line breaks and other control characters become blanks.
    void add_one_line(std::string_view s) {
        for (char c : s) put(static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
    }
    void put(char c) {
        // One byte stays free, so at most 8191 characters are held and further ones are dropped.
        if (size_ + 1 < sizeof(data_)) data_[size_++] = c;
    }
    std::string_view view() const { return {data_, size_}; }

private:
    char data_[8192] = {};
    std::size_t size_ = 0;
};

// Goes on after a partial write or an interruption; another error, or a write of nothing, ends it
// without telling the caller.
void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

struct SignalName {
    int number;
    const char* name;
    const char* description;
};

// Keep in step with kFatalSignals: a signal missing here is recorded under the fallback name of
// signal_name().
constexpr SignalName kSignalNames[] = {
    {SIGSEGV, "SIGSEGV", "Segmentation fault"},
    {SIGBUS, "SIGBUS", "Bus error"},
    {SIGILL, "SIGILL", "Illegal instruction"},
    {SIGFPE, "SIGFPE", "Floating-point exception"},
    {SIGABRT, "SIGABRT", "Aborted"},
    {SIGTRAP, "SIGTRAP", "Trace or breakpoint trap"},
};

SignalName signal_name(int number) {
    for (const auto& s : kSignalNames) {
        if (s.number == number) return s;
    }
    return {number, "SIG?", "Fatal signal"};
}

// The civil date of a count of days since 1970-01-01 (the proleptic Gregorian calendar).
void civil_from_days(std::int64_t days, int& year, unsigned& month, unsigned& day) {
    // Counts from 0000-03-01, so that a leap day is the last day of its year, and splits the count
    // into eras of 400 years or 146097 days. Day 0 becomes 719468: era 4, day 135080 of it, year
    // 369 of the era, day 306 of that year. That gives mp 10 and so January 1; 369 + 1600, plus
    // one for January or February, is 1970.
    days += 719468;
    // Integer division truncates toward zero, so a negative count is shifted first to round down:
    // -1 belongs to era -1.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0));
}

// "[2026-12-16 10:00:00.123] [ondrel] [critical] ", the head the log's other lines have.
void add_log_head(Text& line, const timespec& now) {
    const std::int64_t local = static_cast<std::int64_t>(now.tv_sec) + g_prepared.utc_offset_seconds;
    std::int64_t days = local / 86400;
    std::int64_t seconds = local % 86400;
    // Before 1970 the remainder can be negative: a local time of -1 gives day 0 and second -1,
    // turned here into day -1 and second 86399, which is 23:59:59.
    if (seconds < 0) {
        seconds += 86400;
        days -= 1;
    }
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civil_from_days(days, year, month, day);
    line.put('[');
    line.add_dec(static_cast<std::uint64_t>(year));
    line.put('-');
    line.add_dec2(month);
    line.put('-');
    line.add_dec2(day);
    line.put(' ');
    line.add_dec2(static_cast<unsigned>(seconds / 3600));
    line.put(':');
    line.add_dec2(static_cast<unsigned>(seconds / 60 % 60));
    line.put(':');
    line.add_dec2(static_cast<unsigned>(seconds % 60));
    line.put('.');
    const auto millis = static_cast<unsigned>(now.tv_nsec / 1000000);
    // Written as three digits: 7 ms gives "007".
    line.put(static_cast<char>('0' + millis / 100));
    line.add_dec2(millis % 100);
    line.add("] [ondrel] [critical] ");
}

// One frame named as "<file name of its module>+<offset in that file>": the directories are left out, as
// the log leaves out every path's directories.
struct Frame {
    std::uintptr_t address = 0;
    char name[kModuleName] = {};
};

// Takes lower-case hex digits off the front of `s`, stopping at the first other character, and
// returns false when there was none. "1f-2a" gives 0x1f and leaves "-2a".
bool parse_hex(std::string_view& s, std::uintptr_t& out) {
    out = 0;
    std::size_t i = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        if (v < 0) break;
        out = (out << 4) | static_cast<std::uintptr_t>(v);
    }
    s.remove_prefix(i);
    return i > 0;
}

// A line of /proc/self/maps: "start-end perms offset dev inode path".
void name_frames_from_map_line(std::string_view line, Frame* frames, int count) {
    // For "1000-3000 r-xp 00004000 08:01 42 /usr/lib/libx.so" and a frame at 0x1010 the name
    // becomes "libx.so+0x4010": 0x10 into the mapping plus the mapping's offset in the file.
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::uintptr_t offset = 0;
    if (!parse_hex(line, start) || line.empty() || line[0] != '-') return;
    line.remove_prefix(1);
    // Six characters cover the blank, the four permission letters and the blank after them, which
    // the fixed steps below rely on.
    if (!parse_hex(line, end) || line.size() < 6) return;
    line.remove_prefix(1);
    const bool executable = line[2] == 'x';
    line.remove_prefix(5);
    if (!executable || !parse_hex(line, offset)) return;
    const std::size_t slash = line.rfind('/');
    if (slash == std::string_view::npos) return;  // anonymous memory, the stack, [vdso]: left unnamed
    std::string_view file = line.substr(slash + 1);
    // The kernel appends this to the path of a mapped file that has since been unlinked; the
    // suffix is 10 characters long.
    if (file.ends_with(" (deleted)")) file.remove_suffix(10);
    for (int i = 0; i < count; ++i) {
        Frame& f = frames[i];
        // A frame that has a name keeps it, and the end address is exclusive, as in the map.
        if (f.name[0] != '\0' || f.address < start || f.address >= end) continue;
        Text name;
        for (char c : file) {
            // The name goes into the JSON report unescaped, so a character outside this set, such
            // as a quote or a blank, becomes '_'.
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                               c == '-' || c == '_' || c == '+' || c == '@';
            name.put(plain ? c : '_');
        }
        name.put('+');
        name.add_hex(f.address - start + offset);
        const auto text = name.view().substr(0, kModuleName - 1);
        std::memcpy(f.name, text.data(), text.size());
        f.name[text.size()] = '\0';
    }
}

// Splits the map into lines in fixed buffers. A line may span two chunks, so `line` and `used`
// outlive each read; what goes beyond 1024 bytes of a line is cut. When the map cannot be opened,
// the frames keep their addresses alone.
void name_frames(Frame* frames, int count) {
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char chunk[4096];
    char line[1024];
    std::size_t used = 0;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] == '\n') {
                name_frames_from_map_line({line, used}, frames, count);
                used = 0;
            } else if (used < sizeof line) {
                line[used++] = chunk[i];
            }
        }
    }
    ::close(fd);
}

int collect_frames(Frame* frames, std::uintptr_t faulting) {
    void* raw[kMaxFrames];
    const int n = ::backtrace(raw, kMaxFrames);
    // The frames of the handler itself come first; the report starts at the faulting instruction.
    int first = 0;
    if (faulting != 0) {
        for (int i = 0; i < n; ++i) {
            // For a signal frame backtrace() lists the interrupted instruction itself, so an exact
            // match shows where the handler's own frames stop. Without a match all frames are
            // kept.
            if (reinterpret_cast<std::uintptr_t>(raw[i]) == faulting) {
                first = i;
                break;
            }
        }
    }
    int count = 0;
    for (int i = first; i < n; ++i) frames[count++].address = reinterpret_cast<std::uintptr_t>(raw[i]);
    name_frames(frames, count);
    return count;
}

// Describes either kind of end; `signal` decides which of the other fields are written out. The
// views point to the caller's text, which must live until record() returns.
struct Cause {
    int signal = 0;  // 0: std::terminate
    int code = 0;
    std::uintptr_t address = 0;
    std::string_view type;   // of std::terminate
    std::string_view value;  // of std::terminate
};

// A frame in no named mapping shows its bare address instead.
void add_frame_name(Text& out, const Frame& f) {
    if (f.name[0] != '\0') {
        out.add(f.name);
    } else {
        out.add_hex(f.address);
    }
}

// Writes the report file (by a temporary name, renamed when complete) and returns its path in `path`.
bool write_report(const Cause& cause, const timespec& now, const Frame* frames, int count, Text& path) {
    if (g_prepared.report_dir[0] == '\0') return false;
    ::mkdir(g_prepared.report_dir, 0700);
    Text name;
    name.add(g_prepared.report_dir);
    name.add("/crash-");
    name.add_dec(static_cast<std::uint64_t>(now.tv_sec));
    name.put('-');
    name.add_dec(static_cast<std::uint64_t>(::getpid()));
    name.add(".json");
    Text partial;
    partial.add(name.view());
    partial.add(".part");
    // The 64 extra bytes hold the longest ending: "/crash-", two numbers of up to 20 digits, '-',
    // ".json" and ".part" come to 58 characters.
    char final_path[PATH_MAX + 64];
    char partial_path[PATH_MAX + 64];
    if (!copy_into(final_path, sizeof final_path, name.view()) ||
        !copy_into(partial_path, sizeof partial_path, partial.view())) {
        return false;
    }
    // O_EXCL makes the call fail on an existing name, so an earlier file is not written into; the
    // mode lets only the owner read the report.
    const int fd = ::open(partial_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    Text json;
    json.add("{\"release\":\"");
    json.add_json_text(g_prepared.release);
    json.add("\",\"timestamp\":");
    json.add_dec(static_cast<std::uint64_t>(now.tv_sec));
    if (cause.signal != 0) {
        const SignalName s = signal_name(cause.signal);
        json.add(",\"signal\":");
        json.add_dec(static_cast<std::uint64_t>(cause.signal));
        json.add(",\"name\":\"");
        json.add(s.name);
        json.add("\",\"description\":\"");
        json.add(s.description);
        json.add("\",\"code\":");
        json.add_signed_dec(cause.code);
        json.add(",\"address\":\"");
        json.add_hex(cause.address);
        json.put('"');
    } else {
        json.add(",\"type\":\"");
        json.add_json_text(cause.type);
        json.add("\",\"value\":\"");
        json.add_json_text(cause.value);
        json.put('"');
    }
    json.add(",\"frames\":[");
    for (int i = 0; i < count; ++i) {
        if (i > 0) json.put(',');
        json.add("{\"address\":\"");
        json.add_hex(frames[i].address);
        json.add("\",\"name\":\"");
        json.add(frames[i].name);
        json.add("\"}");
    }
    json.add("]}\n");
    write_all(fd, json.view());
    ::fsync(fd);
    ::close(fd);
    if (::rename(partial_path, final_path) != 0) {
        ::unlink(partial_path);
        return false;
    }
    path.add(name.view());
    return true;
}

void write_log_line(const Cause& cause, const timespec& now, const Frame* frames, int count, bool kept) {
    Text line;
    add_log_head(line, now);
    if (cause.signal != 0) {
        const SignalName s = signal_name(cause.signal);
        line.add("fatal signal ");
        line.add(s.name);
        line.add(" (");
        line.add(s.description);
        line.add(", code ");
        line.add_signed_dec(cause.code);
        line.add(", address ");
        line.add_hex(cause.address);
        line.put(')');
    } else {
        line.add("terminate: ");
        line.add_one_line(cause.type);
        line.add(": ");
        line.add_one_line(cause.value);
    }
    line.add(" in ");
    line.add(g_prepared.release);
    line.add("; frames:");
    for (int i = 0; i < count && i < kLoggedFrames; ++i) {
        line.put(' ');
        add_frame_name(line, frames[i]);
    }
    // Shows that the line leaves out the frames past the 24th.
    if (count > kLoggedFrames) line.add(" ...");
    line.add(kept ? "; the crash report is sent at the next start\n" : "; no crash report could be kept\n");
    // The console comes first, so it gets the line even when the log file cannot be opened.
    write_all(g_prepared.console_fd, line.view());
    if (g_prepared.log_file[0] == '\0') return;
    const int fd = ::open(g_prepared.log_file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    write_all(fd, line.view());
    ::close(fd);
}

Text g_last_report;  // of record_fatal_termination; outside a signal there is one caller at a time

bool record(const Cause& cause, std::uintptr_t faulting, Text& report_path) {
    // The order matters: before installation the first test ends the call and g_recorded stays
    // unset. exchange() then lets through the first of several threads that fail at once.
    if (!g_installed.load() || g_recorded.exchange(true)) return false;
    // Static, to spare the stack of the failing thread; the test above keeps a second caller from
    // sharing it.
    static Frame frames[kMaxFrames];
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int count = collect_frames(frames, faulting);
    const bool kept = write_report(cause, now, frames, count, report_path);
    write_log_line(cause, now, frames, count, kept);
    return kept;
}

void on_fatal_signal(int number, siginfo_t* info, void* context) {
    const int saved_errno = errno;
    Cause cause;
    cause.signal = number;
    cause.code = info != nullptr ? info->si_code : 0;
    const bool fault = number == SIGSEGV || number == SIGBUS || number == SIGILL || number == SIGFPE;
    // si_addr holds a fault address only for these four signals; SIGABRT and SIGTRAP are recorded
    // with address 0x0.
    cause.address = (info != nullptr && fault) ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0;
    std::uintptr_t faulting = 0;
#if defined(__x86_64__)
    if (context != nullptr) {
        // The instruction pointer at the interruption, which collect_frames() searches for. On
        // other processors it stays 0, and the handler's own frames remain in the list.
        faulting = static_cast<std::uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
    }
#else
    (void)context;
#endif
    static Text unused;
    // The result is ignored: kept or not, the previous action must be put back, or the repeated
    // signal would come here again.
    record(cause, faulting, unused);
    // The signal takes its course as if this handler had not been there.
    ::sigaction(number, &g_prepared.previous[number], nullptr);
    errno = saved_errno;
    // A fault returns to the faulting instruction, which faults again; a sent or raised signal is raised
    // again, and delivered when this handler returns.
    // (A trap returns after its instruction, so it is always raised again.)
    const bool from_kernel_fault = fault && info != nullptr && info->si_code > 0;
    if (!from_kernel_fault) ::raise(number);
}

}  // namespace

void install_fatal_signal_record(const FatalRecordTargets& targets) {
    static std::once_flag once;
    std::call_once(once, [&] {
        // Text that does not fit leaves recording off, and because the once-flag is then spent, a
        // later call does not try again.
        if (!copy_into(g_prepared.log_file, sizeof g_prepared.log_file, targets.log_file.native()) ||
            !copy_into(g_prepared.report_dir, sizeof g_prepared.report_dir, targets.report_dir.native()) ||
            !copy_into(g_prepared.release, sizeof g_prepared.release, targets.release)) {
            return;
        }
        g_report_dir = targets.report_dir;
        g_prepared.console_fd = targets.console_fd;
        // localtime_r may take locks and read files, which a signal handler must not do, so the
        // offset is fetched here and used for the rest of the run.
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        if (::localtime_r(&now, &local) != nullptr) g_prepared.utc_offset_seconds = local.tm_gmtoff;
        // The first backtrace loads the unwinder; done here, a crash needs no loading.
        void* warm[2];
        ::backtrace(warm, 2);
        // A stack of its own, so a stack overflow of the main thread is recorded too.
        static char alternate[256 * 1024];
        // sigaltstack() holds for the calling thread only, so this has to run on the main thread
        // to cover it.
        stack_t stack{};
        stack.ss_sp = alternate;
        stack.ss_size = sizeof alternate;
        ::sigaltstack(&stack, nullptr);
        struct sigaction action {};
        action.sa_sigaction = on_fatal_signal;
        // Without SA_ONSTACK the handler would run on the stack that overflowed.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        // The same call saves the action it replaces, for the handler to restore.
        for (const int number : kFatalSignals) ::sigaction(number, &action, &g_prepared.previous[number]);
        // Set last, so that record() does nothing until all it reads is filled in.
        g_installed.store(true);
    });
}

// Passes 0 as the faulting address, so no leading frames are skipped. An empty path means that no
// report was kept, that another end was recorded first, or that nothing was installed.
std::filesystem::path record_fatal_termination(std::string_view type, std::string_view value) {
    Cause cause;
    cause.type = type;
    cause.value = value;
    if (!record(cause, 0, g_last_report)) return {};
    return std::filesystem::path(std::string(g_last_report.view()));
}

// Empty until install_fatal_signal_record() has accepted its targets.
const std::filesystem::path& fatal_report_dir() { return g_report_dir; }

}  // namespace ondrel
