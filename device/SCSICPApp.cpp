/*
 * Manages the boards for the whole process: callers set filters and options, fetch the list of
 * boards as tagged text or send a raw command to one board, while a monitor thread looks for
 * changes and tells a registered target. Context() copies the settings under m_lock, and scans and
 * commands work from that copy. Scans run with the lock held, but the target is called after it is
 * released. InstallDriver writes a resource to disk and remembers its path; CopyFileDecrypted
 * needs that path to replace the file, and StopThread deletes the file and forgets the path.
 */
#include "device/SCSICPApp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "device/AccessCode.h"
#include "device/DeviceLog.h"
#include "device/LegacyLastError.h"
#include "device/LegacyPlatform.h"
#include "device/LegacySectorCipher.h"
#include "device/ResultCodes.h"
#include "device/SCSIDevice.h"
#include "foundation/common/CLString.h"
#include "foundation/common/PathHelpers.h"
#include "platform/Clock.h"
#include "platform/Module.h"
#include "platform/ModuleResources.h"
#include "platform/UiService.h"
#include "platform/base/FullIo.h"
#include "platform/base/NeverDestroyed.h"
#include "platform/base/RegularFile.h"
#include "platform/base/ScopedFd.h"

using device::Log;
using device::LogText;

namespace {

// The monitor's waits: after a change is seen, before the rescan; between two looks.
constexpr uint32_t kSettlePause = 500;
constexpr uint32_t kLookPause = 100;
// The stop waits for the monitor at most this many times this long.
constexpr uint32_t kStopWaits = 1000;
// 1000 waits of 10 ms give 10 seconds, well above the 600 ms the monitor can spend in its two
// pauses during one pass.
constexpr uint32_t kStopWait = 10;

constexpr char kInstallCaption[] = "Install driver";

// The manager's and the monitor's trace texts go to a sink that keeps nothing; the format stays
// checked.
__attribute__((format(printf, 1, 2))) void Trace(const char*, ...) {}

// The copier's problems, told in a message box captioned with the program's name.
void CopyMessage(const char* pszText) {
    platform::ShowMessageBox(pszText, platform::ProgramFileName(), platform::MB_OK);
}

// A board's text as the tagged list carries it: printable characters only, and no '<' that could
// open a tag of its own.
std::string ListText(const char* pszText) {
    // Works on a copy and swaps byte for byte, so the length stays the same: "A<b" becomes "A_b".
    std::string text(pszText);
    for (char& c : text) {
        // The cast makes the range test independent of whether char is signed on the platform.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7E || c == '<') {
            c = '_';
        }
    }
    return text;
}

// Stops at the first of three limits: the given length, the cap, or a NUL. With length 20 and cap
// 8, the bytes "QUORVAN" and a NUL give 7 characters. A null pointer gives an empty text, and a
// byte is read only after both limits have passed.
std::string Bounded(const uint8_t* p, uint32_t length, uint32_t most) {
    std::string text;
    if (p == nullptr) {
        return text;
    }
    for (uint32_t i = 0; i < length && i < most && p[i] != 0; ++i) {
        text.push_back(static_cast<char>(p[i]));
    }
    return text;
}

}  // namespace

// No monitor starts here; that waits for RegisterNotifyWindow or StartThread.
CSCSICPApp::CSCSICPApp() {
    InitInstance();
}

CSCSICPApp::~CSCSICPApp() {
    StopThread();
    // A monitor that did not end in the bounded wait still reads this object: wait for it.
    m_bRun = false;
    // A std::thread destroyed while still joinable terminates the process, so this join has no
    // time limit. After a StopThread that returned true there is nothing left to join.
    if (m_thread.joinable())
        m_thread.join();
}

void CSCSICPApp::InitInstance() {
    const device::S_LegacyPlatform platform = device::LegacyPlatform();
    m_dwVersionCode = platform.dwVersionCode;
    m_dwWin98Me = platform.bWin98Me ? 1 : 0;
}

