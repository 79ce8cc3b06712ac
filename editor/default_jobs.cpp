/*
 * Tells for an event list how long it is, where its records lie in the configuration, how an event
 * behaves and which text names it. IsRepeatingEvent and EventNameSlot split the numbers at
 * DeviceEvents: below it lie the events of the device kind, from it on the common ones.
 * SetDefaultJob builds the factory record from both answers.
 */
#include "editor/default_jobs.h"

#include "common/language_texts.h"
#include "gui/text_rule.h"

namespace {

// Indexed by JOBKIND, as FirstNameSlot is, so both must keep the order of the enum.
constexpr JobList JobLists[] = {
    {22, MAX_JOBS},
    {24, MAX_JOBS_STS},
    {28, MAX_JOBS_DBX},
    {12, MAX_JOBS_CBX},
};
// The first name text of each list's device events; the common events share 384-391.
constexpr int FirstNameSlot[] = {79, 398, 483, 443};
constexpr int COMMON_NAME_SLOT = 384;
constexpr WORD DEFAULT_INTERVAL = 60;

// A language text with the characters an ini value cannot hold left out.
QString StorableMessage(int slot) {
    QString text = QString::fromUtf8(Text(slot));
    text.remove(u'"');
    text.remove(u'\r');
    text.remove(u'\n');
    return text;
}

} // namespace

JobList JobListOf(JOBKIND kind) {
    return JobLists[kind];
}

INI_JOB* JobsOf(INI_STRUCTURE& ini, JOBKIND kind) {
    switch (kind) {
    case JOBKIND_STS:
        return ini.JobsSTS;
    case JOBKIND_DBX:
        return ini.JobsDBX;
    case JOBKIND_CBX:
        return ini.JobsCBX;
    default:
        return ini.Jobs;
    }
}

bool IsRepeatingEvent(JOBKIND kind, int event) {
    const int n = JobListOf(kind).DeviceEvents;
    // Even device events repeat and odd ones do not; common events have their own pattern, so UPS
    // event 23, common event 1, repeats although it is odd.
    if (event < n) return event % 2 == 0;
    const int common = event - n;
    return common == 0 || common == 1 || common == 3 || common == 4 || common == 6;
}

bool IsShutdownEvent(JOBKIND kind, int event) {
    return kind == JOBKIND_UPS && event != 2 && event != 4 && event < MAX_JOBS &&
           IsRepeatingEvent(kind, event);
}

int EventNameSlot(JOBKIND kind, int event) {
    const int n = JobListOf(kind).DeviceEvents;
    // UPS event 25 is common event 3 and takes text 387; STS event 2 takes text 400.
    return event < n ? FirstNameSlot[kind] + event : COMMON_NAME_SLOT + event - n;
}

void SetDefaultJob(INI_JOB& job, int event, JOBKIND kind) {
    job.Log = 1;
    job.LogDelay = 0;
    job.Execute = 0;
    job.ExecuteDelay = 0;
    job.ExecuteInterval = 0;
    job.File[0] = 0;
    job.LocalMessage = 1;
    job.LocalMessageDelay = 0;
    job.LocalMessageInterval = IsRepeatingEvent(kind, event) ? DEFAULT_INTERVAL : 0;
    job.NetMessage = job.NetMessageDelay = job.NetMessageInterval = 0;
    job.Shutdown = job.ShutdownDelay = 0;
    job.Email = job.EmailDelay = 0;
    job.SMS = job.SMSDelay = 0;
    job.Call = job.CallDelay = 0;
    job.Fax = job.FaxDelay = 0;
    job.Voice = job.VoiceDelay = 0;
    // The message of UPS event 2 is a text of its own; its name is text 81.
    const int slot = kind == JOBKIND_UPS && event == 2 ? 341 : EventNameSlot(kind, event);
    StoreTextField(job.Message, sizeof job.Message, StorableMessage(slot));
}
