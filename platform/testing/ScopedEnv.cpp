/*
 * Environment changes that last as long as an object; nested objects for one variable must end in
 * reverse order.
 */
#include "platform/testing/ScopedEnv.h"

#include <stdlib.h>

namespace fwtest {

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) {
        // Copied before the change below, which may invalidate getenv's pointer.
        old_ = old;
    }
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    // An earlier empty value counts as set and comes back empty, not unset.
    if (old_) {
        setenv(name_.c_str(), old_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

}  // namespace fwtest
