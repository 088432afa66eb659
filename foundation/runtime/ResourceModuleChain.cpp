/*
 * Finds message texts by string id or error code, asking several sources in a fixed order until
 * one answers a non-zero length. The general lookups try the resource instance, then the optional
 * message library, then the chain of linked modules; linking and the error code go to the message
 * library's own entries where it exports them. The instance pointer is atomic, while the message
 * library, the chain and the list of loaded libraries each have their own lock. The chain and the
 * instance hold plain pointers, so a module must stay alive while it is registered.
 */
#include "foundation/runtime/ResourceModuleChain.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <mutex>

#include "foundation/runtime/ErrorInfo.h"
#include "foundation/runtime/RuntimeHelpers.h"
#include "foundation/runtime/RuntimePaths.h"
#include "foundation/runtime/Unknown.h"
#include "platform/DynLib.h"

namespace foundation {

namespace {

using LinkModuleFn = int (*)(const void* module);
using GetCodeFn = uint32_t (*)();
using SetCodeFn = void (*)(uint32_t code);

std::atomic<const ResourceModule*> g_resourceInstance{nullptr};

// A library loaded as a resource module: the module record points into it.
struct LoadedLibrary {
    // Declared before the module so that it is destroyed after it: the module's function pointers
    // lead into this library.
    platform::DynLib library;
    ResourceModule module;
};

// Reads the library's string table and entries into its module record.
void DescribeLibrary(LoadedLibrary& loaded, const std::string& name) {
    loaded.module.name = name;
    loaded.module.formatError = loaded.library.Function<QVFormatErrorFn>("QVFormatError");
    loaded.module.loadString = loaded.library.Function<QVLoadStringFn>("QVLoadString");
    const auto* table = static_cast<const QVStringTableEntry*>(loaded.library.Symbol(kStringTableExport));
    // A missing table skips the loop. Texts are copied into the map, and emplace keeps the first
    // entry when an id occurs twice.
    for (; table != nullptr && table->text != nullptr; ++table) {
        loaded.module.strings.emplace(table->id, table->text);
    }
}

// The optional message library, tried once; null when it is absent (normal).
struct MessageLibraryState {
    std::mutex lock;
    bool tried = false;
    std::unique_ptr<LoadedLibrary> loaded;
};

MessageLibraryState& MessageState() {
    static base::NeverDestroyed<MessageLibraryState> state;
    return state.Get();
}

// The pointer is used after the lock is dropped. That holds because a loaded library is kept until
// ResetMessageLibraryForTesting frees it.
const LoadedLibrary* MessageLibrary() {
    MessageLibraryState& state = MessageState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.tried) {
        // Set before the attempt, so an absent library costs one failed load and not one for every
        // lookup.
        state.tried = true;
        auto loaded = std::make_unique<LoadedLibrary>();
        if (loaded->library.OpenInProgramFolder("libqvmsg.so")) {
            DescribeLibrary(*loaded, "libqvmsg.so");
            state.loaded = std::move(loaded);
        }
    }
    return state.loaded.get();
}

// Null stands for both a missing library and a missing entry, so callers need one test before they
// fall back. F must match the export's real signature, since nothing checks it.
template <typename F>
F MessageEntry(const char* name) {
    const LoadedLibrary* lib = MessageLibrary();
    return lib != nullptr ? lib->library.Function<F>(name) : nullptr;
}

// The libraries LinkResourceModule loaded, until they are unlinked by name.
struct LinkedLibraries {
    std::mutex lock;
    // Held by pointer so that each module keeps its address when the vector grows; the chain
    // stores that address.
    std::vector<std::unique_ptr<LoadedLibrary>> libraries;
};

LinkedLibraries& Linked() {
    static base::NeverDestroyed<LinkedLibraries> linked;
    return linked.Get();
}

// Needs a size of at least 1, which LoadModuleString ensures. The result is the length copied, not
// the full length: "hello" with size 4 gives "hel" and 3.
int CopyBounded(const std::string& text, char* buffer, int size) {
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

}  // namespace

CResourceModuleChain& CResourceModuleChain::Instance() {
    // Kept until exit: lookups may still run while static objects go away.
    static base::NeverDestroyed<CResourceModuleChain> chain;
    return chain.Get();
}

int CResourceModuleChain::Add(const ResourceModule* module) {
    // The resource instance is refused because the lookups already ask it ahead of the chain.
    if (module == nullptr || module == GetResourceInstance()) {
        return 0;
    }
    CRecursiveLockGuard guard(&lock_);
    // Contains takes lock_ a second time, which works only because the lock is recursive.
    if (!Contains(module)) {
        // The two entry pointers are copied at link time, so later changes to them in the module
        // are not seen here. Its name and string table are still read through the module pointer.
        records_.push_back(Record{module, module->formatError, module->loadString});
    }
    return 1;
}

int CResourceModuleChain::Remove(const ResourceModule* module) {
    CRecursiveLockGuard guard(&lock_);
    auto it =
        std::find_if(records_.begin(), records_.end(), [&](const Record& r) { return r.module == module; });
    if (module == nullptr || it == records_.end()) {
        return 0;
    }
    records_.erase(it);
    return 1;
}

const ResourceModule* CResourceModuleChain::FindByName(const char* name) {
    if (name == nullptr || *name == '\0') {
        return nullptr;
    }
    CRecursiveLockGuard guard(&lock_);
    for (const Record& record : records_) {
        if (record.module->name == name) {
            return record.module;
        }
    }
    return nullptr;
}

bool CResourceModuleChain::Contains(const ResourceModule* module) {
    CRecursiveLockGuard guard(&lock_);
    return std::any_of(records_.begin(), records_.end(), [&](const Record& r) { return r.module == module; });
}

uint32_t CResourceModuleChain::FormatError(uint32_t code, char* buffer, uint32_t size) {
    // Held while the modules' formatters run, so another thread cannot unlink a module in the
    // middle of a call. A formatter may look up texts again on the same thread, but must not add
    // or remove modules while this loop walks records_.
    CRecursiveLockGuard guard(&lock_);
    for (const Record& record : records_) {
        if (record.formatError != nullptr) {
            if (uint32_t n = record.formatError(code, buffer, size); n != 0) {
                return n;
            }
        }
    }
    return 0;
}

int CResourceModuleChain::LoadString(uint32_t id, char* buffer, int size) {
    CRecursiveLockGuard guard(&lock_);
    for (const Record& record : records_) {
        // The loader comes before the table here, the reverse of the order LoadResourceString uses
        // for the instance and the message library.
        int n = record.loadString != nullptr ? record.loadString(id, buffer, size) : 0;
        if (n == 0) {
            n = LoadModuleString(record.module, id, buffer, size);
        }
        if (n != 0) {
            return n;
        }
    }
    return 0;
}

void SetResourceInstance(const ResourceModule* module) {
    // Once set, the instance can be exchanged but not cleared.
    if (module != nullptr) {
        g_resourceInstance.store(module);
    }
}

const ResourceModule* GetResourceInstance() {
    return g_resourceInstance.load();
}

int LinkResourceModule(const char* path) {
    if (path == nullptr || *path == '\0') {
        return 0;
    }
    const LoadedLibrary* message = MessageLibrary();
    if (message != nullptr && &message->module != GetResourceInstance()) {
        if (auto link = message->library.Function<QVLinkResourceDllFn>("QVLinkResourceDll")) {
            return link(path);
        }
    }
    // The absolute path is the module's name, so a relative and an absolute spelling of one path
    // meet the same record.
    const std::string full = rt::GetFullPath(path).c_str();
    LinkedLibraries& linked = Linked();
    // Held across the search and the load, so two threads linking the same path do not load it
    // twice. The chain's lock is taken inside this one, as in UnlinkResourceModuleByName; keep
    // that order.
    std::lock_guard<std::mutex> guard(linked.lock);
    for (const auto& library : linked.libraries) {
        if (library->module.name == full) {
            // The library may be loaded yet no longer in the chain, after UnlinkResourceModule
            // removed it by pointer. Add then links it again without a second load.
            return CResourceModuleChain::Instance().Add(&library->module);
        }
    }
    auto loaded = std::make_unique<LoadedLibrary>();
    if (!loaded->library.Open(full)) {
        return 0;
    }
    DescribeLibrary(*loaded, full);
    if (CResourceModuleChain::Instance().Add(&loaded->module) == 0) {
        return 0;  // the library is freed with its record
    }
    linked.libraries.push_back(std::move(loaded));
    return 1;
}

int LinkResourceModuleHandle(const ResourceModule* module) {
    if (auto link = MessageEntry<LinkModuleFn>("QVLinkResourceDll2")) {
        return link(module);
    }
    return CResourceModuleChain::Instance().Add(module);
}

// Only the link is dropped. A library that LinkResourceModule loaded stays in its list, still
// loaded.
int UnlinkResourceModule(const ResourceModule* module) {
    if (auto unlink = MessageEntry<LinkModuleFn>("QVUnlinkResourceDll")) {
        return unlink(module);
    }
    return CResourceModuleChain::Instance().Remove(module);
}

int UnlinkResourceModuleByName(const char* name) {
    CResourceModuleChain& chain = CResourceModuleChain::Instance();
    // The name is tried as given first, which suits in-process modules; the absolute path is the
    // second try, for libraries linked by file.
    const ResourceModule* module = chain.FindByName(name);
    if (module == nullptr && name != nullptr && *name != '\0') {
        module = chain.FindByName(rt::GetFullPath(name).c_str());
    }
    if (module == nullptr) {
        return 0;
    }
    const int result = UnlinkResourceModule(module);
    LinkedLibraries& linked = Linked();
    std::lock_guard<std::mutex> guard(linked.lock);
    std::erase_if(linked.libraries, [&](const std::unique_ptr<LoadedLibrary>& library) {
        // The message library's entry may have handled the unlink and left the module in this
        // chain, so the library is freed only when the chain no longer points to it.
        return &library->module == module && !chain.Contains(module);
    });
    return result;
}

// No other thread may still be using the library or an entry taken from it, since the reset frees
// it.
void ResetMessageLibraryForTesting() {
    MessageLibraryState& state = MessageState();
    std::lock_guard<std::mutex> guard(state.lock);
    state.tried = false;
    state.loaded.reset();
}

int LoadModuleString(const ResourceModule* module, uint32_t id, char* buffer, int size) {
    if (module == nullptr || buffer == nullptr || size <= 0) {
        return 0;
    }
    auto it = module->strings.find(id);
    // An empty text in the table also answers 0, so callers treat it as absent and go on to the
    // next source.
    return it != module->strings.end() ? CopyBounded(it->second, buffer, size) : 0;
}

uint32_t FormatErrorText(uint32_t code, char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) {
        SetThreadLastError(kQVResultInvalidArg);
        return 0;
    }
    const ResourceModule* instance = GetResourceInstance();
    uint32_t n = 0;
    // Error codes are put to formatters alone, here and in the later steps; the string tables are
    // not consulted for them.
    if (instance != nullptr && instance->formatError != nullptr) {
        n = instance->formatError(code, buffer, size);
    }
    if (n == 0) {
        if (auto format = MessageEntry<QVFormatErrorFn>("QVFormatError")) {
            n = format(code, buffer, size);
        }
    }
    if (n == 0) {
        n = CResourceModuleChain::Instance().FormatError(code, buffer, size);
    }
    // A formatter that answered 0 may still have written to the buffer, so it is emptied here.
    if (n == 0) {
        buffer[0] = '\0';
    }
    return n;
}

