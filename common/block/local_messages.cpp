/*
 * Keeps a fixed array of messages packed from index 0, so the entries in use are those below
 * count. Public methods take the lock once and leave the shifting to DeleteLocked, which expects
 * it to be held.
 */
#include "common/block/local_messages.h"

#include <cstring>

int TLocalMessages::Add(const char* text, std::uint32_t time) {
    std::lock_guard guard(lock);
    if (count < 0 || count > LOCAL_MESSAGE_COUNT) return -1;
    // Calling Delete here would lock the mutex twice. After the shift count is 19, so the new
    // entry lands at index 19.
    if (count == LOCAL_MESSAGE_COUNT) DeleteLocked(0);
    LOCAL_MESSAGE& entry = messages[count];
    entry.Time = time;
    std::memset(entry.Text, 0, sizeof entry.Text);
    if (text) std::memcpy(entry.Text, text, strnlen(text, sizeof entry.Text));
    ++next;
    return count++;
}

int TLocalMessages::Delete(int i) {
    std::lock_guard guard(lock);
    return DeleteLocked(i);
}

int TLocalMessages::DeleteLocked(int i) {
    if (i < 0 || i > LOCAL_MESSAGE_COUNT) return -1;
    if (i == LOCAL_MESSAGE_COUNT) {
        std::memset(messages, 0, sizeof messages);
        next = count = 0;
        return 0;
    }
    // Shrinking the count for an empty slot would hide the newest real message.
    if (i >= count) return 0;
    // Deleting entry 3 moves the 16 entries 4 to 19 down. For entry 19 the size is 0 and only the
    // clearing below acts.
    std::memmove(&messages[i], &messages[i + 1],
                 sizeof(LOCAL_MESSAGE) * static_cast<size_t>(LOCAL_MESSAGE_COUNT - 1 - i));
    messages[LOCAL_MESSAGE_COUNT - 1] = {};
    if (next > 0) --next;
    if (count > 0) --count;
    return 0;
}

int TLocalMessages::Count() const {
    std::lock_guard guard(lock);
    return count;
}

bool TLocalMessages::Get(int i, LOCAL_MESSAGE& out) const {
    std::lock_guard guard(lock);
    if (i < 0 || i >= count) return false;
    out = messages[i];
    return true;
}
