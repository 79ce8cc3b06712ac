/*
 * Judges the parallel groups once per call: for a named group it collects the member devices,
 * applies the battery and system shutdown rules, then checks the group's events and runs their due
 * actions. The device rows in DeviceEvents are read here, not evaluated, so they must be up to
 * date first. Shutdown times from the rules and from waiting shutdown actions go through
 * FoldShutdownTime, and a rule whose time is up writes the request into CycleState. The times
 * since when whole groups have been on battery live on between calls.
 */
#include "agent/events/parallel_groups.h"

#include "agent/control_cycle.h"
#include "agent/events/event_recorder.h"
#include "agent/events/event_tables.h"
#include "agent/events/ups_events.h"
#include "agent/link/binary_decoders.h"
#include "common/block/shared_memory.h"
#include "common/config/device_type.h"
#include "common/config/ini_structure.h"
#include "common/debug_print.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int CRITERIA = 6;
constexpr std::int64_t SECONDS_PER_MINUTE = 60;
constexpr std::int64_t MAX_FOLDED_TIME = 0xFFFF;
constexpr WORD PRIORITY_ALL_BUT_ONE = 254;
constexpr WORD PRIORITY_ALL = 255;
constexpr WORD PRIORITY_AT_LEAST = 100; // 100-253: at least priority - 100 members
constexpr std::int64_t PHASES = 3;

// Since when all members of each group have been on battery; 0 while they are not.
DWORD AllOnBatterySince[MAX_GROUP] = {};
// Member slots already traced as naming no UPS device, a bit per slot.
BYTE TracedSlots[MAX_GROUP] = {};

// The members of a group as device indexes, in slot order.
struct MEMBERS {
    int Device[MAX_GROUP_UPS];
    int Count = 0;
};

// The device of a member slot; -1 for an empty slot. Numbers above 32 and STS or DBX devices
// name no UPS and count as empty.
int MemberDevice(int group, int slot) {
    const WORD member = INI.Group[group].UPS[slot];
    if (member == 0) return -1;
    const SM_DEV* dev = member <= SM_DEV_COUNT ? SMDevices[member - 1] : nullptr;
    const bool noUps = member > SM_DEV_COUNT || (dev && EventFamily(dev->DeviceType) != FAMILY_UPS);
    if (noUps) {
        if (!(TracedSlots[group] & 1u << slot))
            DebugPrintf("\n\rGroup %d: member %u is no UPS device and counts as an empty slot",
                        group, unsigned(member));
        TracedSlots[group] |= static_cast<BYTE>(1u << slot);
        return -1;
    }
    return dev ? member - 1 : -1;
}

// The devices found are packed to the front and have a block record, so callers use SMDevices
// without a null test. A device entered in two slots counts twice.
MEMBERS GroupMembers(int group) {
    MEMBERS members;
    for (int slot = 0; slot < MAX_GROUP_UPS; ++slot)
        if (int device = MemberDevice(group, slot); device >= 0)
            members.Device[members.Count++] = device;
    return members;
}

bool Configured(int device) {
    return SMDevices[device]->Name[0] != '\0';
}

// An unnamed device counts as not on battery whatever its status word says, so one such member is
// enough to keep SystemRule from starting its delay.
bool OnBattery(int device) {
    return Configured(device) && (SMDevices[device]->UPSShutStatus.StatusWord & ST_ON_BATTERY);
}

// A group rule's time until the shutdown: folded into the countdown, or at 0 the request.
void FoldOrRequest(int group, std::int64_t seconds, BYTE reason) {
    if (seconds > 0) {
        FoldShutdownTime(static_cast<std::int32_t>(std::min(seconds, MAX_FOLDED_TIME)));
        return;
    }
    // Zero and a negative time both mean now. When several groups ask in one pass, the last one's
    // index and reason remain.
    FoldShutdownTime(0);
    CycleState.ShutdownRequest = 1;
    CycleState.ShutdownGroupIndex = static_cast<WORD>(group);
    CycleState.ShutdownReasonCode = reason;
}

