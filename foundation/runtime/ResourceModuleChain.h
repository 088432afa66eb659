// Message strings looked up through the resource instance, the optional
// message library (libqvmsg.so beside the program) and a chain of linked
// resource modules. A resource module is a string table a program registers
// in-process; it may also supply its own formatter and loader entries.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/common/CLString.h"
#include "foundation/runtime/RecursiveLock.h"
#include "platform/base/NeverDestroyed.h"

namespace foundation {

// Both answer the text's length (0: none) and write it cut and terminated.
using QVFormatErrorFn = uint32_t (*)(uint32_t code, char* buffer, uint32_t size);
using QVLoadStringFn = int (*)(uint32_t id, char* buffer, int size);

struct ResourceModule {
    std::string name;
    std::map<uint32_t, std::string> strings;
    QVFormatErrorFn formatError = nullptr;
    QVLoadStringFn loadString = nullptr;
};

// A loaded library's own string table: its export "QVStringTable", entries up to
// the first with a null text.
struct QVStringTableEntry {
    uint32_t id;
    const char* text;
};
inline constexpr char kStringTableExport[] = "QVStringTable";
// The message library's entry that takes over linking a library by path.
using QVLinkResourceDllFn = int (*)(const char* path);

// The process-wide chain, walked in the order modules were linked.
class CResourceModuleChain {
public:
    static CResourceModuleChain& Instance();

    // 0 for null or the resource instance; 1 when added or already linked.
    int Add(const ResourceModule* module);
    // 0 when the module is not linked.
    int Remove(const ResourceModule* module);
    const ResourceModule* FindByName(const char* name);
    bool Contains(const ResourceModule* module);
    // The first module whose formatter answers non-zero.
    uint32_t FormatError(uint32_t code, char* buffer, uint32_t size);
    // The first module whose loader, or else table, answers non-zero.
    int LoadString(uint32_t id, char* buffer, int size);

private:
    struct Record {
        const ResourceModule* module = nullptr;
        QVFormatErrorFn formatError = nullptr;
        QVLoadStringFn loadString = nullptr;
    };

    friend class base::NeverDestroyed<CResourceModuleChain>;
    CResourceModuleChain() = default;

    CRecursiveLock lock_;
    std::vector<Record> records_;
};

// The module asked first; a null module leaves it unchanged.
void SetResourceInstance(const ResourceModule* module);
const ResourceModule* GetResourceInstance();

// Through the message library's "QVLinkResourceDll" when it has one (and is not
// the resource instance); otherwise the library at path (made absolute) is
// loaded and linked as a module named by its full path, with its string table
// and its "QVFormatError" and "QVLoadString" entries. A library that cannot be
// linked is freed again. 1 when linked (also when it was already), else 0.
int LinkResourceModule(const char* path);
// Through the message library's "QVLinkResourceDll2" when it has one, else
// the chain.
int LinkResourceModuleHandle(const ResourceModule* module);
int UnlinkResourceModule(const ResourceModule* module);
// Unlinks the module of that name (a library's path, made absolute, or an
// in-process module's name); a library that LinkResourceModule loaded is freed.
int UnlinkResourceModuleByName(const char* name);
// Forgets the message library, so the next lookup loads it again from the
// program folder (tests).
void ResetMessageLibraryForTesting();

// The module's own table entry, cut to size; its length, 0 when absent.
int LoadModuleString(const ResourceModule* module, uint32_t id, char* buffer, int size);

// The resource instance (its table, then its loader), the message library (its
// table, then its loader), then the chain; the first
// non-zero answer wins, else the buffer is emptied and 0 returned. A null
// buffer or size gives 0 with last error 0x80070057.
uint32_t FormatErrorText(uint32_t code, char* buffer, uint32_t size);
int LoadResourceString(uint32_t id, char* buffer, int size);
// With a module only that module's table is used.
bool LoadResourceStringObject(C_CLString& out, const ResourceModule* module, uint32_t id);
// The loaded string used as a printf format.
bool FormatResourceString(C_CLString& out, uint32_t id, ...);
bool FormatModuleResourceString(C_CLString& out, const ResourceModule* module, uint32_t id, ...);

// SetErrorInfoFormat with the string of messageId (up to 511 characters) as
// the format.
void SetErrorInfoFromResource(const char* source, uint32_t messageId, ...);
// The message library's entries when present, else the process-wide value.
uint32_t QVTleGetErrorCode();
void QVTleSetErrorCode(uint32_t code);
// FormatErrorText, then the system's text. A null buffer or size gives 0 with
// last error 0x80070057.
uint32_t GetErrorText(uint32_t code, char* buffer, uint32_t size);
C_CLString GetErrorTextObject(uint32_t code);

}  // namespace foundation
