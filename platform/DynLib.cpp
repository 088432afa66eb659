/*
 * Owns one handle of the dynamic loader and accepts absolute paths only. Opening closes the
 * previous library first, so a failed attempt leaves the object closed with the reason in its
 * error text. Symbols become invalid once the library is closed or replaced.
 */
#include "platform/DynLib.h"

#include <dlfcn.h>

#include <utility>

#include "platform/Module.h"

namespace platform {

DynLib::~DynLib() {
    Close();
}

DynLib::DynLib(DynLib&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

DynLib& DynLib::operator=(DynLib&& other) noexcept {
    // Without this check a self-move would close the library it is meant to keep.
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool DynLib::Open(const std::string& absolutePath) {
    Close();
    error_.clear();
    if (absolutePath.empty() || absolutePath[0] != '/') {
        // A relative name would go through the loader's search path.
        error_ = "not an absolute path: \"" + absolutePath + "\"";
        return false;
    }
    // Clears an older message, so that the text read below belongs to this dlopen.
    dlerror();
    handle_ = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        error_ = why ? why : "cannot load " + absolutePath;
        return false;
    }
    return true;
}

bool DynLib::OpenInProgramFolder(const std::string& fileName) {
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." || fileName == "..") {
        Close();
        error_ = "not a file name in the program folder: \"" + fileName + "\"";
        return false;
    }
    // If the program folder is unknown and empty, the bare name is relative and Open refuses it.
    return Open(ProgramFolder() + fileName);
}

void DynLib::Close() {
    if (handle_ != nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

void* DynLib::Symbol(const char* name) const {
    if (handle_ == nullptr || name == nullptr)
        return nullptr;
    return dlsym(handle_, name);
}

}  // namespace platform