void BatteryRule(int group) {
    const WORD runtime = GroupRuntime(group);
    if (runtime == NO_GROUP_RUNTIME) return;
    // Both are minutes: a runtime of 12 with a limit of 10 leaves 120 s, while a runtime of 8
    // gives -120 and asks for the shutdown at once. The signed 64-bit type keeps the negative
    // result.
    const std::int64_t left = std::int64_t(runtime) - INI.Group[group].BatteryRuntimeShutdown;
    FoldOrRequest(group, left * SECONDS_PER_MINUTE, REASON_GROUP_BATTERY);
}

// A group without members is never all on battery: it would shut the system down after
// every start.
void SystemRule(int group, const MEMBERS& members, std::uint32_t now) {
    DWORD& since = AllOnBatterySince[group];
    const bool all =
        members.Count > 0 && std::all_of(members.Device, members.Device + members.Count, OnBattery);
    if (!all) {
        since = 0;
        return;
    }
    if (since == 0) since = now;
    const std::int64_t delay = INI.Group[group].SystemShutdownDelay * SECONDS_PER_MINUTE;
    // A 3-minute delay after 200 s on battery gives 180 - 200 = -20, which becomes the request.
    // One member off battery clears since, and the wait starts over.
    FoldOrRequest(group, delay - SecondsSince(since, now), REASON_GROUP_SYSTEM);
}

// Of three members, priority 255 needs all three, 254 two or more, 102 two or more and 2 exactly
// two; 0 holds while none is in the event. Values above 255 do not hold.
bool CountRule(WORD priority, int members, int inEvent) {
    if (priority == PRIORITY_ALL_BUT_ONE) return inEvent >= members - 1;
    if (priority == PRIORITY_ALL) return inEvent == members;
    if (priority >= PRIORITY_AT_LEAST && priority < PRIORITY_ALL_BUT_ONE)
        return inEvent >= priority - PRIORITY_AT_LEAST;
    return priority < PRIORITY_AT_LEAST && inEvent == priority;
}

// The members in device event type - 1. With LostCommRaiseAlarm a member whose link is lost
// counts too (once, when it is in the event as well).
bool MembersInEvent(const MEMBERS& members, WORD type, WORD priority, GROUP_EVENT_STATE& state) {
    const int event = type - 1;
    int inEvent = 0, lost = 0, either = 0;
    for (int i = 0; i < members.Count; ++i) {
        const EVENT_STATE* row = DeviceEvents[members.Device[i]];
        // A blocked event is left out: a back-to-normal event can be active from the start and
        // would count before anything had happened.
        const bool in = row[event].Active && !row[event].Blocked;
        const bool linkLost = type != 1 && row[EVENT_COMM_LOST].Active;
        inEvent += in;
        lost += linkLost;
        either += in || linkLost;
    }
    // With one member in the event and another only lost, 1 becomes 2. Lost links alone raise
    // nothing, as they are added only when some member is in the event.
    if (INI.System.LostCommRaiseAlarm && inEvent != 0) inEvent = either;
    state.MemberCount = static_cast<BYTE>(members.Count);
    state.InEventCount = static_cast<BYTE>(inEvent);
    state.CommLostCount = static_cast<BYTE>(lost);
    return CountRule(priority, members.Count, inEvent);
}

bool Criterion(int group, int event, int n, const MEMBERS& members, GROUP_EVENT_STATE& state) {
    const INI_EVENT& config = INI.Group[group].Event[event];
    const WORD type = config.Type[n];
    if (type >= 1 && type <= CRITERION_LAST_DEVICE_EVENT)
        return MembersInEvent(members, type, config.Priority[n], state);
    if (type == CRITERION_OVERLOADED) return RedundancyOverload(group, event, n) == 1;
    if (type == CRITERION_NOT_OVERLOADED) return RedundancyOverload(group, event, n) == 0;
    return false;
}

// Every criterion in use holds; the first that fails ends the evaluation. The events of a
// group without members never hold.
bool EventHolds(int group, int event, const MEMBERS& members, GROUP_EVENT_STATE& state) {
    if (members.Count == 0) return false;
    for (int n = 0; n < CRITERIA; ++n)
        if (INI.Group[group].Event[event].Type[n] != CRITERION_NONE &&
            !Criterion(group, event, n, members, state))
            return false;
    return true;
}

