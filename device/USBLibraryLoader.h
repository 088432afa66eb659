// Loads the USB device-agent library (libQuorvUsbLibEx.so) on first use and hands out its exports.
// The library is looked for only in the program folder, or at an explicit absolute path.
#pragma once

#include <cstddef>

#include "platform/DynLib.h"

class C_USBLibraryLoader {
public:
    static constexpr char kLibraryFileName[] = "libQuorvUsbLibEx.so";
    static constexpr size_t kMaxPath = 260;

    // The process-wide loader. Made on first use and never destroyed, so agent objects released
    // late at exit never call into an unloaded library.
    static C_USBLibraryLoader& Instance();

    C_USBLibraryLoader();
    ~C_USBLibraryLoader();
    C_USBLibraryLoader(const C_USBLibraryLoader&) = delete;
    C_USBLibraryLoader& operator=(const C_USBLibraryLoader&) = delete;

    // A path that differs from the stored one (compared without regard to case; null equals an
    // empty path) unloads a loaded library first. Stores at most 259 characters; null clears.
    void SetLibraryPath(const char* pszPath);
    const char* LibraryPath() const { return m_szLibraryPath; }

    // True when the library is loaded (now or before). A failure shows one message box.
    bool Load();
    // Load(), then the export; null when either fails.
    void* GetProc(const char* pszName);

    bool IsLoaded() const { return m_library.IsOpen(); }

private:
    platform::DynLib m_library;
    char m_szLibraryPath[kMaxPath];
};
