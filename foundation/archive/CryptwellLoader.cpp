/*
 * Decides whether a file must be deciphered before use, makes the plain copy, and loads shared
 * libraries to call their exports. DecryptHook drives the first part: it tests the enable mask,
 * prefers a registered handler, and otherwise asks the cipher library and deciphers into a
 * temporary file, which DiscardDecryptedCopy can delete. The cipher library is loaded on first
 * need; its state, the mask and the handlers are shared by the whole process. The remaining
 * functions open a library by path, register it, or obtain an object from it.
 */
#include "foundation/archive/CryptwellLoader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "foundation/runtime/ErrorInfo.h"
#include "foundation/runtime/RuntimeHelpers.h"
#include "foundation/runtime/RuntimePaths.h"
#include "foundation/runtime/RuntimeText.h"
#include "foundation/runtime/Unknown.h"
#include "platform/DynLib.h"
#include "platform/Module.h"
#include "platform/Settings.h"
#include "platform/TempDir.h"
#include "platform/base/FullIo.h"
#include "platform/base/RegularFile.h"
#include "platform/base/ScopedFd.h"

namespace foundation {

namespace {

constexpr const char* kLibraryName = "libCryptwell.so";

// Failed is remembered apart from NotTried so that a missing library is searched for once, not for
// every file.
enum class LoadState { NotTried, Failed, Loaded };

struct CipherLibrary {
    LoadState state = LoadState::NotTried;
    platform::DynLib library;
    ~CipherLibrary() { library.Close(); }
};

CipherLibrary& Cipher() {
    static CipherLibrary cipher;  // freed at exit
    return cipher;
}

// Flags are single bits. Only the read flag is on until EnableDecryptHook changes the mask.
unsigned g_enableMask = kDecryptFlagOnRead;
DecryptHandler g_handlers[3] = {};

// Accepts exactly one flag bit; a combination such as 3 has no slot and gives -1.
int HandlerSlot(unsigned flag) {
    switch (flag) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 4:
            return 2;
        default:
            return -1;
    }
}

std::string Native(const char* path) {
    std::string out = path;
    for (char& c : out) {
        if (c == '\\') {
            c = '/';
        }
    }
    return out;
}

}  // namespace

I_Cryptwell* LoadCryptwellLibrary() {
    CipherLibrary& cipher = Cipher();
    if (cipher.state == LoadState::NotTried) {
        // Set before the attempt, so each early return below leaves the state at Failed.
        cipher.state = LoadState::Failed;
        if (!cipher.library.OpenInProgramFolder(kLibraryName) &&
            !cipher.library.Open(platform::ProgramFolder() + "Tools/" + kLibraryName)) {
            return nullptr;
        }
        // The export is checked before the state becomes Loaded, so a library without it is closed
        // and counts as failed.
        if (cipher.library.Symbol("QVAPI_CreateCryptwellInstance") == nullptr) {
            cipher.library.Close();
            return nullptr;
        }
        cipher.state = LoadState::Loaded;
    }
    if (cipher.state != LoadState::Loaded) {
        return nullptr;
    }
    auto create = cipher.library.Function<CreateCryptwellInstanceFn>("QVAPI_CreateCryptwellInstance");
    return create != nullptr ? create() : nullptr;
}

// Objects made by the library must be released first, since their code goes away with it. A Failed
// state is left alone, so this call does not cause a new search; after a successful load the next
// use loads again.
void FreeCryptwellLibrary() {
    CipherLibrary& cipher = Cipher();
    if (cipher.state == LoadState::Loaded) {
        cipher.library.Close();
        cipher.state = LoadState::NotTried;
    }
}

void ResetCryptwellLoaderForTesting() {
    Cipher().library.Close();
    Cipher().state = LoadState::NotTried;
}

// Reads the tag without the cipher library, so a container can be recognised even when the library
// is absent. A file shorter than four bytes does not match.
bool HasCryptwellContainerTag(const char* path) {
    if (path == nullptr) {
        return false;
    }
    const base::ScopedFd fd = base::OpenRegularFile(rt::GetFullPath(path).c_str(), O_RDONLY);
    if (!fd.Valid()) {
        return false;
    }
    char head[4] = {};
    return base::ReadFull(fd.Get(), head, sizeof(head)) == sizeof(head) &&
           std::memcmp(head, kCryptwellContainerTag, 4) == 0;
}

