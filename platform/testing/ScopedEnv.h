// Sets or clears an environment variable for one scope and puts the old value back.
#pragma once

#include <optional>
#include <string>

namespace fwtest {

class ScopedEnv {
public:
    // value nullptr clears the variable.
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace fwtest
