// The bytes the reader thread has received and the agent has not collected yet.
#pragma once

#include "common/portlink_exports.h"

#include <cstdint>
#include <mutex>

class ReceiveBuffer {
  public:
    // Appends what fits below PORTLINK_PACKET_MAX bytes and counts the rest as dropped.
    // Returns the count held afterwards.
    int Append(const std::uint8_t* bytes, int count);
    // Moves everything held into destination (room for PORTLINK_PACKET_MAX bytes); returns the
    // count and, in dropped, the bytes lost since the last call.
    int Take(std::uint8_t* destination, long& dropped);
    void Clear();

  private:
    std::mutex lock;
    std::uint8_t bytes[PORTLINK_PACKET_MAX];
    int held = 0;
    long lost = 0;
};