int LoadResourceString(uint32_t id, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) {
        SetThreadLastError(kQVResultInvalidArg);
        return 0;
    }
    const ResourceModule* instance = GetResourceInstance();
    int n = LoadModuleString(instance, id, buffer, size);
    if (n == 0 && instance != nullptr && instance->loadString != nullptr) {
        n = instance->loadString(id, buffer, size);
    }
    // The message library is asked for only after the instance has failed, so an earlier hit does
    // not cause it to be loaded.
    const LoadedLibrary* message = n == 0 ? MessageLibrary() : nullptr;
    if (message != nullptr) {
        n = LoadModuleString(&message->module, id, buffer, size);
        if (n == 0 && message->module.loadString != nullptr) {
            n = message->module.loadString(id, buffer, size);
        }
    }
    if (n == 0) {
        n = CResourceModuleChain::Instance().LoadString(id, buffer, size);
    }
    if (n == 0) {
        buffer[0] = '\0';
    }
    return n;
}

bool LoadResourceStringObject(C_CLString& out, const ResourceModule* module, uint32_t id) {
    std::vector<char> buffer(256);
    for (;;) {
        const int size = static_cast<int>(buffer.size());
        const int n = module != nullptr ? LoadModuleString(module, id, buffer.data(), size)
                                        : LoadResourceString(id, buffer.data(), size);
        // A result of size - 1 may mean the text was cut, so the buffer grows by 256 and the load
        // is repeated. A 300-character text gives 255 in the first pass and 300 of a possible 511
        // in the second. At 1 << 20 bytes the loop stops and takes what it has.
        if (n < size - 1 || buffer.size() >= (1u << 20)) {
            out = n > 0 ? buffer.data() : "";
            return n > 0;
        }
        buffer.resize(buffer.size() + 256);
    }
}

