// Unix-domain SOCK_SEQPACKET sockets: one frame per message, kept whole, local peers only.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

struct PEER_CREDENTIALS {
    pid_t Pid = 0;
    uid_t Uid = 0;
    gid_t Gid = 0;
};

// A listening socket at path, close-on-exec and non-blocking, for root and the given group
// with mode 0660 (0600 where the group does not exist). It is bound under a temporary name and
// renamed into place, so the path never offers a wider mode, and a socket file left at path
// by an earlier run is replaced. Returns the descriptor or -errno.
int SeqpacketListen(const std::string& path, int backlog, const char* group);
// Takes one waiting connection: a non-blocking, close-on-exec descriptor, or -errno (-EAGAIN
// when none waits).
int SeqpacketAccept(int listenFd);
// Connects to the socket at path (blocking calls on the descriptor). Returns it or -errno.
int SeqpacketConnect(const std::string& path);
// A connected pair, as SeqpacketConnect would give on both ends. Returns 0 or errno.
int SeqpacketPair(int fds[2]);
// Who is at the other end of a connected socket, as the kernel recorded it at connect time.
bool SeqpacketPeer(int fd, PEER_CREDENTIALS& peer);
// Sends one message without blocking and without SIGPIPE. Returns 0 or errno.
int SeqpacketSend(int fd, const void* data, std::size_t length);

enum class SeqpacketRead { Message, Closed, Nothing, Error };
// Takes one message without blocking. At most capacity bytes are stored, but length is always
// the message's own size, so a message longer than the buffer shows as length > capacity.
// Closed: the peer has gone; Nothing: no message waits; Error: error holds errno.
SeqpacketRead SeqpacketReceive(int fd, void* buffer, std::size_t capacity, std::size_t& length,
                               int& error);
// Waits up to timeoutMs (negative: without limit) until one of fds can be read or has hung up;
// ready[i] tells which. Returns how many are ready (0: time ran out) or -errno.
int SeqpacketWait(const std::vector<int>& fds, std::vector<char>& ready, int timeoutMs);
// Waits up to timeoutMs for the peer to close the connection, leaving what waits to be read
// in place. True when it has closed (a server that turns a client away closes at once).
bool SeqpacketClosedWithin(int fd, int timeoutMs);
void SeqpacketClose(int fd);
