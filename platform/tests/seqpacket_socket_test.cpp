/*
 * Drives the Seqpacket functions over a socket file in a fresh temporary folder, with the
 * listener, the client and the server end all in one thread. Connected builds the pair in a fixed
 * order: listen, connect, wait for the listener, accept. The tests then send, receive and close on
 * either end. They close the descriptors themselves, as TearDown only removes the folder.
 */
#include "platform/seqpacket_socket.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class SeqpacketSocket : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array.
        char pattern[] = "/tmp/kestrel-seqpacket-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        path = dir + "/sock";
    }
    void TearDown() override { fs::remove_all(dir); }

    // A listener with one accepted client: {client, server end}.
    void Connected(int& listener, int& client, int& server) {
        listener = SeqpacketListen(path, 4, nullptr);
        ASSERT_GT(listener, 0);
        // The connection completes while it waits in the listener's queue, so one thread can
        // connect first and accept afterwards.
        client = SeqpacketConnect(path);
        ASSERT_GT(client, 0);
        std::vector<char> ready;
        ASSERT_EQ(SeqpacketWait({listener}, ready, 5000), 1);
        server = SeqpacketAccept(listener);
        ASSERT_GT(server, 0);
    }

    std::string dir, path;
};

TEST_F(SeqpacketSocket, ListensWithoutOtherUsersAndReplacesALeftover) {
    std::ofstream(path) << "left behind";
    int listener = SeqpacketListen(path, 4, "no-such-group-here");
    ASSERT_GT(listener, 0);
    struct stat st {};
    // lstat does not follow links, so the entry at the path must itself be the socket.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u); // no such group: the owner only
    // One entry means that the leftover was replaced and no helper file stayed behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);
    SeqpacketClose(listener);
}

TEST_F(SeqpacketSocket, KeepsMessagesWholeAndTellsTheirTrueLength) {
    int listener = -1, client = -1, server = -1;
    // A fatal failure inside Connected only leaves Connected; this wrapper ends the test too,
    // before it uses descriptors of -1.
    ASSERT_NO_FATAL_FAILURE(Connected(listener, client, server));
    PEER_CREDENTIALS peer;
    ASSERT_TRUE(SeqpacketPeer(server, peer));
    EXPECT_EQ(peer.Pid, ::getpid());
    EXPECT_EQ(peer.Uid, ::getuid());

    // The 300 bytes are "first" and zeros, longer than the 256-byte buffer below, so the first
    // read has to cut the message.
    const char big[300] = "first";
    ASSERT_EQ(SeqpacketSend(client, big, sizeof big), 0);
    ASSERT_EQ(SeqpacketSend(client, "", 0), 0);
    ASSERT_EQ(SeqpacketSend(client, "xy", 2), 0);
    char buffer[256];
    std::size_t length = 0;
    int error = 0;
    std::vector<char> ready;
    ASSERT_EQ(SeqpacketWait({server}, ready, 5000), 1);
    EXPECT_EQ(SeqpacketReceive(server, buffer, sizeof buffer, length, error),
              SeqpacketRead::Message);
    EXPECT_EQ(length, 300u); // cut to the buffer, but the length tells
    EXPECT_EQ(SeqpacketReceive(server, buffer, sizeof buffer, length, error),
              SeqpacketRead::Message);
    EXPECT_EQ(length, 0u); // an empty message is not the end
    EXPECT_EQ(SeqpacketReceive(server, buffer, sizeof buffer, length, error),
              SeqpacketRead::Message);
    EXPECT_EQ(length, 2u); // the rest of the long one did not leak into the next
    // All three messages are taken, and an open but idle connection gives Nothing instead of
    // blocking.
    EXPECT_EQ(SeqpacketReceive(server, buffer, sizeof buffer, length, error),
              SeqpacketRead::Nothing);

    SeqpacketClose(client);
    // The close also makes the server end ready. The read then reports Closed, which keeps it
    // apart from the empty message above.
    ASSERT_EQ(SeqpacketWait({server}, ready, 5000), 1);
    EXPECT_EQ(SeqpacketReceive(server, buffer, sizeof buffer, length, error),
              SeqpacketRead::Closed);
    EXPECT_EQ(SeqpacketSend(server, "x", 1), EPIPE); // and no SIGPIPE
    SeqpacketClose(server);
    SeqpacketClose(listener);
}

TEST_F(SeqpacketSocket, ConnectFailsWithoutAListener) {
    EXPECT_EQ(SeqpacketConnect(path), -ENOENT);
    // The name is longer than sun_path in a Unix socket address can hold.
    EXPECT_EQ(SeqpacketConnect(dir + "/" + std::string(200, 'x')), -ENAMETOOLONG);
}

// A client told apart from one turned away: a message waiting is not a close, and stays.
TEST_F(SeqpacketSocket, TellsAClosedConnectionFromAnOpenOne) {
    int listener = -1, client = -1, server = -1;
    Connected(listener, client, server);
    ASSERT_EQ(SeqpacketSend(server, "hi", 2), 0);
    EXPECT_FALSE(SeqpacketClosedWithin(client, 50));
    char buffer[8];
    std::size_t length = 0;
    int error = 0;
    EXPECT_EQ(SeqpacketReceive(client, buffer, sizeof buffer, length, error),
              SeqpacketRead::Message);
    // The message has been taken by now, so the close is all that is left for the client to see.
    SeqpacketClose(server);
    EXPECT_TRUE(SeqpacketClosedWithin(client, 5000));
    SeqpacketClose(client);
    SeqpacketClose(listener);
}

} // namespace
