#include "foundation/common/QVDebugLib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "platform/Clock.h"
#include "platform/Module.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/base/FullIo.h"
#include "platform/base/NeverDestroyed.h"
#include "platform/base/ScopedFd.h"

namespace {

const char kRegistryKey[] = "SOFTWARE\\Quorvane";
const char kAsterisks[] = "*************************************************************************";
const char* const kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

std::atomic<C_QVDebugLib*> g_instance{nullptr};

// Guards creation only; never destroyed, so creators running late at exit still find it.
std::mutex& CreationLock() {
    static base::NeverDestroyed<std::mutex> lock;
    return lock.Get();
}

const char* IndentOf(uint32_t level) {
    switch (level) {
        case 2:
            return "\t\t";
        case 3:
            return "\t\t\t\t\t\t";
        case 4:
            return "\t\t\t\t\t\t\t\t\t\t\t\t";
        default:
            return "";
    }
}

}  // namespace

// The log becomes the instance only once it is complete: a thread that finds it never sees the set-up
// half done.
C_QVDebugLib::C_QVDebugLib(const char* appName) : m_pszAppName(appName ? appName : "") {
    QV_InitDeubg();
    g_instance.store(this);
}

C_QVDebugLib* C_QVDebugLib::Instance() {
    return g_instance.load();
}

C_QVDebugLib* C_QVDebugLib::GetOrCreate(const char* appName) {
    C_QVDebugLib* log = g_instance.load();
    if (log)
        return log;
    std::lock_guard<std::mutex> guard(CreationLock());
    log = g_instance.load();
    if (!log)
        log = new C_QVDebugLib(appName);
    return log;
}

void C_QVDebugLib::ResetForTesting() {
    std::lock_guard<std::mutex> guard(CreationLock());
    delete g_instance.exchange(nullptr);
}

void C_QVDebugLib::QV_InitDeubg() {
    using platform::Hive;
    // A key that can be neither opened nor created leaves the log off.
    if (platform::RegKeyExists(Hive::CurrentUser, kRegistryKey) ||
        platform::RegCreateKey(Hive::CurrentUser, kRegistryKey)) {
        m_dwDebugLevel = platform::RegGetDword(Hive::CurrentUser, kRegistryKey, "DEBUGLEVEL").value_or(0);
    }

    m_strLogFolder = platform::ProgramFolder() + "QVDebugLog";
    if (m_dwDebugLevel != 0)
        mkdir(m_strLogFolder.c_str(), 0755);  // an existing folder or a failure is ignored
    m_strLogPath = m_strLogFolder + "/" + m_pszAppName + ".txt";

    platform::Clock& clock = platform::GetClock();
    const platform::SystemTime now = clock.LocalTime();
    QV_DebugPrint(1, "\r\n");
    QV_DebugPrint(1, "%s", kAsterisks);
    QV_DebugPrint(1, "************  Start debug :   %d/%02d/%02d (%s) - %02d:%02d:%02d  **************",
                  now.wYear, now.wMonth, now.wDay, kDayNames[now.wDayOfWeek % 7], now.wHour, now.wMinute,
                  now.wSecond);
    // The program's path as a 256-character buffer would hold it.
    const std::string program = platform::ProgramPath().substr(0, 255);
    QV_DebugPrint(1, "Application: %s (PID = %d, TID = %x)", program.c_str(),
                  static_cast<int>(platform::CurrentProcessId()), platform::CurrentThreadId());
    const int64_t frequency = clock.PerformanceFrequency();
    if (frequency > 0) {
        QV_DebugPrint(1, "Freq = %" PRId64, frequency);
        std::lock_guard<std::mutex> guard(m_lineLock);
        m_i64Frequency = frequency;
        m_i64LastCounter = clock.PerformanceCounter();
    }
    const platform::VersionRecord version = platform::FileVersion();
    if (version.present) {
        if (version.revision != 0) {
            QV_DebugPrint(1, "File Version = %d.%d.%d.%d", version.major, version.minor, version.build,
                          version.revision);
        } else {
            QV_DebugPrint(1, "File Version = %d.%d.%d", version.major, version.minor, version.build);
        }
    }
    QV_DebugPrint(1, "%s", kAsterisks);
}

void C_QVDebugLib::QV_DebugPrint(uint32_t level, const char* fmt, ...) {
    if (level > m_dwDebugLevel)
        return;  // off: one comparison, no formatting
    va_list args;
    va_start(args, fmt);
    WriteDebugLine(level, fmt, args, platform::CurrentProcessId(), platform::CurrentThreadId());
    va_end(args);
}

void C_QVDebugLib::QV_DebugPrintV(uint32_t level, const char* fmt, va_list args) {
    if (level > m_dwDebugLevel)
        return;
    va_list copy;
    va_copy(copy, args);
    WriteDebugLine(level, fmt, copy, platform::CurrentProcessId(), platform::CurrentThreadId());
    va_end(copy);
}

void C_QVDebugLib::WriteDebugLine(uint32_t level, const char* fmt, va_list args, uint32_t pid, uint32_t tid) {
    std::lock_guard<std::mutex> guard(m_lineLock);

    const int64_t now = platform::GetClock().PerformanceCounter();
    double seconds = 0.0;
    if (m_i64Frequency > 0)
        seconds = static_cast<double>(std::llabs(now - m_i64LastCounter)) / m_i64Frequency;
    m_i64LastCounter = now;

    // Room for the text and a terminator, as the line buffer always had; the message is cut so
    // that the line still ends with CR LF.
    char line[kMaxLineLength + 1];
    const size_t room = sizeof(line) - 2;  // keep two bytes for CR LF
    int n = snprintf(line, room, "%" PRId64 " (%.04fs)\t%d.%x, \t%s", now, seconds, static_cast<int>(pid),
                     tid, IndentOf(level));
    size_t used = n < 0 ? 0 : static_cast<size_t>(n);
    if (used >= room)
        used = room - 1;
    n = vsnprintf(line + used, room - used, fmt, args);
    if (n > 0)
        used += static_cast<size_t>(n) < room - used ? static_cast<size_t>(n) : room - used - 1;
    line[used++] = '\r';
    line[used++] = '\n';

    // A file that cannot be opened loses the line silently.
    const base::ScopedFd fd(open(m_strLogPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (fd.Valid())
        (void)base::WriteFull(fd.Get(), line, used);
}
