// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A loopback port on which a connection is refused for as long as the object lives: its socket holds the port bound
// but never listens, so no other program can take the port in the meantime.
#include <cstdint>

namespace quorbel::testing {

class RefusedPort {
  public:
    RefusedPort();  // throws when no socket can be bound
    ~RefusedPort();
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;

    uint16_t Port() const { return port_; }

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

}  // namespace quorbel::testing
