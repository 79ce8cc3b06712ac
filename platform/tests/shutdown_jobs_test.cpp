// systemd's job list read from a mock manager on a private bus.
#include "platform/shutdown_jobs.h"
#include "tests/rig/mock_systemd.h"

#include <filesystem>
#include <gtest/gtest.h>

TEST(ShutdownJobs, ReadsTheQueuedJobsAndReportsAManagerWithoutThem) {
    char pattern[] = "/tmp/kestrel-jobs-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    {
        // The bus comes up first without a manager, so the first call has to fail with an error
        // text. MockSystemd then joins the same bus and the same call succeeds.
        MockLogind bus(pattern);
        ASSERT_EQ(bus.Error(), "");
        std::vector<SYSTEMD_JOB> jobs;
        std::string error;
        EXPECT_NE(ListSystemdJobs(jobs, error), 0) << "no manager on the bus yet";
        EXPECT_NE(error, "");

        MockSystemd systemd(bus);
        ASSERT_EQ(systemd.Error(), "");
        ASSERT_TRUE(systemd.SetJobs({}));
        // An empty job list is a success, not an error.
        EXPECT_EQ(ListSystemdJobs(jobs, error), 0) << error;
        EXPECT_TRUE(jobs.empty());
        ASSERT_TRUE(systemd.SetJobs({{"warden.service", "stop"}, {"poweroff.target", "start"}}));
        ASSERT_EQ(ListSystemdJobs(jobs, error), 0) << error;
        // Stops the test here on a wrong count, before the entries are indexed.
        ASSERT_EQ(jobs.size(), 2u);
        EXPECT_EQ(jobs[0].Unit, "warden.service");
        EXPECT_EQ(jobs[0].Type, "stop");
        EXPECT_EQ(jobs[1].Unit, "poweroff.target");
        EXPECT_EQ(jobs[1].Type, "start");
        EXPECT_EQ(jobs[1].State, "waiting");
    }
    // The inner scope has ended the manager and the bus by now, so their folder can go.
    std::filesystem::remove_all(pattern);
}
