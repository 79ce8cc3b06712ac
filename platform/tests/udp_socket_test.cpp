/*
 * Checks two edge cases of the UDP functions on real sockets: a descriptor that would be 0, and a
 * datagram longer than the buffer.
 */
#include "platform/udp_socket.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// With standard input closed the kernel hands out descriptor 0, which callers keep for "none".
TEST(UdpSocket, NeverReturnsDescriptorZero) {
    // Keeps standard input open under another number, so that it can be put back at 0 after the
    // check.
    int saved = ::dup(0);
    ASSERT_GE(saved, 0);
    ::close(0);
    int fd = UdpSocketCreate();
    ::dup2(saved, 0);
    ::close(saved);
    EXPECT_GT(fd, 0);
    UdpSocketClose(fd);
}

TEST(UdpSocket, LongDatagramIsCutToTheBuffer) {
    int a = UdpSocketCreate(), b = UdpSocketCreate();
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    ASSERT_EQ(UdpSocketBind(b, 0), 0);
    std::uint32_t loopback = 0;
    ASSERT_TRUE(UdpParseDotted("127.0.0.1", loopback));
    const char data[] = "0123456789";
    // The kernel picked the port in the bind, so it is asked for here.
    ASSERT_EQ(UdpSocketSendTo(a, {loopback, std::uint16_t(UdpSocketLocalPort(b))}, data, 10), 0);
    char buffer[4];
    std::size_t length = 0;
    UdpEndpoint from;
    int error = 0;
    ASSERT_EQ(UdpSocketReceive(b, buffer, sizeof buffer, length, from, 2000, error),
              UdpWait::Datagram);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(from.Addr, loopback);
    // The six bytes that did not fit are dropped with their datagram, not kept for the next read.
    EXPECT_EQ(UdpSocketReceive(b, buffer, sizeof buffer, length, from, 0, error), UdpWait::Nothing);
    UdpSocketClose(a);
    UdpSocketClose(b);
}

} // namespace
