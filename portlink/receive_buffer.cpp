/*
 * Hands bytes from one thread to another under a lock, keeping the oldest when space runs out.
 */
#include "portlink/receive_buffer.h"

#include <algorithm>
#include <cstring>

int ReceiveBuffer::Append(const std::uint8_t* from, int count) {
    std::lock_guard guard(lock);
    // With room for 10 and 25 arriving, 10 are stored and lost grows by 15.
    int taken = std::min(count, PORTLINK_PACKET_MAX - held);
    std::memcpy(bytes + held, from, static_cast<std::size_t>(taken));
    held += taken;
    lost += count - taken;
    return held;
}

int ReceiveBuffer::Take(std::uint8_t* destination, long& dropped) {
    std::lock_guard guard(lock);
    int count = held;
    std::memcpy(destination, bytes, static_cast<std::size_t>(count));
    held = 0;
    dropped = lost;
    lost = 0;
    return count;
}

void ReceiveBuffer::Clear() {
    std::lock_guard guard(lock);
    held = 0;
    lost = 0;
}
