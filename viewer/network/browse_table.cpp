/*
 * Collects the answers to a device browse into one table. RunBrowse sends a request per cycle and
 * calls ReceiveAll, whose routing hands matching answers to StoreBrowseAnswer; CheckBrowseEntry
 * then decides whether an answer is kept or counted as rejected. TableLock guards the table and
 * that count, CancelLock the cancel flag, and the two are not held together. Entries stand in
 * order of arrival until RunBrowse groups them at its end, so an index into the table is lasting
 * only after that.
 */
#include "viewer/network/browse_table.h"

#include "common/config/device_type.h"
#include "common/debug_print.h"
#include "common/protocol/udp_protocol.h"
#include "viewer/network/udp_client.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

BROWSE_TIMING BrowseTiming;
WORD BrowseType = GET_BROWSEDATA;
std::string BrowseTarget;

namespace {

std::mutex TableLock;
std::vector<BROWSE_ENTRY> Table;
int Rejected = 0;

std::mutex CancelLock;
std::condition_variable CancelWake;
bool Cancelled = false;

constexpr BYTE ACCEPTED_TYPES[] = {
    8, DEVTYPE_MORVA, DEVTYPE_KAVOR, DEVTYPE_CBX, DEVTYPE_MORVA_LONG, DEVTYPE_STS, DEVTYPE_DBX};

// Waits for span; false when the browse was cancelled.
bool Wait(std::chrono::milliseconds span) {
    std::unique_lock lock(CancelLock);
    // The predicate is tested before the first sleep, so a cancel that came earlier ends the wait
    // at once, and a spurious wake-up does not.
    return !CancelWake.wait_for(lock, span, [] { return Cancelled; });
}

} // namespace

BROWSE_CHECK CheckBrowseEntry(BROWSE_ENTRY& candidate, const std::vector<BROWSE_ENTRY>& kept) {
    UDP_BROWSEDATA& d = candidate.Data;
    // An empty name is replaced rather than refused, because AddBrowseItems skips entries without
    // one.
    if (!d.Name[0]) {
        UDP_SetText(d.Name, "Unknown");
        DebugPrintf("\n\rBrowse - Name is zero !  From:[%s]\n\r NewName: %s",
                    candidate.Sender.c_str(), d.Name);
    }
    if (!d.HostIP[0]) {
        DebugPrintf("\n\rBrowse - IPAddress is zero !  From:[%s]\n\r", candidate.Sender.c_str());
        return BROWSE_NO_SENDER;
    }
    if (d.Device == 0) {
        DebugPrintf("\n\rBrowse - DeviceNo is zero !  From:%s\n\r", candidate.Sender.c_str());
        return BROWSE_DEVICE_ZERO;
    }
    if (std::find(std::begin(ACCEPTED_TYPES), std::end(ACCEPTED_TYPES), d.DeviceType) ==
        std::end(ACCEPTED_TYPES)) {
        DebugPrintf("\n\rBrowse - UPS with old protocol !  From:%s \n\r", candidate.Sender.c_str());
        return BROWSE_OLD_PROTOCOL;
    }
    // The key is address plus device: devices 1 and 2 of one host make two entries, while device 1
    // answering in all nine cycles makes one.
    for (const BROWSE_ENTRY& e : kept)
        if (UDP_GetText(e.Data.HostIP) == UDP_GetText(d.HostIP) && e.Data.Device == d.Device) {
            DebugPrintf("\n\rBrowse - Duplicate response from %s [%d]\n\r",
                        candidate.Sender.c_str(), int(d.Device));
            return BROWSE_DUPLICATE;
        }
    return BROWSE_ACCEPTED;
}

void StoreBrowseAnswer(const UDP_BROWSEDATA& answer, const UDP_PEER& from) {
    DebugPrint("Receive RS UDP GET_BROWSEDATA packet ... ");
    std::lock_guard lock(TableLock);
    if (Table.size() >= BROWSE_TABLE_SIZE) {
        DebugPrint("Error: Browse incoming buffer is full ! ");
        return;
    }
    BROWSE_ENTRY entry{answer, UDP_AddrToText(from.Addr)};
    // The address the datagram came from replaces the one stated in the answer, so the duplicate
    // check compares real senders.
    UDP_SetText(entry.Data.HostIP, entry.Sender);
    if (CheckBrowseEntry(entry, Table) == BROWSE_ACCEPTED)
        Table.push_back(entry);
    else
        ++Rejected;
}

void GroupBySender(std::vector<BROWSE_ENTRY>& entries) {
    std::vector<std::string> order;
    for (const BROWSE_ENTRY& e : entries)
        if (std::find(order.begin(), order.end(), e.Sender) == order.end())
            order.push_back(e.Sender);
    // Groups rank by first appearance and the stable sort keeps arrival order inside each: senders
    // B, A, B become B, B, A.
    std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
        return std::find(order.begin(), order.end(), a.Sender) <
               std::find(order.begin(), order.end(), b.Sender);
    });
}

void RunBrowse() {
    {
        std::lock_guard lock(TableLock);
        Table.clear();
        Rejected = 0;
    }
    std::string target = BrowseTarget.substr(0, BROWSE_SENDER_SIZE - 1);
    bool cancelled = false;
    for (int cycle = 0; cycle < BrowseTiming.Cycles && !cancelled; ++cycle) {
        SendBrowseRequest(BrowseType, target);
        cancelled = !Wait(BrowseTiming.Cycle);
        ReceiveAll();
    }
    if (!cancelled) Wait(BrowseTiming.Settle);
    ReceiveAll();
    // Waits for ClientLock, under which answers are stored, so no entry can be added once the
    // grouping starts.
    EndBrowseAnswers();
    {
        // A cancel that came before the first cycle counted; the next browse starts afresh.
        std::lock_guard lock(CancelLock);
        Cancelled = false;
    }
    std::lock_guard lock(TableLock);
    GroupBySender(Table);
}

void CancelBrowse() {
    {
        std::lock_guard lock(CancelLock);
        Cancelled = true;
    }
    CancelWake.notify_all();
}

std::vector<BROWSE_ENTRY> BrowseEntries() {
    std::lock_guard lock(TableLock);
    return Table;
}

int BrowseRejected() {
    std::lock_guard lock(TableLock);
    return Rejected;
}