// False also covers a library that could not be loaded, so it does not prove that the file is
// plain; DecryptHook tells the two cases apart.
bool IsFileEncrypted(const char* path) {
    if (path == nullptr) {
        SetThreadLastError(kQVResultInvalidArg);
        return false;
    }
    I_Cryptwell* object = LoadCryptwellLibrary();
    if (object == nullptr) {
        return false;
    }
    const bool encrypted = object->IsEncrypted(Native(path).c_str()) != 0;
    // The object comes from the library and has to be destroyed there through Release, never with
    // delete.
    object->Release();
    return encrypted;
}

bool DecryptToTempFile(const char* path, const char* target) {
    if (path == nullptr || target == nullptr) {
        SetThreadLastError(kQVResultInvalidArg);
        return false;
    }
    I_Cryptwell* object = LoadCryptwellLibrary();
    if (object == nullptr) {
        return false;
    }
    // Passed to the library only; never logged.
    const std::string password = platform::GetSetting("CryptwellPassword", "HoktavWremSzUQ");
    const bool ok = object->DecryptFile(Native(path).c_str(), Native(target).c_str(), password.c_str()) != 0;
    object->Release();
    return ok;
}

// Returns 1 when the file is to be used as stored, 0 when tempPath names a plain copy, and -1 on
// failure. The caller's tempPath buffer must hold kDecryptTempPathSize bytes. A registered handler
// replaces everything after it, and its result is passed on unchanged.
int DecryptHook(const char* path, unsigned flag, char* tempPath) {
    if ((flag & g_enableMask) == 0) {
        return 1;
    }
    if (DecryptHandler handler = GetDecryptHandler(flag)) {
        return handler(path, flag, tempPath);
    }
    if (!IsFileEncrypted(path)) {
        // Without the library an enciphered container cannot be read as
        // stored: its bytes are not the file's contents.
        if (Cipher().state != LoadState::Loaded && HasCryptwellContainerTag(path)) {
            SetErrorInfoFormat(nullptr, "Cannot decipher %s: the cipher library is missing", path);
            return -1;
        }
        return 1;
    }
    if (tempPath == nullptr) {
        SetThreadLastError(kQVResultInvalidArg);
        return -1;
    }
    tempPath[0] = '\0';
    std::string plain;
    // Only the name is needed from here on: the descriptor's owner is a temporary that ends with
    // this statement, and the library writes to the file by path.
    if (!base::ScopedFd(platform::CreateTempFile("plain-", plain)).Valid()) {
        return -1;
    }
    // A cut name would send the plain copy to another file.
    if (plain.size() >= kDecryptTempPathSize || !DecryptToTempFile(path, plain.c_str())) {
        // A failed attempt may have left part of the plain contents behind, so the file is
        // removed.
        unlink(plain.c_str());
        return -1;
    }
    std::memcpy(tempPath, plain.c_str(), plain.size() + 1);
    return 0;
}

// Deletes only direct entries of the private temporary folder. A further slash after the prefix is
// refused, which rules out subfolders and paths that climb out with "../".
bool DiscardDecryptedCopy(const char* tempPath) {
    const std::string& folder = platform::PrivateTempDir();
    if (tempPath == nullptr || folder.empty() || std::strncmp(tempPath, folder.c_str(), folder.size()) != 0 ||
        std::strchr(tempPath + folder.size(), '/') != nullptr) {
        return false;
    }
    return unlink(tempPath) == 0;
}

bool IsDecryptHookEnabled(unsigned flag) {
    return (g_enableMask & flag) != 0;
}

void EnableDecryptHook(unsigned flag, bool on) {
    g_enableMask = on ? (g_enableMask | flag) : (g_enableMask & ~flag);
}

// Installs the handler for each flag bit given, and a null handler restores the built-in path.
// With several bits, only the previous handler of the highest one is returned: flags 3 replaces
// slots 0 and 1 and returns the old slot 1.
DecryptHandler SetDecryptHandler(unsigned flags, DecryptHandler handler) {
    DecryptHandler previous = nullptr;
    for (unsigned bit : {1u, 2u, 4u}) {
        if ((flags & bit) != 0) {
            DecryptHandler& slot = g_handlers[HandlerSlot(bit)];
            previous = slot;
            slot = handler;
        }
    }
    return previous;
}

