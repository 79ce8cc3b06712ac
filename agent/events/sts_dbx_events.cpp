/*
 * Tests the records of two device families for their events and feeds each result to the event
 * tables. One shared loop serves both: it takes the family's condition function, its number of
 * paired events and its sensor shift, and for each event updates the activity before it runs the
 * actions that are due. EventDevice must name the device before either entry point is called
 * through ControlHooks.
 */
#include "agent/events/sts_dbx_events.h"

#include "agent/control_cycle.h"
#include "agent/events/event_recorder.h"
#include "agent/events/event_tables.h"
#include "agent/events/ups_events.h"
#include "agent/link/decoder_state.h"
#include "common/block/shared_memory.h"

#include <algorithm>
#include <initializer_list>

namespace {

constexpr BYTE LINK_LOST_ABOVE = 200; // Status above this: no communication
constexpr int SENSOR_EVENTS = 8;
// The family's first sensor event less its sensor condition number (the UPS event number).
constexpr int STS_SENSOR_SHIFT = 2;
constexpr int DBX_SENSOR_SHIFT = 6;

// Record byte offset and the bits of it that count.
struct BITS {
    int Offset;
    BYTE Mask;
};

bool AnyBit(const SM_DEV& dev, std::initializer_list<BITS> bits) {
    const BYTE* raw = DevBytes(dev);
    return std::any_of(bits.begin(), bits.end(),
                       [raw](const BITS& b) { return raw[b.Offset] & b.Mask; });
}

bool DbxByteIs(const SM_DEV& dev, int offset, char value) {
    return DevBytes(dev)[offset] == static_cast<BYTE>(value);
}

// The events of one family: the paired conditions, then the sensor conditions.
struct FAMILY_RUN {
    int Paired;
    int SensorShift;
    bool (*Condition)(const SM_DEV&, int);
};

// Above the paired events the shift leads back to the shared sensor numbers: STS event 24 - 2 and
// DBX event 28 - 6 are both 22, high temperature. Without a hook the sensor events stay false.
bool Condition(const FAMILY_RUN& family, const SM_DEV& dev, int event) {
    if (event < family.Paired) return family.Condition(dev, event);
    return EventHooks.SensorCondition && EventHooks.SensorCondition(event - family.SensorShift);
}

void RunFamily(const FAMILY_RUN& family, std::uint32_t now) {
    const WORD device = EventDevice;
    if (device >= SM_DEV_COUNT || !SMDevices[device]) return;
    const SM_DEV& dev = *SMDevices[device];
    const int count = family.Paired + (SensorAttached(dev) ? SENSOR_EVENTS : 0);
    for (int e = 0; e < count; ++e) {
        // The condition is asked once per event and round, because a sensor input alarm is
        // reported only by the call that raises it; asking again would lose it.
        UpdateEventActivity(TABLE_DEVICE, device, e, Condition(family, dev, e), now);
        RunDueActions(TABLE_DEVICE, device, e, now);
    }
    // Has to follow the loop: the sensor conditions evaluated there note the alarm that the switch
    // reads.
    if (EventHooks.SensorCommandSwitch) EventHooks.SensorCommandSwitch();
}

} // namespace

// Both numbers of a pair get the same answer, so events 2 and 3 both test bytes 417, 421 and 422.
bool StsEventCondition(const SM_DEV& dev, int event) {
    switch (event / 2) {
    case 0:
        return dev.Status > LINK_LOST_ABOVE;
    case 1:
        return AnyBit(dev, {{417, 0x08}, {421, 0x0D}, {422, 0x0C}});
    case 2:
        return AnyBit(dev, {{417, 0x04}, {423, 0x0D}, {424, 0x0C}});
    case 3:
        return AnyBit(dev, {{422, 0x02}, {424, 0x02}});
    case 4:
        return AnyBit(dev, {{416, 0x08}});
    case 5:
        return AnyBit(dev, {{418, 0x03}, {420, 0x08}, {426, 0x08}});
    case 6:
        return AnyBit(dev, {{420, 0x04}});
    case 7:
        return AnyBit(dev, {{420, 0x02}});
    case 8:
        return AnyBit(dev, {{419, 0x04}});
    case 9:
        return AnyBit(dev, {{418, 0x04}});
    case 10:
        return AnyBit(dev, {{425, 0x0F}});
    case 11:
        return AnyBit(dev, {{416, 0x04}});
    default:
        return false;
    }
}

bool DbxEventCondition(const SM_DEV& dev, int event) {
    constexpr int FIRST_OUTPUT = 420, LAST_OUTPUT = 427;
    const int pair = event / 2;
    switch (pair) {
    case 0:
        return dev.Status > LINK_LOST_ABOVE;
    case 1:
        return AnyBit(dev, {{417, 0x02}});
    case 2:
        return AnyBit(dev, {{417, 0x0C}});
    case 3:
        return AnyBit(dev, {{416, 0x0C}});
    case 4:
        return AnyBit(dev, {{416, 0x03}});
    case 13:
        for (int offset = FIRST_OUTPUT; offset <= LAST_OUTPUT; ++offset)
            if (DbxByteIs(dev, offset, '6')) return true;
        return false;
    // Event 15 is pair 7 and reads byte 420 + 7 - 5 = 422. The range test comes first, so a pair
    // outside it reads no byte.
    default:
        // Pairs 5-12: one output byte each, 420-427.
        return pair >= 5 && pair <= 12 && DbxByteIs(dev, FIRST_OUTPUT + pair - 5, '5');
    }
}

void StsEvents(std::uint32_t now) {
    RunFamily({STS_EVENT_COUNT, STS_SENSOR_SHIFT, StsEventCondition}, now);
}

void DbxEvents(std::uint32_t now) {
    RunFamily({DBX_EVENT_COUNT, DBX_SENSOR_SHIFT, DbxEventCondition}, now);
}

void InstallStsDbxEvents() {
    ControlHooks.StsEvents = StsEvents;
    ControlHooks.DbxEvents = DbxEvents;
}