namespace {

bool FormatLoaded(C_CLString& out, const ResourceModule* module, uint32_t id, va_list args) {
    C_CLString format;
    if (!LoadResourceStringObject(format, module, id)) {
        out.Empty();
        return false;
    }
    // The arguments must fit the conversions in the loaded text, which the compiler cannot check
    // because the format comes from a table at run time.
    out.FormatV(format.c_str(), args);
    return true;
}

}  // namespace

bool FormatResourceString(C_CLString& out, uint32_t id, ...) {
    va_list args;
    va_start(args, id);
    // The null module selects the full search through LoadResourceString instead of one module's
    // table.
    const bool ok = FormatLoaded(out, nullptr, id, args);
    va_end(args);
    return ok;
}

bool FormatModuleResourceString(C_CLString& out, const ResourceModule* module, uint32_t id, ...) {
    va_list args;
    va_start(args, id);
    // Null is stopped here because FormatLoaded would take it as a request for the full search. In
    // that case out keeps its old value, whereas a string that is not found empties it.
    const bool ok = module != nullptr && FormatLoaded(out, module, id, args);
    va_end(args);
    return ok;
}

void SetErrorInfoFromResource(const char* source, uint32_t messageId, ...) {
    char format[512] = {};
    // The result is not checked: when no source has the string, the buffer is empty and the error
    // information is still set, with an empty format.
    LoadResourceString(messageId, format, sizeof(format));
    va_list args;
    va_start(args, messageId);
    SetErrorInfoFormatV(source, format, args);
    va_end(args);
}

uint32_t QVTleGetErrorCode() {
    if (auto get = MessageEntry<GetCodeFn>("QVTleGetErrorCode")) {
        return get();
    }
    return GetProcessErrorCode();
}

// Setter and getter each look for their own export, so a message library has to offer both for a
// code set here to be read back by QVTleGetErrorCode.
void QVTleSetErrorCode(uint32_t code) {
    if (auto set = MessageEntry<SetCodeFn>("QVTleSetErrorCode")) {
        set(code);
        return;
    }
    SetProcessErrorCode(code);
}

uint32_t GetErrorText(uint32_t code, char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) {
        SetThreadLastError(kQVResultInvalidArg);
        return 0;
    }
    uint32_t n = FormatErrorText(code, buffer, size);
    // The system is asked last, so a module can supply its own wording for a system code.
    if (n == 0) {
        n = GetSystemErrorText(code, buffer, size);
    }
    return n;
}

C_CLString GetErrorTextObject(uint32_t code) {
    // Leaves room for 256 characters and the terminator.
    char buffer[257] = {};
    GetErrorText(code, buffer, sizeof(buffer));
    return C_CLString(buffer);
}

}  // namespace foundation
