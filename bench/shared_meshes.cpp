#include "bench/shared_meshes.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// The highest peak seen before the last reset (MB); the resident size at the stage start (MB);
// whether the reset worked.
double g_peakBeforeReset = 0.0;
double g_stageStart = 0.0;
bool g_stageValid = false;

// A "Vm...:" line of /proc/self/status in MB; -1 when it cannot be read.
double statusMB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0) return std::atof(line.c_str() + n) / 1024.0;
    return -1.0;
}

}  // namespace

std::filesystem::path benchMeshFolder() {
    std::error_code ec;
    const std::filesystem::path folder = QUILLON_BENCH_MESHES;
    return std::filesystem::is_directory(folder, ec) ? folder : std::filesystem::path{};
}

std::filesystem::path benchMeshPath(const std::string& name) {
    const std::filesystem::path folder = benchMeshFolder();
    if (folder.empty()) return {};
    std::error_code ec;
    const std::filesystem::path path = folder / name;
    return std::filesystem::exists(path, ec) ? path : std::filesystem::path{};
}

double benchPeakResidentMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return std::max(g_peakBeforeReset, static_cast<double>(u.ru_maxrss) / 1024.0);
}

void benchStageStart() {
    g_peakBeforeReset = benchPeakResidentMB();
    malloc_trim(0);
    std::ofstream out("/proc/self/clear_refs");
    if (out) out << "5";
    out.flush();
    g_stageValid = static_cast<bool>(out);
    g_stageStart = statusMB("VmRSS:");
}

double benchStageRiseMB() {
    const double peak = statusMB("VmHWM:");
    if (!g_stageValid || peak < 0.0 || g_stageStart < 0.0) return -1.0;
    return peak - g_stageStart;
}
