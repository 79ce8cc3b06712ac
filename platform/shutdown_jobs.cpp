/*
 * Asks systemd's manager over the system bus for its queued jobs and copies the unit, type and
 * state of each into the caller's vector. A single Call object owns the connection, the reply and
 * the error while the request runs, so its destructor releases them whichever step ends the work.
 * Each step runs only while the result so far is not negative, and a negative one leaves as a
 * positive errno with a text.
 */
#include "platform/shutdown_jobs.h"

#include <cstdint>
#include <cstring>
#include <systemd/sd-bus.h>

namespace {

struct Call {
    sd_bus* Bus = nullptr;
    sd_bus_message* Reply = nullptr;
    sd_bus_error Error = SD_BUS_ERROR_NULL;
    ~Call() {
        sd_bus_message_unref(Reply);
        sd_bus_error_free(&Error);
        sd_bus_flush_close_unref(Bus);
    }
    // sd-bus results are negative errnos, so a failure of -ENOENT is described by strerror(ENOENT)
    // when the bus sent no message of its own, and ENOENT is returned.
    int Failed(int r, std::string& errorText) const {
        errorText = Error.message ? Error.message : std::strerror(-r);
        if (Error.name) errorText = std::string(Error.name) + ": " + errorText;
        return -r;
    }
};

} // namespace

int ListSystemdJobs(std::vector<SYSTEMD_JOB>& jobs, std::string& errorText) {
    jobs.clear();
    Call call;
    int r = sd_bus_open_system(&call.Bus);
    if (r >= 0)
        r = sd_bus_call_method(call.Bus, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                               "org.freedesktop.systemd1.Manager", "ListJobs", &call.Error,
                               &call.Reply, "");
    if (r >= 0) r = sd_bus_message_enter_container(call.Reply, 'a', "(usssoo)");
    while (r >= 0) {
        std::uint32_t id = 0;
        const char *unit = nullptr, *type = nullptr, *state = nullptr;
        const char *jobPath = nullptr, *unitPath = nullptr;
        // Above 0 means that an entry was read, 0 that the array has ended. The strings point into
        // the reply, so they must be copied into jobs before Call releases it.
        r = sd_bus_message_read(call.Reply, "(usssoo)", &id, &unit, &type, &state, &jobPath,
                                &unitPath);
        if (r <= 0) break;
        jobs.push_back({unit, type, state});
    }
    return r < 0 ? call.Failed(r, errorText) : 0;
}
