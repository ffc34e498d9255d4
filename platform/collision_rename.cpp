// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/collision_rename.h"

#include <string_view>

#include "text/time_stamps.h"

namespace quorbel {

namespace {

constexpr size_t kStampSize = 19;
// How many names one search tries at most; a folder that holds them all is left to the caller's bound on new names.
constexpr int kMostCounters = 10000;

// "(09-12-31 23_05_07)": digits where the pattern has 'd'.
bool IsStamp(std::string_view text) {
    constexpr std::string_view kPattern = "(dd-dd-dd dd_dd_dd)";
    if (text.size() != kPattern.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kPattern[i] == 'd' ? !digit : text[i] != kPattern[i]) {
            return false;
        }
    }
    return true;
}

bool EndsWithStamp(std::string_view name) {
    return name.size() >= kStampSize && IsStamp(name.substr(name.size() - kStampSize));
}

// The counter "(N)" (N from 2 on, no leading zero) that ends the name right after a stamp; 0 when there is none.
int CounterAfterStamp(std::string_view name, size_t& counterStart) {
    const size_t open = name.rfind('(');
    if (open == std::string_view::npos || name.back() != ')') {
        return 0;
    }
    const std::string_view digits = name.substr(open + 1, name.size() - open - 2);
    if (digits.empty() || digits.size() > 5 || digits.front() == '0' ||
        digits.find_first_not_of("0123456789") != std::string_view::npos || !EndsWithStamp(name.substr(0, open))) {
        return 0;
    }
    int counter = 0;
    for (const char digit : digits) {
        counter = counter * 10 + (digit - '0');
    }
    if (counter < 2) {
        return 0;
    }
    counterStart = open;
    return counter;
}

}  // namespace

std::string WithoutCollisionCounter(const std::string& saveName) {
    size_t counterStart = 0;
    return CounterAfterStamp(saveName, counterStart) != 0 ? saveName.substr(0, counterStart) : saveName;
}

std::string RenamedAfterCollision(const std::string& saveName, NameProblem problem, std::time_t when,
                                  const NameTaken& taken) {
    const std::string stamp = "(" + RenameStamp(when) + ")";
    // The text the stamp follows, and the first number to try: 1 stands for the stamped name itself, from 2 on a
    // counter follows the stamp.
    std::string base;
    int first = 1;
    if (problem == NameProblem::kExists) {
        size_t counterStart = 0;
        const int held = CounterAfterStamp(saveName, counterStart);
        const std::string_view stamped =
            std::string_view(saveName).substr(0, held != 0 ? counterStart : saveName.size());
        if (EndsWithStamp(stamped)) {
            // A task downloaded again has the stamp of its earlier download: the new one takes its place. Within
            // the same second the name would not change, so the counter goes on.
            base = stamped.substr(0, stamped.size() - kStampSize);
            if (stamped.substr(base.size()) == stamp) {
                first = held != 0 ? held + 1 : 2;
            }
        } else {
            base = saveName;
        }
    }
    const auto named = [&](int n) { return n == 1 ? base + stamp : base + stamp + "(" + std::to_string(n) + ")"; };
    for (int n = first; taken && n < first + kMostCounters; ++n) {
        if (!taken(named(n))) {
            return named(n);
        }
    }
    return named(first);
}

}  // namespace quorbel
