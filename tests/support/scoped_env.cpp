// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/scoped_env.h"

#include <stdlib.h>

#include <utility>

namespace quorbel::testing {

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    // The old value is read before the change so the destructor can put it back. A variable that
    // was absent leaves old_ empty and is removed again at the end.
    if (const char* old = ::getenv(name_.c_str()))
        old_ = old;
    if (value) {
        ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

ScopedEnv::~ScopedEnv() {
    if (old_) {
        ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

}  // namespace quorbel::testing
