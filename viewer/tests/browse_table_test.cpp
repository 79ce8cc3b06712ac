// The browse table: which answers it keeps, its grouping by sender, and the remote items made
// from it.
#include "viewer_rig.h"

#include "gui/gui_texts.h"
#include "viewer/network/browse_table.h"
#include "viewer/network/remote_items.h"

namespace viewer_test {
namespace {

// Fields not set here stay zero, including the cabinet and sensor bytes, which the tests that need
// them write afterwards by offset.
UDP_BROWSEDATA Answer(const char* name, BYTE type, WORD device) {
    UDP_BROWSEDATA d{};
    UDP_SetText(d.Name, name);
    UDP_SetText(d.HostIP, "10.1.1.1"); // what the agent says; the sender's address replaces it
    d.DeviceType = type;
    d.Device = device;
    return d;
}

// Puts the sender into both Sender and HostIP, the state in which StoreBrowseAnswer leaves an
// entry, so the checks can run without the table.
BROWSE_ENTRY Entry(const char* name, BYTE type, WORD device, const char* sender) {
    BROWSE_ENTRY e{Answer(name, type, device), sender};
    UDP_SetText(e.Data.HostIP, sender);
    return e;
}

TEST(BrowseEntryCheck, KeepsSupportedDevicesOnceAndRejectsTheRest) {
    std::vector<BROWSE_ENTRY> kept{Entry("UPS 1", 14, 1, "127.0.0.5")};
    const struct {
        BROWSE_ENTRY Candidate;
        BROWSE_CHECK Result;
    } cases[] = {
        {Entry("UPS 2", 14, 2, "127.0.0.5"), BROWSE_ACCEPTED},
        {Entry("UPS 1", 14, 1, "127.0.0.6"), BROWSE_ACCEPTED}, // same device, other host
        {Entry("UPS 1", 14, 1, "127.0.0.5"), BROWSE_DUPLICATE},
        {Entry("Old", 17, 3, "127.0.0.5"), BROWSE_OLD_PROTOCOL},
        {Entry("Zero", 14, 0, "127.0.0.5"), BROWSE_DEVICE_ZERO},
        {Entry("Nowhere", 14, 4, ""), BROWSE_NO_SENDER},
    };
    // Each case is copied because CheckBrowseEntry can write to its candidate, as the unnamed
    // entry below shows. Accepted candidates are not added to kept, so the cases do not depend on
    // each other.
    for (auto c : cases)
        EXPECT_EQ(CheckBrowseEntry(c.Candidate, kept), c.Result) << c.Candidate.Data.Name;

    BROWSE_ENTRY unnamed = Entry("", 30, 5, "127.0.0.5");
    EXPECT_EQ(CheckBrowseEntry(unnamed, kept), BROWSE_ACCEPTED);
    EXPECT_EQ(UDP_GetText(unnamed.Data.Name), "Unknown");
}

TEST(BrowseGrouping, EntriesOfOneSenderStandTogetherInArrivalOrder) {
    std::vector<BROWSE_ENTRY> entries{
        Entry("a1", 14, 1, "127.0.0.1"), Entry("b1", 14, 1, "127.0.0.2"),
        Entry("a2", 14, 2, "127.0.0.1"), Entry("c1", 14, 1, "127.0.0.3"),
        Entry("b2", 14, 2, "127.0.0.2")};
    GroupBySender(entries);
    std::vector<std::string> names;
    for (const BROWSE_ENTRY& e : entries) names.emplace_back(UDP_GetText(e.Data.Name));
    EXPECT_EQ(names, (std::vector<std::string>{"a1", "a2", "b1", "b2", "c1"}));
}

BROWSE_ENTRY Cabinet(const char* system, char letter, WORD device) {
    BROWSE_ENTRY e = Entry(system, 24, device, "127.0.0.7");
    reinterpret_cast<BYTE*>(&e.Data)[BROWSE_CABINET_AT] = BYTE(letter);
    return e;
}

TEST(RemoteItems, CabinetsOfOneSystemShareOneItemAndSensorsShowInTheDetail) {
    ViewerRig rig; // the texts
    rig.Open();
    BROWSE_ENTRY sensing = Entry("Room UPS", 14, 3, "127.0.0.8");
    reinterpret_cast<BYTE*>(&sensing.Data)[BROWSE_SENSOR_AT] = BROWSE_SENSOR_MARK;
    // The switch stands between the two Hall cabinets, so they must be joined by system and not by
    // being neighbours. Ids count entries from 32, not device numbers: Hall A is 32, the switch
    // 33, Hall C 34 although its device is 4. Cabinets B and D never answered and keep 0xFFFF.
    std::vector<BROWSE_ENTRY> entries{Cabinet("Hall", 'A', 1), Entry("Switch", 30, 2, "127.0.0.7"),
                                      Cabinet("Hall", 'C', 4), sensing};
    std::vector<TUPSData> list;
    AddBrowseItems(entries, list);
    ASSERT_EQ(list.size(), 3u);
    const TUPSData& hall = list[0];
    EXPECT_EQ(hall.Type, KRXREMOTE);
    EXPECT_EQ(hall.UPSImage, ICON_CBX_SYSTEM);
    EXPECT_EQ(hall.RemoteCBXId.RemoteCBXIdA, 32);
    EXPECT_EQ(hall.RemoteCBXId.RemoteCBXIdB, 0xFFFF);
    EXPECT_EQ(hall.RemoteCBXId.RemoteCBXIdC, 34);
    EXPECT_EQ(hall.RemoteCBXId.RemoteCBXIdD, 0xFFFF);
    EXPECT_EQ(list[1].Type, STSREMOTE);
    EXPECT_EQ(list[1].UPSId, 33);
    EXPECT_EQ(list[1].IpAddress, "127.0.0.7");
    EXPECT_EQ(list[2].UPSDetail, UiText(202) + " - 3 - " + UiText(131) + " - " + UiText(623));

    // The next browse removes them all, but an item named "0".
    list.push_back(DirectItem("127.0.0.9", "01"));
    list[1].UPSName = "0";
    TUPSData local;
    list.insert(list.begin(), local);
    RemoveRemoteItems(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Type, UPSLOCAL);
    EXPECT_EQ(list[1].UPSName, "0");
}

TEST(BrowseTable, AnswersAreStoredUnderTheirSendersAddressUntilTheTableIsFull) {
    BrowseTiming = {0, {}, {}};
    // The table outlives a single test, so it has to be emptied before entries are counted.
    RunBrowse(); // no cycles: only clears the table
    BrowseTiming = BROWSE_TIMING{};
    // The address is in network byte order: on a little-endian machine the bytes in memory are 7F
    // 00 00 09.
    UDP_PEER sender{0x0900007F, 33000}; // 127.0.0.9
    // Type 17 is turned down as the old protocol. It raises the rejected count to 1 and takes no
    // place, so the table starts with device 1 of the loop.
    StoreBrowseAnswer(Answer("UPS", 17, 1), sender);
    for (WORD device = 1; device <= 300; ++device)
        StoreBrowseAnswer(Answer("UPS", 14, device), sender);
    std::vector<BROWSE_ENTRY> entries = BrowseEntries();
    ASSERT_EQ(entries.size(), std::size_t(BROWSE_TABLE_SIZE));
    EXPECT_EQ(BrowseRejected(), 1);
    EXPECT_EQ(entries[0].Sender, "127.0.0.9");
    EXPECT_EQ(UDP_GetText(entries[0].Data.HostIP), "127.0.0.9");
    // Later answers do not push out earlier ones: the last place holds the device that filled the
    // table, and the rejected count above is still 1.
    EXPECT_EQ(entries.back().Data.Device, BROWSE_TABLE_SIZE);
}

} // namespace
} // namespace viewer_test
