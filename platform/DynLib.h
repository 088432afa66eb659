// Run-time loading of shared libraries by absolute path only, never through the search path.
#pragma once

#include <string>

namespace platform {

class DynLib {
public:
    DynLib() = default;
    ~DynLib();
    DynLib(const DynLib&) = delete;
    DynLib& operator=(const DynLib&) = delete;
    DynLib(DynLib&& other) noexcept;
    DynLib& operator=(DynLib&& other) noexcept;

    // Refuses a relative path. False when the library cannot be loaded; Error() says why.
    bool Open(const std::string& absolutePath);
    // Opens fileName in the program folder.
    bool OpenInProgramFolder(const std::string& fileName);
    void Close();

    bool IsOpen() const { return handle_ != nullptr; }
    void* Symbol(const char* name) const;
    template <typename F>
    F Function(const char* name) const {
        return reinterpret_cast<F>(Symbol(name));
    }
    const std::string& Error() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace platform