// Group events have no Blocked flag and get their start time here. With DisableJobs set, a waiting
// shutdown is not folded either.
void RunGroupActions(int event, GROUP_EVENT_STATE& state, std::uint32_t now) {
    if (ForgetTimingWhenInactive(state)) return;
    if (state.StartTime == 0 || state.StartTime > now) state.StartTime = now;
    if (INI.System.DisableJobs) return;
    const DWORD active = SecondsSince(state.StartTime, now);
    for (int j = 0; j < ACTION_COUNT; ++j) {
        ACTION_STATE& action = state.Actions[j];
        if (!action.Enabled) continue;
        if (active < action.Delay) {
            if (j == ACTION_SHUTDOWN) FoldShutdownTime(action.Delay - active);
            continue;
        }
        DWORD since = SecondsSince(action.LastRun, now);
        if (since < action.Interval || (action.Interval == 0 && action.LastRun != 0)) continue;
        if (EventHooks.ExecuteAction) EventHooks.ExecuteAction(event, j, false);
        action.LastRun = now;
    }
}

void EvaluateGroup(int group, std::uint32_t now) {
    const INI_GROUP& config = INI.Group[group];
    const MEMBERS members = GroupMembers(group);
    if (config.AllowedBatteryShutdown) BatteryRule(group);
    if (config.AllowedSystemShutdown) SystemRule(group, members, now);
    // This comes after both rules and before the events, so a time that the events below fold in
    // is not yet in the candidate written here.
    if (BlockCountdown() == COUNTDOWN_NONE)
        SetBlockCountdown(static_cast<std::int16_t>(CycleState.CountdownCandidate));
    for (int e = 0; e < MAX_GROUP_EVENT; ++e) {
        // The first criterion decides whether an event is in use: with Type[0] empty the later
        // ones are not looked at.
        if (config.Event[e].Type[0] == CRITERION_NONE) continue;
        CurrentGroupEvent = static_cast<WORD>(e);
        GROUP_EVENT_STATE& state = GroupEvents[group][e];
        state.Active = EventHolds(group, e, members, state);
        RunGroupActions(e, state, now);
    }
}

bool RatedForRedundancy(BYTE type) {
    return type == DEVTYPE_MORVA || type == DEVTYPE_KAVOR || type == DEVTYPE_MORVA_LONG;
}

// The per-phase nominal power of a member in VA; its kVA from the nominal code first when the
// binary family has not given it yet.
std::int64_t PhasePower(SM_DEV& dev) {
    // The value found is stored in the device record, where later calls find it. 20 kVA make 20 *
    // 1000 / 3 = 6666 VA per phase; multiplying first keeps the division from losing whole kVA.
    if ((dev.DeviceType == DEVTYPE_MORVA || dev.DeviceType == DEVTYPE_MORVA_LONG) &&
        dev.NompowerKVA == 0)
        dev.NompowerKVA = MorvaNominalPower(dev.NominalCode);
    return std::int64_t(dev.NompowerKVA) * 1000 / PHASES;
}

struct GROUP_LOAD {
    std::int64_t Sum = 0; // VA per phase of all members
    std::int64_t Max = 0; // the largest member's
    std::int64_t Load[PHASES] = {};
};

// Adds a member; false when its power cannot be weighed.
bool AddMemberLoad(int device, GROUP_LOAD& load) {
    SM_DEV& dev = *SMDevices[device];
    const bool trace = Debug.Level > 5;
    if (trace) DebugPrintf("\n\r  RO UPS:[%i] %.20s ", device, dev.Name);
    if (!RatedForRedundancy(dev.DeviceType)) {
        if (trace) DebugPrint("\n\r  RO incompatible UPS type! ");
        return false;
    }
    const std::int64_t power = PhasePower(dev);
    if (trace)
        DebugPrintf("\n\r  RO Nominal (for 1 phase): %lld [%d] - model:[%d]",
                    static_cast<long long>(power), int(dev.NompowerKVA), int(dev.DeviceType));
    if (power == 0) {
        if (trace) DebugPrint("\n\r  RO Bad data - Nominal is zero !");
        return false;
    }
    const WORD percent[PHASES] = {dev.Load1, dev.Load2, dev.Load3};
    std::int64_t va[PHASES];
    // The phases are summed separately: 50 % of 6666 VA is 3333, added to that phase's total.
    for (int p = 0; p < PHASES; ++p) load.Load[p] += va[p] = power * percent[p] / 100;
    load.Sum += power;
    load.Max = std::max(load.Max, power);
    if (trace)
        DebugPrintf("\n\r  RO Loads: %u,%u,%u [%%]   %lld,%lld,%lld [VA]    Sum: %lld,%lld,%lld ",
                    unsigned(percent[0]), unsigned(percent[1]), unsigned(percent[2]),
                    static_cast<long long>(va[0]), static_cast<long long>(va[1]),
                    static_cast<long long>(va[2]), static_cast<long long>(load.Load[0]),
                    static_cast<long long>(load.Load[1]), static_cast<long long>(load.Load[2]));
    return true;
}

} // namespace