DecryptHandler GetDecryptHandler(unsigned flag) {
    const int slot = HandlerSlot(flag);
    return slot >= 0 ? g_handlers[slot] : nullptr;
}

void* LoadLibraryFromFolder(const char* path, bool useLoaded) {
    if (path == nullptr || *path == '\0') {
        SetThreadLastError(kQVResultInvalidArg);
        return nullptr;
    }
    const C_CLString full = rt::GetFullPath(path);
    if (useLoaded) {
        // RTLD_NOLOAD yields a handle only if the library is already in the process. It still adds
        // a reference, so this handle needs its own FreeLibraryModule call too.
        if (void* loaded = dlopen(full.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
            return loaded;
        }
    }
    return dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void FreeLibraryModule(void* module) {
    if (module != nullptr) {
        dlclose(module);
    }
}

uint32_t RegisterLibrary(const char* path) {
    void* module = LoadLibraryFromFolder(path, false);
    if (module == nullptr) {
        return kQVResultLibraryNotLoaded;
    }
    using RegisterFn = uint32_t (*)();
    auto registerServer = reinterpret_cast<RegisterFn>(dlsym(module, "DllRegisterServer"));
    const uint32_t result = registerServer != nullptr ? registerServer() : kQVResultEntryMissing;
    // Released only after the export has returned, because its code lies in the module.
    FreeLibraryModule(module);
    return result;
}

namespace {

// {00000001-0000-0000-C000-000000000046}
constexpr GUID IID_IClassFactory{
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Called on objects built inside other libraries, so the order of the virtual methods is a binary
// contract: the IUnknown methods, then CreateInstance, then LockServer.
class IClassFactory : public IUnknown {
public:
    virtual uint32_t CreateInstance(IUnknown* outer, const GUID& riid, void** out) = 0;
    virtual uint32_t LockServer(int lock) = 0;

protected:
    ~IClassFactory() = default;
};

using GetClassObjectFn = uint32_t (*)(const GUID& classId, const GUID& interfaceId, void** out);

}  // namespace

// Asks the library for the interface directly, then falls back to its class factory. On success
// the module is deliberately left loaded, because the returned object's code lives in it.
uint32_t GetClassObjectFromLibrary(const char* path, const GUID* classId, const GUID* interfaceId,
                                   void** out) {
    if (path == nullptr || *path == '\0' || classId == nullptr || interfaceId == nullptr || out == nullptr ||
        rt::IsNullGuid(*classId) || rt::IsNullGuid(*interfaceId)) {
        return kQVResultInvalidArg;
    }
    *out = nullptr;
    // Clears any older message, so that the text read below belongs to this load or symbol lookup.
    dlerror();
    void* module = LoadLibraryFromFolder(path, false);
    auto getClassObject =
        module != nullptr ? reinterpret_cast<GetClassObjectFn>(dlsym(module, "DllGetClassObject")) : nullptr;
    if (getClassObject == nullptr) {
        // Fetched before the module is freed, since dlclose can replace the message.
        const char* why = dlerror();
        SetErrorInfoFormat(nullptr, "Failed to loading library %s! Error: %s", path,
                           why != nullptr ? why : "");
        FreeLibraryModule(module);
        return kQVResultLibraryNotLoaded;
    }
    uint32_t result = getClassObject(*classId, *interfaceId, out);
    if (result == kQVResultOk && *out != nullptr) {
        return kQVResultOk;
    }
    IClassFactory* factory = nullptr;
    result = getClassObject(*classId, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (result == kQVResultOk && factory != nullptr) {
        result = factory->CreateInstance(nullptr, *interfaceId, out);
        // The factory is needed only for the creation; the new object holds its own reference.
        factory->Release();
        if (result == kQVResultOk && *out != nullptr) {
            return kQVResultOk;
        }
    }
    *out = nullptr;
    FreeLibraryModule(module);
    // A call may report success yet deliver a null pointer; that case becomes
    // kQVResultNoInterface, so the caller never sees success without an object.
    return result != kQVResultOk ? result : kQVResultNoInterface;
}

}  // namespace foundation
