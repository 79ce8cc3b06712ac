/*
 * Checks how a job entry is filled with the defaults for one event: its message text, its message
 * interval and its cleared actions. The first test runs SetDefaultJob over a table of events from
 * several lists, the second feeds it an awkward text through the language table. Both call Start
 * first, before a text slot is read.
 */
#include "editor_rig.h"

#include "common/language_texts.h"
#include "editor/default_jobs.h"

#include <cstring>

using namespace editor_test;

class DefaultJobsTest : public FormTest {};

TEST_F(DefaultJobsTest, EveryListGetsItsNamesAndIntervals) {
    Start();
    struct Case {
        JOBKIND Kind;
        int Event;
        int Slot;
        WORD Interval;
    };
    // Kind and event choose the slot together: event 24 reads slot 386 for JOBKIND_UPS but 384 for
    // JOBKIND_STS, and 391 serves both UPS event 29 and DBX event 35.
    const Case cases[] = {
        {JOBKIND_UPS, 0, 79, 60},   {JOBKIND_UPS, 1, 80, 0},    {JOBKIND_UPS, 2, 341, 60},
        {JOBKIND_UPS, 21, 100, 0},  {JOBKIND_UPS, 22, 384, 60}, {JOBKIND_UPS, 24, 386, 0},
        {JOBKIND_UPS, 26, 388, 60}, {JOBKIND_UPS, 29, 391, 0},  {JOBKIND_STS, 23, 421, 0},
        {JOBKIND_STS, 24, 384, 60}, {JOBKIND_DBX, 0, 483, 60},  {JOBKIND_DBX, 35, 391, 0},
        {JOBKIND_CBX, 10, 453, 60}, {JOBKIND_CBX, 11, 454, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Kind) + "/" + std::to_string(c.Event));
        INI_JOB job;
        // The 0x5A fill makes a field that SetDefaultJob leaves alone show up as nonzero, so the
        // zero checks below mean it was written.
        std::memset(&job, 0x5A, sizeof job);
        std::strcpy(job.File, "/bin/true");
        std::strcpy(job.FileParameter, "--kept");
        SetDefaultJob(job, c.Event, c.Kind);
        EXPECT_EQ(job.Log, 1);
        EXPECT_EQ(job.LocalMessage, 1);
        EXPECT_EQ(job.LocalMessageInterval, c.Interval);
        EXPECT_EQ(job.Shutdown, 0);
        EXPECT_EQ(job.Execute + job.NetMessage + job.Email + job.SMS + job.Call + job.Fax +
                      job.Voice + job.LogDelay + job.ShutdownDelay,
                  0);
        EXPECT_STREQ(job.Message, Text(c.Slot));
        EXPECT_EQ(job.Message[sizeof job.Message - 1], 0);
        // A program argument and the path's bytes after the first survive.
        EXPECT_STREQ(job.FileParameter, "--kept");
        EXPECT_EQ(job.File[0], 0);
        EXPECT_STREQ(job.File + 1, "bin/true");
    }
    EXPECT_EQ(JobListOf(JOBKIND_DBX).Length, 36);
    EXPECT_TRUE(IsShutdownEvent(JOBKIND_UPS, 23));
    EXPECT_FALSE(IsShutdownEvent(JOBKIND_UPS, 24));
    EXPECT_FALSE(IsShutdownEvent(JOBKIND_UPS, 4));
    EXPECT_FALSE(IsShutdownEvent(JOBKIND_DBX, 0));
}

TEST_F(DefaultJobsTest, ALanguageTextLosesWhatAnIniValueCannotHold) {
    Start();
    // The slot as a language file may bring it: quotes, a line break, and too long.
    char* slot = const_cast<char*>(Text(79));
    std::string text = "Link \"lost\"\r\n";
    while (text.size() < 130) text += "\xC3\xA9"; // é, two bytes each
    std::strcpy(slot, text.c_str());
    INI_JOB job{};
    SetDefaultJob(job, 0, JOBKIND_UPS);
    const std::string message = job.Message;
    EXPECT_EQ(message.substr(0, 9), "Link lost");
    EXPECT_EQ(message.find('"'), std::string::npos);
    EXPECT_EQ(message.find('\n'), std::string::npos);
    // Cut at a whole character within 119 bytes.
    EXPECT_LE(message.size(), 119u);
    // After the 9 bytes of "Link lost" come two-byte characters, so an odd rest would mean a split
    // one; a full 119 bytes leaves 110, or 55 characters.
    EXPECT_EQ((message.size() - 9) % 2, 0u);
}
