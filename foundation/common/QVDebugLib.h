// The process-wide debug log. Off unless DEBUGLEVEL under HKCU "SOFTWARE\Quorvane" is non-zero;
// a line is written when its level is not above that value, appended to
// <program folder>/QVDebugLog/<program name>.txt, one CRLF line at a time.
//
// The one instance is made by the first creator (each program's main creates it with the
// program's name before anything else can) and is never freed, so worker threads that outlive
// static destruction can still log.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>

class C_QVDebugLib {
public:
    // Keeps the name (which must live for the whole run), starts the log (reads the switch, makes
    // the folder and writes the banner) and then stores itself as the instance.
    explicit C_QVDebugLib(const char* appName);

    // The one instance; null until a creator makes it.
    static C_QVDebugLib* Instance();
    // The instance, created with appName when there is none yet. The first creator wins.
    static C_QVDebugLib* GetOrCreate(const char* appName);

    void QV_DebugPrint(uint32_t level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    void QV_DebugPrintV(uint32_t level, const char* fmt, va_list args);

    uint32_t Level() const { return m_dwDebugLevel; }
    const char* AppName() const { return m_pszAppName; }
    const std::string& LogFolder() const { return m_strLogFolder; }
    const std::string& LogPath() const { return m_strLogPath; }

    // The longest line written, CR LF included.
    static constexpr size_t kMaxLineLength = 1023;

    // Tests: drop the instance so that the next creator starts afresh.
    static void ResetForTesting();

private:
    ~C_QVDebugLib() = default;
    void QV_InitDeubg();
    void WriteDebugLine(uint32_t level, const char* fmt, va_list args, uint32_t pid, uint32_t tid);

    int64_t m_i64LastCounter = 0;
    int64_t m_i64Frequency = 0;
    uint32_t m_dwDebugLevel = 0;
    const char* m_pszAppName = "";
    std::string m_strLogFolder;
    std::string m_strLogPath;
    std::mutex m_lineLock;  // lines from several threads are written one after the other
};
