// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How an operation that crosses a layer ended: a kind its caller branches on and a message for the log or a box.
// Exceptions stay inside the layer that throws them; the function at its edge catches them and returns an Outcome.
// Where the written behaviour gives a result of its own (-1, a transfer result), the caller maps the kind onto it.
#include <string>
#include <utility>

namespace quorbel {

enum class OutcomeKind {
    Ok,
    Cancelled,      // the user or the program's exit stopped the work; never reported as a fault
    AlreadyExists,  // the target is there already; nothing was written
    CannotWrite,    // a file could not be created or written (full disk, no permission, a link in the way)
    Network,        // a transfer failed after its retries
    BadData,        // what was read is not what it should be (a broken file, an answer out of bounds)
    Reported,       // failed, and the user has been told already (the retry box was shown)
    Failed,         // any other failure
};

class [[nodiscard]] Outcome {
  public:
    Outcome() = default;  // success
    Outcome(OutcomeKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    static Outcome Success() { return {}; }
    static Outcome Cancelled() { return {OutcomeKind::Cancelled, {}}; }

    bool Ok() const { return kind_ == OutcomeKind::Ok; }
    explicit operator bool() const { return Ok(); }
    OutcomeKind Kind() const { return kind_; }
    const std::string& Message() const { return message_; }

  private:
    OutcomeKind kind_ = OutcomeKind::Ok;
    std::string message_;
};

}  // namespace quorbel