WORD GroupRuntime(int group) {
    if (group < 0 || group >= MAX_GROUP) return NO_GROUP_RUNTIME;
    const MEMBERS members = GroupMembers(group);
    WORD runtimes[MAX_GROUP_UPS];
    int count = 0;
    for (int i = 0; i < members.Count; ++i) {
        const SM_DEV& dev = *SMDevices[members.Device[i]];
        if (!OnBattery(members.Device[i]) || dev.DeviceType == DEVTYPE_MORVA_LONG) continue;
        const WORD runtime = dev.UPSShutStatus.Battime;
        // Insertion into a sorted list: the larger values move up one place, from the back because
        // the ranges overlap. With at most one entry per member slot the array has room.
        WORD* at = std::upper_bound(runtimes, runtimes + count, runtime);
        std::copy_backward(at, runtimes + count, runtimes + count + 1);
        *at = runtime;
        ++count;
    }
    const int level = INI.Group[group].RedundancyLevel;
    // Runtimes 12, 5 and 8 are sorted to 5, 8, 12. With level 1 the group may do without one unit,
    // so the second shortest, 8, counts; with only one unit on battery there is no group runtime.
    return level < count ? runtimes[level] : NO_GROUP_RUNTIME;
}

// 0 also comes back when a named member cannot be weighed, so the criterion for no overload holds
// then as well; unnamed members are skipped.
int RedundancyOverload(int group, int event, int criterion) {
    const INI_EVENT& config = INI.Group[group].Event[event];
    const bool trace = Debug.Level > 5;
    if (trace)
        DebugPrintf("\n\rCalculate RedundancyOverload (Group:%d,Event:%d,Type:%d) : ", group, event,
                    int(config.Type[criterion]));
    const MEMBERS members = GroupMembers(group);
    GROUP_LOAD load;
    for (int i = 0; i < members.Count; ++i)
        if (Configured(members.Device[i]) && !AddMemberLoad(members.Device[i], load)) return 0;
    // Signed: with as many units lost as the group has, nothing is left to carry the load.
    const std::int64_t lost = config.Priority[criterion];
    // Three units of 6000 VA with one lost: (18000 - 6000) * 9 / 10 = 10800, nine tenths of what
    // remains. Three lost give 0 and four a negative limit, which even idle phases exceed.
    const std::int64_t limit = (load.Sum - lost * load.Max) * 9 / 10;
    const bool overloaded = std::any_of(std::begin(load.Load), std::end(load.Load),
                                        [limit](std::int64_t l) { return l > limit; });
    if (trace)
        DebugPrintf("\n\r  RO Status:%d  level:%lld  PoutsumNom:%lld  PoutmaxNom:%lld  load:%lld  ",
                    int(overloaded), static_cast<long long>(lost), static_cast<long long>(load.Sum),
                    static_cast<long long>(load.Max), static_cast<long long>(limit));
    return overloaded ? 1 : 0;
}

void EvaluateGroups(std::uint32_t now) {
    // No device is current while the groups run, so the recorder takes the name field from the
    // group.
    EventDevice = NO_INDEX;
    for (int g = 0; g < MAX_GROUP; ++g) {
        if (INI.Group[g].Name[0] == '\0') continue;
        CurrentGroup = static_cast<WORD>(g);
        EvaluateGroup(g, now);
    }
}

// The next pass that finds a whole group on battery then starts its delay from zero. Group events
// keep their own start times.
void ResetGroupBatteryTimes() {
    std::fill(std::begin(AllOnBatterySince), std::end(AllOnBatterySince), DWORD(0));
}

void InstallParallelGroups() {
    ControlHooks.EvaluateGroups = EvaluateGroups;
}
