// The browse: requests to every agent (or to one subnet's directed broadcast), the table of
// their answers, one entry per served device, and its grouping by sender.
#pragma once

#include "common/protocol/udp_datagram.h"

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

constexpr int BROWSE_TABLE_SIZE = 255;
constexpr std::size_t BROWSE_SENDER_SIZE = 128;

// Byte 191 of an entry names a CBX cabinet's letter, byte 247 'z' marks a device with sensors.
constexpr std::size_t BROWSE_CABINET_AT = 191;
constexpr std::size_t BROWSE_SENSOR_AT = 247;
constexpr char BROWSE_SENSOR_MARK = 'z';

struct BROWSE_ENTRY {
    UDP_BROWSEDATA Data;
    std::string Sender; // dotted address the answer came from
};

enum BROWSE_CHECK {
    BROWSE_ACCEPTED = 0,
    BROWSE_NO_SENDER = 1,
    BROWSE_DEVICE_ZERO = 3,
    BROWSE_OLD_PROTOCOL = 4,
    BROWSE_DUPLICATE = 99,
};

// The browse cycles' lengths; tests shorten them.
struct BROWSE_TIMING {
    int Cycles = 9;
    std::chrono::milliseconds Cycle{4000};
    std::chrono::milliseconds Settle{900};
};
extern BROWSE_TIMING BrowseTiming;

// Where the requests go: BrowseType 16 the limited broadcast, 200 BrowseTarget.
extern WORD BrowseType;
extern std::string BrowseTarget;

// Stores an answer while the browse runs (the receiver calls it): the entry is kept when
// CheckBrowseEntry accepts it; a full table drops it.
void StoreBrowseAnswer(const UDP_BROWSEDATA& answer, const UDP_PEER& from);
// Checks entry candidate against the entries kept before it.
BROWSE_CHECK CheckBrowseEntry(BROWSE_ENTRY& candidate, const std::vector<BROWSE_ENTRY>& kept);
// Entries of one sender together, groups in the order of their first entry.
void GroupBySender(std::vector<BROWSE_ENTRY>& entries);

// Runs one browse to its end (or until CancelBrowse): clears the table, sends the cycles'
// requests, receives the answers, groups the table. Call from a thread of its own.
void RunBrowse();
// Ends a running browse at once (also one whose thread has not begun yet).
void CancelBrowse();
// A copy of the table and its rejected count.
std::vector<BROWSE_ENTRY> BrowseEntries();
int BrowseRejected();
