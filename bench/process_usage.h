// What a process has used so far, from /proc: for the benchmarks.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace process_usage_detail {
inline std::string ReadProcFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace process_usage_detail

// CPU time of every thread of a process so far, in nanoseconds (the scheduler's own count,
// not clock ticks); -1 when it cannot be read.
inline long long CpuNanoseconds(pid_t pid) {
    long long total = 0;
    std::error_code ec;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::istringstream stat(process_usage_detail::ReadProcFile(task.path() / "schedstat"));
        long long onCpu = 0;
        if (stat >> onCpu) total += onCpu;
    }
    return ec ? -1 : total;
}

// The same in seconds.
inline double CpuSeconds(pid_t pid) { return double(CpuNanoseconds(pid)) / 1e9; }

// Peak resident memory (VmHWM) in kB; -1 when it cannot be read.
inline long PeakResidentKb(pid_t pid) {
    std::istringstream status(
        process_usage_detail::ReadProcFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}