// The monitor has to be gone before the fields are reset, or its next pass would fill the lists
// again. The platform words and the access override keep their values.
void CSCSICPApp::ResetForTesting() {
    StopThread();
    m_bRun = false;
    if (m_thread.joinable())
        m_thread.join();
    // Taken only after the join: the monitor locks m_lock in its loop, so joining it with the lock
    // held could block both threads for good.
    std::lock_guard<std::mutex> hold(m_lock);
    m_notifyTarget = nullptr;
    m_dwNotifyMessage = 0;
    m_dwLastCount = 0;
    m_strDriverFilePath.clear();
    m_dwTimeout = 20;
    m_dwAuthorizeType = m_dwTableType = m_dwInternalMode = m_dwDeviceType = 0;
    m_strProductFilter = "USB-MSDC_DISK_A";
    m_strVendorFilter = "QUORVAN";
    m_bNotifyPending = false;
    m_dwLastDriveMask = 0;
    m_lists.Clear();
}

// Takes effect at the next Context() call; a command that already copied its context finishes with
// the access it started with.
void CSCSICPApp::SetScsiAccessForTesting(std::optional<platform::scsi::ScsiAccess> access) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_accessOverride = std::move(access);
}

// Reads the members without locking, so the caller must hold m_lock; the mutex is not recursive
// and locking it here as well would hang. An override wins, otherwise the environment is asked on
// each call. The device type is not part of the context.
device::S_LegacyContext CSCSICPApp::Context() const {
    device::S_LegacyContext context;
    context.access = m_accessOverride ? *m_accessOverride : platform::scsi::ScsiAccessForEnvironment();
    context.dwTimeout = m_dwTimeout;
    context.dwAuthorizeType = m_dwAuthorizeType;
    context.dwTableType = m_dwTableType;
    context.dwInternalMode = m_dwInternalMode;
    context.vendor = m_strVendorFilter;
    context.product = m_strProductFilter;
    return context;
}

// A wrong or null code does more than fail: it also switches off the internal mode that an earlier
// right code switched on.
uint32_t CSCSICPApp::SetPassword(const char* pszAccessCode) {
    // The code itself is never logged.
    Log("=> CSCSICPApp::SetPassword()");
    const std::string code = device::AccessCode();
    // The null test comes first because comparing a std::string with a null pointer is undefined.
    const bool bEqual = pszAccessCode != nullptr && code == pszAccessCode;
    uint32_t dwRetVal = device::kMsWrongAccessCode;
    std::lock_guard<std::mutex> hold(m_lock);
    if (bEqual) {
        m_dwInternalMode = 1;
        // C_SCSIDevice::IdentificationMatches expects another text in internal mode. The pending
        // notice prompts the target even though the number of units has not moved, and a
        // GetDeviceList call then scans under the new mode.
        m_bNotifyPending = true;
        m_dwLastDriveMask = 0;
        dwRetVal = device::kMsOk;
    } else {
        m_dwInternalMode = 0;
    }
    Log("<= CSCSICPApp::SetPassword(), dwRetVal = %u", dwRetVal);
    return dwRetVal;
}

// 8 and 16 are the widths of the vendor and product fields in SCSI INQUIRY data. Padding may stay
// in the filters, because C_SCSIDevice ignores trailing blanks and case when it compares. A null
// pointer gives an empty filter, which matches only a unit whose field is blank.
void CSCSICPApp::SetVendorProductFilter(const uint8_t* pVendor, uint32_t dwVendorLength,
                                        const uint8_t* pProduct, uint32_t dwProductLength) {
    m_strVendorFilter = Bounded(pVendor, dwVendorLength, 8);
    m_strProductFilter = Bounded(pProduct, dwProductLength, 16);
    Log("=> CSCSICPApp::SetVendorProductFilter(), vendor = %s, product = %s", m_strVendorFilter.c_str(),
        m_strProductFilter.c_str());
}

