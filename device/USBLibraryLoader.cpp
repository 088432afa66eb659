/*
 * Opens one shared library on demand and hands out its symbols. GetProc calls Load, which opens
 * the library only if it is not open yet, from the stored path or, when that is empty, from the
 * program folder. SetLibraryPath closes a library when the path changes, so symbols obtained
 * earlier must not be used after such a change.
 */
#include "device/USBLibraryLoader.h"

#include <cstring>
#include <string>

#include "device/DeviceLog.h"
#include "platform/Module.h"
#include "platform/UiService.h"
#include "platform/base/AsciiCase.h"
#include "platform/base/NeverDestroyed.h"

using base::EqualNoCase;

C_USBLibraryLoader& C_USBLibraryLoader::Instance() {
    static base::NeverDestroyed<C_USBLibraryLoader> loader;
    return loader.Get();
}

C_USBLibraryLoader::C_USBLibraryLoader() : m_szLibraryPath{} {}

C_USBLibraryLoader::~C_USBLibraryLoader() {
    m_library.Close();
}

void C_USBLibraryLoader::SetLibraryPath(const char* pszPath) {
    const char* newPath = pszPath ? pszPath : "";
    if (!EqualNoCase(newPath, m_szLibraryPath))
        m_library.Close();
    // Clearing the whole array and copying at most 259 characters keeps a terminating NUL even for
    // a longer path.
    std::memset(m_szLibraryPath, 0, sizeof(m_szLibraryPath));
    if (pszPath)
        std::strncpy(m_szLibraryPath, pszPath, kMaxPath - 1);
}

bool C_USBLibraryLoader::Load() {
    if (m_library.IsOpen())
        return true;
    std::string shownName;
    bool loaded;
    if (m_szLibraryPath[0] != '\0') {
        // platform::DynLib refuses a relative path, so nothing is taken from the search path.
        loaded = m_library.Open(m_szLibraryPath);
        shownName = m_szLibraryPath;
    } else {
        loaded = m_library.Open(platform::ProgramFolder() + kLibraryFileName);
        shownName = kLibraryFileName;
    }
    if (!loaded) {
        device::Log("C_USBLibraryLoader::Load(), %s: %s", shownName.c_str(), m_library.Error().c_str());
        platform::ShowMessageBox("Load '" + shownName + "' failed!!", "Warning",
                                 platform::MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

void* C_USBLibraryLoader::GetProc(const char* pszName) {
    if (!pszName || !Load())
        return nullptr;
    return m_library.Symbol(pszName);
}
