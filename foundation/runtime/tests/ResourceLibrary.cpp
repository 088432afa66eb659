// A resource library the resource-module tests load: its own string table and, built as a
// message library, the entry that takes over linking by path; otherwise a loader of its own.
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/runtime/ResourceModuleChain.h"

namespace {

#ifdef FW_RESOURCE_MESSAGE_LIBRARY
std::string g_linked;
#else
int Copy(const char* text, char* buffer, int size) {
    std::strncpy(buffer, text, static_cast<size_t>(size));
    buffer[size - 1] = '\0';
    return static_cast<int>(std::strlen(buffer));
}
#endif

}  // namespace

extern "C" {

#ifdef FW_RESOURCE_MESSAGE_LIBRARY
__attribute__((visibility("default"))) extern const foundation::QVStringTableEntry QVStringTable[] = {
    {9001, "message table nine thousand one"},
    {0, nullptr},
};

__attribute__((visibility("default"))) int QVLinkResourceDll(const char* path) {
    g_linked = path;
    return 7;
}

// What the last link by path asked for.
__attribute__((visibility("default"))) const char* FwTestLinkedPath() {
    return g_linked.c_str();
}
#else
__attribute__((visibility("default"))) extern const foundation::QVStringTableEntry QVStringTable[] = {
    {8001, "library table eight thousand one"},
    {8002, "library table eight thousand two"},
    {0, nullptr},
};

__attribute__((visibility("default"))) int QVLoadString(uint32_t id, char* buffer, int size) {
    return id == 8002 || id == 8003 ? Copy("library loader", buffer, size) : 0;
}
#endif
}