// Does not lock, because GetDeviceList calls it with m_lock already held. No groups give an empty
// text, which GetDeviceList takes to mean that there is no device.
std::string CSCSICPApp::DeviceListText() const {
    std::string text;
    int i = 0;
    for (const S_QVDriveGroup& group : m_lists.m_listQVGroupLetter) {
        // One zeroed slot more than the letters need, so the text ends in a NUL even when all
        // slots are filled.
        char szDrive[S_QVDriveGroup::kLetterSlots + 1] = {};
        std::memcpy(szDrive, group.abyDriveLetters, S_QVDriveGroup::kLetterSlots);
        // Group 3 is shown as 2 and group 1 as 0. Group 0 stays 0, since an unsigned 0 minus 1
        // would wrap and be printed as -1.
        const uint32_t dwReserved = group.dwGroup > 0 ? group.dwGroup - 1 : group.dwGroup;
        C_CLString block;
        // The index stands in the opening and the closing tag, so two boards give QVdevice0 and
        // QVdevice1. The chip version element is there but empty. The temporary strings from
        // ListText live until the whole call ends, so their c_str() pointers stay valid while
        // Format reads them.
        block.Format(
            "<QVdevice%d><QVvid>%s</QVvid><QVpid>%s</QVpid><QVsn>%s</QVsn><QVdrive>%s</QVdrive><QVreserved>%d"
            "</QVreserved><QVchipversion>%s</QVchipversion></QVdevice%d>",
            i, ListText(group.szVendor).c_str(), ListText(group.szProduct).c_str(),
            ListText(group.szDeviceString).c_str(), ListText(szDrive).c_str(), static_cast<int>(dwReserved),
            "", i);
        text += block.GetString();
        ++i;
    }
    return text;
}

// Meant for two calls: the first with a null buffer to learn the size, the second to fetch the
// text. Both scan, so if a board arrives in between, the second call can again answer that the
// buffer is too small and give the new size. On success the size is left as the caller set it.
uint32_t CSCSICPApp::GetDeviceList(char* pszBuffer, uint32_t* pdwSize) {
    Log("=> CSCSICPApp::GetDeviceList(), pszBuffer = %p", static_cast<void*>(pszBuffer));
    std::string text;
    {
        // Scan and text share one lock, so the monitor cannot change the lists between them. The
        // copy to the caller needs no lock, as text is local.
        std::lock_guard<std::mutex> hold(m_lock);
        RescanLocked();
        text = DeviceListText();
    }
    uint32_t dwRetVal = device::kMsOk;
    // Tested before the size pointer, so with no boards the answer is kMsNoDevice even when
    // pdwSize is null.
    if (text.empty()) {
        dwRetVal = device::kMsNoDevice;
    } else if (pdwSize == nullptr) {
        dwRetVal = device::kMsBufferTooSmall;
    } else if (pszBuffer == nullptr || *pdwSize < text.size() + 1) {
        *pdwSize = static_cast<uint32_t>(text.size() + 1);
        dwRetVal = device::kMsBufferTooSmall;
    } else {
        // The size includes the closing NUL: a text of 200 characters needs a buffer of 201 bytes.
        std::memcpy(pszBuffer, text.c_str(), text.size() + 1);
    }
    Log("<= CSCSICPApp::GetDeviceList(), dwRetVal = %u", dwRetVal);
    return dwRetVal;
}

