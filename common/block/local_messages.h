// The agent's list of the last device messages shown to logged-on users through the companion
// pipe: oldest first, newest at index Count() - 1.
#pragma once

#include <cstdint>
#include <mutex>

constexpr int LOCAL_MESSAGE_COUNT = 20;
constexpr int LOCAL_MESSAGE_TEXT_SIZE = 300;

struct LOCAL_MESSAGE {
    std::uint32_t Time;                 // seconds since 1970 when the message was added
    char Text[LOCAL_MESSAGE_TEXT_SIZE]; // not terminated when exactly 300 long
};

// Adding, deleting and shifting entries are serialised: the control thread, the pipe thread
// and the action code all touch the list.
class TLocalMessages {
  public:
    // Stores text (cut to 300 characters) stamped with time, dropping the oldest entry when the
    // list is full. Returns the entry index 0-19, or -1 when the list is in a broken state.
    int Add(const char* text, std::uint32_t time);
    // Removes entry i (0-19), moving the later ones down, or all entries with i = 20. An index
    // at or past the count removes nothing. Returns -1 for i outside 0-20, else 0.
    int Delete(int i);
    // Number of entries in use.
    int Count() const;
    // Copies entry i (0-19) into out; false when i lies outside the entries in use.
    bool Get(int i, LOCAL_MESSAGE& out) const;

  private:
    int DeleteLocked(int i);

    mutable std::mutex lock;
    LOCAL_MESSAGE messages[LOCAL_MESSAGE_COUNT] = {};
    std::int32_t next = 0;
    std::int32_t count = 0;
};
