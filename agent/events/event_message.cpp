/*
 * Produces the text of an event message. BuildEventMessage takes the job's message or the default
 * text through EventText, has Expand replace the $ macros, puts the name in front when asked and
 * lets Cut limit the length. The macros read one MACRO_SOURCE filled in beforehand, so the
 * countdown figures within a message agree with each other. EventJob picks the configured job by
 * group or device family, and gives null where there is none.
 */
#include "agent/events/event_message.h"

#include "agent/control_cycle.h"
#include "agent/events/event_tables.h"
#include "common/block/shared_memory.h"
#include "common/language_texts.h"
#include "common/text_format.h"

#include <algorithm>
#include <string_view>

std::atomic<std::uint32_t> SensorAlarmMask{0};

namespace {

constexpr WORD BATCAP_NONE = 255; // and above: no charge reading

// What the macros of one message read.
struct MACRO_SOURCE {
    const std::string& Name;
    const SM_DEV* Device; // null for a group event
    std::int16_t Countdown;
};

using MACRO_VALUE = std::string (*)(const MACRO_SOURCE&);

// A figure of the countdown's seconds, or "?" while no countdown runs.
std::string CountdownText(const MACRO_SOURCE& source, unsigned (*figure)(unsigned seconds)) {
    if (source.Countdown < 0) return "?";
    return std::to_string(figure(static_cast<unsigned>(source.Countdown)));
}

std::string ShutTime(const MACRO_SOURCE& s) {
    return CountdownText(s, [](unsigned t) { return t; });
}
std::string ShutHours(const MACRO_SOURCE& s) {
    return CountdownText(s, [](unsigned t) { return t / 3600; });
}
std::string ShutMinutes(const MACRO_SOURCE& s) {
    return CountdownText(s, [](unsigned t) { return t % 3600 / 60; });
}
std::string ShutSeconds(const MACRO_SOURCE& s) {
    return CountdownText(s, [](unsigned t) { return t % 60; });
}

std::string ShutTimeClock(const MACRO_SOURCE& source) {
    if (source.Countdown < 0) return "?";
    unsigned seconds = static_cast<unsigned>(source.Countdown);
    // 3725 s gives 01:02:05, the same split that $STH, $STM and $STS give singly without leading
    // zeros.
    return FormatText("%02u:%02u:%02u", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

std::string RemainingTime(const MACRO_SOURCE& source) {
    if (!source.Device || source.Device->UPSShutStatus.Battime == VALUE_NOT_AVAILABLE) return "?";
    // A Battime of 12 gives 720.
    return std::to_string(unsigned(source.Device->UPSShutStatus.Battime) * 60);
}

std::string RemainingCapacity(const MACRO_SOURCE& source) {
    if (!source.Device || source.Device->UPSShutStatus.Batcap >= BATCAP_NONE) return "?";
    return std::to_string(source.Device->UPSShutStatus.Batcap);
}

std::string SensorNames(const MACRO_SOURCE&) {
    // One copy for the whole loop, as the mask can change meanwhile. Bit s stands for
    // INI.Sensor[s]: a mask of 5 names sensors 0 and 2.
    std::uint32_t mask = SensorAlarmMask;
    std::string names;
    for (int s = 0; s < MAX_SENSOR; ++s)
        if (mask & (std::uint32_t{1} << s))
            names.append(" ").append(Field(INI.Sensor[s].Name)).append(" ");
    return names;
}

struct MACRO {
    std::string_view Name;
    MACRO_VALUE Value;
};

// In the order tokens are compared: for a token that begins with two names the later wins.
const MACRO MACROS[] = {
    {"$NAME", [](const MACRO_SOURCE& s) { return s.Name; }},
    {"$SYSNAME", [](const MACRO_SOURCE&) { return Field(INI.System.Name); }},
    {"$SYSLOC", [](const MACRO_SOURCE&) { return Field(INI.System.Location); }},
    {"$SHUTTIME", ShutTime},
    {"$SHUTTIME1", ShutTimeClock},
    {"$STH", ShutHours},
    {"$STM", ShutMinutes},
    {"$STS", ShutSeconds},
    {"$REMTIME", RemainingTime},
    {"$REMCAP", RemainingCapacity},
    {"$SENSORNAME", SensorNames},
};

const MACRO* MacroOf(std::string_view token) {
    const MACRO* found = nullptr;
    // The loop goes on after a match: $SHUTTIME1 also begins with $SHUTTIME, and the longer name
    // wins only because it stands later in MACROS.
    for (const MACRO& macro : MACROS)
        if (token.starts_with(macro.Name)) found = &macro;
    return found;
}

std::string Expand(const std::string& text, const MACRO_SOURCE& source) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '$') {
            out += text[i++];
            continue;
        }
        // A token runs to the next space or underscore, or to the end of the text, and a macro
        // replaces it as a whole.
        std::size_t end = std::min(text.find_first_of(" _", i), text.size());
        std::string_view token(text.data() + i, end - i);
        const MACRO* macro = MacroOf(token);
        i = end;
        if (!macro) {
            out += token;
            continue;
        }
        // The value is not scanned again, so a $ in a device name stays as it is.
        out += macro->Value(source);
        // The underscore only ends the macro and is dropped, so with 7200 s $STH_h gives 2h; a
        // space stays.
        if (i < text.size() && text[i] == '_') ++i;
    }
    return out;
}