// The board is looked up afresh from its device string, so it need not be in the list of the last
// scan. pCdb must point to 16 readable bytes, because the command is always sent at that length.
uint32_t CSCSICPApp::WriteReservedArea(const char* pszDeviceString, const uint8_t* pCdb, uint8_t byUnitIndex,
                                       uint8_t byDirection, uint8_t* pBuffer, int32_t i32Length,
                                       uint32_t* pdwError) {
    if (pszDeviceString == nullptr || pCdb == nullptr) {
        return device::kMsInvalidParameter;
    }
    device::S_LegacyContext context;
    {
        // Only the copying of the settings is locked. The command can last for several timeouts,
        // and the monitor and other callers go on meanwhile.
        std::lock_guard<std::mutex> hold(m_lock);
        context = Context();
    }
    C_SCSIDevice scsi(context);
    scsi.OpenQVDevice(pszDeviceString, context.dwTimeout);
    // Stays the answer when OpenUnit finds no unit.
    uint32_t dwRetVal = device::kMsNoDevice;
    if (scsi.OpenUnit(byUnitIndex)) {
        dwRetVal =
            scsi.SendCommand(pCdb, 16, byDirection, pBuffer, i32Length, context.dwTimeout, byUnitIndex);
        // The system error is handed out for these two results only; after any other result
        // *pdwError keeps what the caller put there.
        if ((dwRetVal == device::kMsPassThroughFailed || dwRetVal == device::kMsRequestPending) && pdwError) {
            *pdwError = device::g_dwLegacyLastError;
        }
    }
    Log("QVAPI_WriteReservedArea return(%u)", dwRetVal);
    return dwRetVal;
}

// Counted in seconds, since SendCommand multiplies by 1000. The value is stored without a range
// check and applies to contexts made from now on.
uint32_t CSCSICPApp::SetCommandTimeout(uint32_t dwSeconds) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_dwTimeout = dwSeconds;
    return m_dwTimeout;
}

// The option words take 0 or 1; a change makes the monitor tell the target about the boards again.
uint32_t CSCSICPApp::SetOption(uint32_t& dwOption, uint32_t dwValue, uint32_t dwMost, uint32_t dwRefused) {
    // Refused before anything is touched, so a bad value leaves the option and the pending notice
    // alone. With dwMost 1, the values 0 and 1 pass and 2 returns dwRefused.
    if (dwValue > dwMost) {
        return dwRefused;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    // dwOption refers to a member, so it is written under the lock that Context() callers hold.
    // Storing the value it already has raises the notice too.
    dwOption = dwValue;
    m_bNotifyPending = true;
    m_dwLastDriveMask = 0;
    return device::kMsOk;
}

// Type 1 makes AuthenticateDevice use opcode 0xF0 instead of 0xFF, and the type also goes into the
// computation of the expected answer.
uint32_t CSCSICPApp::SetTableType(uint32_t dwType) {
    return SetOption(m_dwTableType, dwType, 1, device::kMsBadTableType);
}

// Type 1 selects the short challenge in IsQVDevice, and makes ReadDriveInfoTable and ReadUnitIndex
// succeed without asking the board.
uint32_t CSCSICPApp::SetAuthorizeType(uint32_t dwType) {
    return SetOption(m_dwAuthorizeType, dwType, 1, device::kMsBadAuthorizeType);
}

// Only the device-interface road exists here; drive-letter mode (1), where a character read from
// the board would choose a drive, is refused like any other unknown value.
uint32_t CSCSICPApp::SetDeviceType(uint32_t dwType) {
    // With a maximum of 0 only the value 0 is accepted, yet it still raises the pending notice.
    return SetOption(m_dwDeviceType, dwType, 0, device::kMsBadDeviceType);
}

// Clearing first keeps boards that have left out of the new lists. The change flag is dropped,
// because the monitor compares the unit counts itself.
void CSCSICPApp::RescanLocked() {
    m_lists.Clear();
    bool bChanged = false;
    m_lists.RefreshDeviceList(Context(), &bChanged);
}

// Returns a copy, so the caller can release the lock and then call it.
device::NotifyTarget CSCSICPApp::ListedTargetLocked() const {
    return m_lists.m_listQVGroupLetter.empty() ? nullptr : m_notifyTarget;
}

void CSCSICPApp::RegisterNotifyWindow(device::NotifyTarget target, uint32_t dwMessage) {
    Log("=> CSCSICPApp::RegisterNotifyWindow(), dwMessage = %u", dwMessage);
    // The target is in place before the monitor starts, so its first scan is told and nothing is
    // told twice.
    device::NotifyTarget listed;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_notifyTarget = std::move(target);
        m_dwNotifyMessage = dwMessage;
        listed = ListedTargetLocked();
        // This call delivers the notice itself, so the monitor need not repeat it. When no board
        // is listed yet, the flag stays as it was and the monitor's scans do the telling.
        if (listed) {
            m_bNotifyPending = false;
        }
    }
    // Called without the lock, so a slow receiver does not hold up scans or other callers.
    if (listed) {
        listed(dwMessage, device::kNotifyBoardsAdded, 0);
    }
    // A monitor that already runs is left alone; it reads the target under the lock and finds the
    // new one at its next look.
    StartThread();
    Log("<= CSCSICPApp::RegisterNotifyWindow()");
}

