// A loopback stand-in for the mailslots of other computers: a UDP socket on a port the kernel
// picks, which KESTREL_MAILSLOT_PORT points the network messages at while it lives.
#pragma once

#include "common/messages/net_message.h"
#include "platform/udp_socket.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

class MailslotListener {
  public:
    MailslotListener() : fd(UdpSocketCreate()) {
        EXPECT_GT(fd, 0);
        EXPECT_EQ(UdpSocketBind(fd, 0), 0);
        ::setenv(MAILSLOT_PORT_VARIABLE, std::to_string(UdpSocketLocalPort(fd)).c_str(), 1);
    }
    ~MailslotListener() {
        ::unsetenv(MAILSLOT_PORT_VARIABLE);
        UdpSocketClose(fd);
    }
    MailslotListener(const MailslotListener&) = delete;
    MailslotListener& operator=(const MailslotListener&) = delete;

    // The next datagram, waiting up to five seconds (timeoutMs 0: only one already there);
    // "<none>" when none came.
    std::string Next(int timeoutMs = 5000) {
        char buffer[2048];
        std::size_t length = 0;
        UdpEndpoint from;
        int error = 0;
        if (UdpSocketReceive(fd, buffer, sizeof buffer, length, from, timeoutMs, error) !=
            UdpWait::Datagram)
            return "<none>";
        return {buffer, length};
    }

  private:
    int fd;
};