// At most EVENT_MESSAGE_SIZE - 1 bytes, never ending inside a UTF-8 sequence.
void Cut(std::string& text) {
    // While the first byte to be dropped is a continuation byte (10xxxxxx), the cut moves back, so
    // a two-byte character across the limit goes completely.
    std::size_t cut = EVENT_MESSAGE_SIZE - 1;
    if (text.size() <= cut) return;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
}

bool IsDevice(int device) {
    return device >= 0 && device < DEVICE_COUNT;
}

bool IsGroup(int group) {
    return group >= 0 && group < MAX_GROUP;
}

// Whether event is one of the device's (or, without a device, the group's) events.
bool IsOwnEvent(int event, int device, int group) {
    int count = IsDevice(device) ? EVENT_COUNT : IsGroup(group) ? MAX_GROUP_EVENT : 0;
    return event >= 0 && event < count;
}

// The message of the event before expansion: the job's, else the event's default text.
std::string EventText(int event, int device, int group, bool cbx) {
    const INI_JOB* job = EventJob(event, device, group, cbx);
    if (job && job->Message[0]) return Field(job->Message);
    if (!IsDevice(device)) return FormatText("Group event %02d", event);
    // The indexes are in range because BuildEventMessage has checked IsOwnEvent.
    WORD slot = (cbx ? CbxEvents : DeviceEvents)[device][event].TextSlot;
    return slot ? Text(slot) : "";
}

} // namespace

const INI_JOB* EventJob(int event, int device, int group, bool cbx) {
    if (!IsOwnEvent(event, device, group)) return nullptr;
    if (!IsDevice(device)) return &INI.Group[group].Event[event].Job;
    auto pick = [event](const INI_JOB* jobs, int count) {
        // Past the end of a job table there is no job, and EventText falls back to the default
        // text.
        return event < count ? &jobs[event] : nullptr;
    };
    if (cbx) return pick(INI.JobsCBX, MAX_JOBS_CBX);
    BYTE type = SMDevices[device] ? SMDevices[device]->DeviceType : BYTE(0);
    switch (EventFamily(type)) {
    case FAMILY_STS:
        return pick(INI.JobsSTS, MAX_JOBS_STS);
    case FAMILY_DBX:
        return pick(INI.JobsDBX, MAX_JOBS_DBX);
    default:
        return pick(INI.Jobs, MAX_JOBS);
    }
}

int BuildEventMessage(std::string& text, const std::string& name, int event, bool prefix,
                      int device, int group, bool cbx) {
    // The parameter text is input as well: for an event that is not the subject's own, the
    // caller's text is expanded instead.
    std::string message =
        IsOwnEvent(event, device, group) ? EventText(event, device, group, cbx) : text;
    MACRO_SOURCE source{name, IsDevice(device) ? SMDevices[device] : nullptr, BlockCountdown()};
    std::string expanded = Expand(message, source);
    text = prefix ? name + ": " + expanded : expanded;
    Cut(text);
    // The result tells whether there is a message, not whether text is empty: the name UPS1 with
    // an empty message leaves "UPS1: " and gives 0.
    return expanded.empty() ? 0 : 1;
}