// The state is read from two facts: a joinable thread that has not ended is a live monitor. If
// such a monitor was told to stop but is not done, m_bRun is false, so the call returns false and
// starts no second one.
bool CSCSICPApp::StartThread() {
    if (m_thread.joinable() && !m_bThreadEnded) {
        Trace("CSCSICPApp::StartThread() with m_hThread non-NULL");
        return m_bRun;
    }
    // Assigning to a std::thread that is still joinable terminates the process, so the finished
    // thread is joined first.
    if (m_thread.joinable()) {
        m_thread.join();  // ended already
    }
    // Running before the thread starts, so a stop right after the start is not lost.
    m_bRun = true;
    // Set before the thread exists as well: set afterwards, it could overwrite the true of a
    // monitor that ended at once, and StopThread would then wait its full 10 seconds.
    m_bThreadEnded = false;
    // The std::thread constructor throws when the system can give no thread. Both flags are put
    // back, so a later StopThread returns without waiting.
    try {
        m_thread = std::thread(&CSCSICPApp::ThreadQV_NoDrive, this);
    } catch (const std::system_error&) {
        Trace("CSCSICPApp::StartThread() with CreateThread return  NULL");
        m_bRun = false;
        m_bThreadEnded = true;
        return false;
    }
    return true;
}

bool CSCSICPApp::StopThread() {
    std::string driverFile;
    {
        // Swapping the path out under the lock lets one caller take it and delete the file after
        // unlocking; a second stop finds it empty and deletes nothing.
        std::lock_guard<std::mutex> hold(m_lock);
        driverFile.swap(m_strDriverFilePath);
    }
    if (!driverFile.empty()) {
        ::unlink(driverFile.c_str());
    }
    m_bRun = false;
    // std::thread has no timed join, so the end is seen by polling. The flag is true from
    // construction, so without a monitor there is no wait at all.
    for (uint32_t i = 0; i < kStopWaits && !m_bThreadEnded; ++i) {
        platform::Sleep(kStopWait);
    }
    if (!m_bThreadEnded) {
        return false;  // still running; it ends at its next look, and a later start or the end joins it
    }
    // The monitor sets its flag as its last act, so this join returns almost at once.
    if (m_thread.joinable()) {
        m_thread.join();
    }
    return true;
}

