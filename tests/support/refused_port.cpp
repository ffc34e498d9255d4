// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/refused_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace quorbel::testing {

RefusedPort::RefusedPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        throw std::runtime_error(std::string("cannot make a socket: ") + std::strerror(errno));
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname then reads back which one, in network
    // order, which ntohs converts below.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // errno is saved first because close may change it.
        const int error = errno;
        ::close(fd_);
        throw std::runtime_error(std::string("cannot bind a loopback port: ") + std::strerror(error));
    }
    port_ = ntohs(address.sin_port);
}

// Closing the socket frees the port, after which another program may take it.
RefusedPort::~RefusedPort() {
    ::close(fd_);
}

}  // namespace quorbel::testing
