// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An environment variable set, or removed, for the life of the object; the old value, or its absence, comes back
// after.
#include <optional>
#include <string>

namespace quorbel::testing {

class ScopedEnv {
  public:
    // No value removes the variable.
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace quorbel::testing