// Walks the device interfaces every 100 ms; when the number of units changes it waits 500 ms for
// the boards to settle, scans again and tells the target whether boards arrived (21) or left (20).
// An option change or an unlock (notify pending) tells it once more about the boards listed.
void CSCSICPApp::ThreadQV_NoDrive() {
    Trace("Start ThreadQV_NoDrive");
    device::NotifyTarget target;
    uint32_t dwMessage = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Read before the refresh, so the new count is compared with the state before this scan.
        // The lists are not cleared here, unlike in RescanLocked. With 1 remembered and 2 found
        // the target is told; with 2 remembered and 1 found it is not.
        const uint32_t dwBefore = m_lists.m_dwRemembered;
        bool bChanged = false;
        m_lists.RefreshDeviceList(Context(), &bChanged);
        m_dwLastCount = static_cast<uint32_t>(m_lists.m_listDeviceId.size());
        if (bChanged && m_dwLastCount > dwBefore && m_notifyTarget) {
            // Copied so that it can be called after the lock is released. This notice also covers
            // a pending one.
            target = m_notifyTarget;
            dwMessage = m_dwNotifyMessage;
            m_bNotifyPending = false;
        }
    }
    if (target) {
        Trace("send add message: \n");
        target(dwMessage, device::kNotifyBoardsAdded, 0);
    }
    while (m_bRun) {
        // Emptied on each pass, or the notice of the pass before would be sent again.
        target = nullptr;
        uint32_t dwWParam = 0;
        bool bChanged = false;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // This look only walks the device ids and compares their number; the full rescan
            // follows when the number differs.
            m_lists.DeviceIdWalk(Context());
            bChanged = m_lists.m_listDeviceId.size() != m_dwLastCount;
            // Held back while the number of units is changing, so it goes out on a later, quiet
            // look. With no board listed the flag is still cleared and nobody is told.
            if (!bChanged && m_bNotifyPending) {
                target = ListedTargetLocked();
                dwMessage = m_dwNotifyMessage;
                dwWParam = device::kNotifyBoardsAdded;
                m_bNotifyPending = false;
            }
        }
        if (bChanged) {
            Trace("Get Device change\n");
            // Slept without the lock, so other callers are not blocked for the half second.
            platform::Sleep(kSettlePause);
            std::lock_guard<std::mutex> hold(m_lock);
            RescanLocked();
            const uint32_t dwCount = static_cast<uint32_t>(m_lists.m_listDeviceId.size());
            // Compared again after the pause: a count going from 2 to 1 and back to 2 meanwhile
            // sends nothing. From 2 to 3 sends 21, from 2 to 1 sends 20.
            if (dwCount != m_dwLastCount && m_notifyTarget) {
                target = m_notifyTarget;
                dwMessage = m_dwNotifyMessage;
                dwWParam = dwCount > m_dwLastCount ? device::kNotifyBoardsAdded : device::kNotifyBoardsRemoved;
                Trace(dwWParam == device::kNotifyBoardsAdded ? "send add message: \n" : "send remove message \n");
            }
            // Updated even without a target, so one registered later does not hear of an old
            // change.
            m_dwLastCount = dwCount;
        }
        if (target) {
            target(dwMessage, dwWParam, 0);
        }
        platform::Sleep(kLookPause);
    }
    Trace("\r\nExit ThreadQV_NoDrive");
    // Has to stay the last statement, because StopThread and StartThread join the thread as soon
    // as they see it.
    m_bThreadEnded = true;
}

// Returns a copy taken under the lock. It is empty until InstallDriver succeeds and again after
// StopThread.
std::string CSCSICPApp::DriverFilePath() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_strDriverFilePath;
}

uint32_t CSCSICPApp::InstallDriver(const char* pszTargetPath, uint32_t dwResourceId, const char* pszResourceType) {
    Log("=> CSCSICPApp::InstallDriver(), pszTargetPath = %s, dwResourceId = %u, pszResourceType = %s",
        LogText(pszTargetPath), dwResourceId, LogText(pszResourceType));
    uint32_t dwRetVal = 0;
    // The lambda holds dwRetVal by reference and runs when the method is left, which is why each
    // return also assigns it.
    const device::ExitLog exitLog([&] { Log("<= CSCSICPApp::InstallDriver(), dwRetVal = %u", dwRetVal); });
    if (pszTargetPath == nullptr || *pszTargetPath == '\0' || pszResourceType == nullptr) {
        return dwRetVal = 0;
    }
    // Looked up before the disk is touched, so an unknown resource leaves no new folder and no
    // emptied file.
    const std::optional<std::vector<uint8_t>> resource = platform::FindModuleResource(dwResourceId, pszResourceType);
    if (!resource) {
        return dwRetVal = 0;
    }
    const std::string path = foundation::ToNativePath(pszTargetPath);
    // Only the last folder is made: for "/a/b/c.sys" that is "/a/b", and "/a" must exist already.
    // A path without a slash, or with its only slash in front, needs no folder. A folder that
    // exists is fine; another failure is the one problem here that is shown to the user.
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            platform::ShowMessageBox(std::error_code(errno, std::generic_category()).message(), kInstallCaption,
                                     platform::MB_OK);
            return dwRetVal = 0;
        }
    }
    base::ScopedFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.Valid()) {
        return dwRetVal = 0;
    }
    const bool bWritten = base::WriteFull(fd.Get(), resource->data(), resource->size());
    // Close comes first in the test, so the file is closed even after a failed write, and an error
    // that shows up only on closing counts too. Either failure removes the partial file.
    if (!fd.Close() || !bWritten) {
        ::unlink(path.c_str());
        return dwRetVal = 0;
    }
    // Recorded only after a complete write, so a failed install leaves the earlier path in place.
    std::lock_guard<std::mutex> hold(m_lock);
    m_strDriverFilePath = path;
    return dwRetVal = 1;
}

bool CSCSICPApp::CopyFileDecrypted(const char* pszSourcePath) {
    Log("=> CSCSICPApp::CopyFileDecrypted(), pszSourcePath = %s", LogText(pszSourcePath));
    bool bRetVal = false;
    const device::ExitLog exitLog([&] { Log("<= CSCSICPApp::CopyFileDecrypted(), bRetVal = %d", bRetVal ? 1 : 0); });
    const std::string source = foundation::ToNativePath(pszSourcePath);
    // An empty path opens nothing and ends in the same message as a file that cannot be opened.
    const base::ScopedFd in = source.empty() ? base::ScopedFd() : base::OpenRegularFile(source.c_str(), O_RDONLY);
    if (!in.Valid()) {
        CopyMessage("Can't open source file.");
        return bRetVal = false;
    }
    // The copy goes to a new file beside the destination and replaces it only when complete.
    const std::string destination = DriverFilePath();
    // Device and inode numbers name the file itself, so links and different spellings of one path
    // are caught where comparing the texts would miss them. A destination that does not exist yet
    // makes stat fail and passes.
    struct stat sourceStat {}, destinationStat {};
    if (!destination.empty() && ::fstat(in.Get(), &sourceStat) == 0 &&
        ::stat(destination.c_str(), &destinationStat) == 0 && sourceStat.st_dev == destinationStat.st_dev &&
        sourceStat.st_ino == destinationStat.st_ino) {
        // Copying a file onto itself and deleting the source would lose it.
        CopyMessage("Can't write destination file.");
        return bRetVal = false;
    }
    // mkstemp writes a unique name over the six X characters, so it needs the string's own
    // writable memory. The same folder also matters for the rename at the end, which cannot cross
    // file systems. Without an installed driver path there is no destination, and the copy stops
    // here.
    std::string temp = destination + ".XXXXXX";
    base::ScopedFd out(destination.empty() ? -1 : ::mkstemp(temp.data()));
    if (!out.Valid()) {
        CopyMessage("Can't write destination file.");
        return bRetVal = false;
    }
    const char* pszProblem = nullptr;
    uint8_t abSector[device::kCipherSectorSize];
    for (;;) {
        const size_t n = base::ReadFull(in.Get(), abSector, sizeof abSector);
        // A short read means either the end of the file or a failure, and errno tells them apart;
        // this relies on ReadFull leaving it at 0 at the end.
        if (n < sizeof abSector && errno != 0) {
            pszProblem = "Can't read source file.";
            break;
        }
        // A file of 1300 bytes gives two decrypted sectors and 276 bytes copied as they are. A
        // file of exactly 1024 bytes takes a third read of 0 bytes, which ends the loop.
        if (n == sizeof abSector) {
            device::DecryptSector(abSector);
        }
        if (!base::WriteFull(out.Get(), abSector, n)) {
            pszProblem = "Can't write destination file.";
            break;
        }
        if (n < sizeof abSector) {
            break;  // the remaining bytes went unchanged
        }
    }
    // mkstemp creates the file for its owner alone, so the mode is widened while it is still open.
    // The chain stops at the first failure, so the rename runs only after a close that succeeded.
    if (pszProblem == nullptr &&
        (::fchmod(out.Get(), 0644) != 0 || !out.Close() || std::rename(temp.c_str(), destination.c_str()) != 0)) {
        pszProblem = "Can't write destination file.";
    }
    // Reached with the temporary file still under its own name, even after a failed rename, so
    // removing it does not touch the destination.
    if (pszProblem != nullptr) {
        ::unlink(temp.c_str());
        CopyMessage(pszProblem);
        return bRetVal = false;
    }
    ::unlink(source.c_str());
    // Deleting the source does not affect the result, because the copy is already in place.
    return bRetVal = true;
}

CSCSICPApp& TheSCSICPApp() {
    // Created on first use, and its destructor does not run at exit. To have the monitor stopped
    // or the driver file deleted before the process ends, StopThread must be called.
    static base::NeverDestroyed<CSCSICPApp> app;  // lives to the end of the process
    return app.Get();
}

namespace device {

uint32_t SetPassword(const char* pszAccessCode) {
    return TheSCSICPApp().SetPassword(pszAccessCode);
}
void SetVendorProductFilter(const uint8_t* pVendor, uint32_t dwVendorLength, const uint8_t* pProduct,
                            uint32_t dwProductLength) {
    TheSCSICPApp().SetVendorProductFilter(pVendor, dwVendorLength, pProduct, dwProductLength);
}
uint32_t GetDeviceList(char* pszBuffer, uint32_t* pdwSize) {
    return TheSCSICPApp().GetDeviceList(pszBuffer, pdwSize);
}
uint32_t QVAPI_WriteReservedArea(const char* pszDeviceString, const uint8_t* pCdb, uint8_t byUnitIndex,
                                 uint8_t byDirection, uint8_t* pBuffer, int32_t i32Length,
                                 uint32_t* pdwError) {
    return TheSCSICPApp().WriteReservedArea(pszDeviceString, pCdb, byUnitIndex, byDirection, pBuffer,
                                            i32Length, pdwError);
}
uint32_t SetCommandTimeout(uint32_t dwSeconds) {
    return TheSCSICPApp().SetCommandTimeout(dwSeconds);
}
uint32_t SetTableType(uint32_t dwType) {
    return TheSCSICPApp().SetTableType(dwType);
}
uint32_t SetAuthorizeType(uint32_t dwType) {
    return TheSCSICPApp().SetAuthorizeType(dwType);
}
uint32_t SetDeviceType(uint32_t dwType) {
    return TheSCSICPApp().SetDeviceType(dwType);
}
void RegisterNotifyWindow(NotifyTarget target, uint32_t dwMessage) {
    TheSCSICPApp().RegisterNotifyWindow(std::move(target), dwMessage);
}
uint32_t InstallDriver(const char* pszTargetPath, uint32_t dwResourceId, const char* pszResourceType) {
    return TheSCSICPApp().InstallDriver(pszTargetPath, dwResourceId, pszResourceType);
}
bool CopyFileDecrypted(const char* pszSourcePath) {
    return TheSCSICPApp().CopyFileDecrypted(pszSourcePath);
}

}  // namespace device
