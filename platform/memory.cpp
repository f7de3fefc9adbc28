#include "platform/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The value in kB of the line of /proc/self/status that starts with key ("VmRSS:"); -1 when the
// file or the line cannot be read.
static int64_t statusKB(const char* key) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    const size_t n = std::strlen(key);
    char line[256];
    int64_t kb = -1;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, key, n) != 0) continue;
        char* end = nullptr;
        const long long v = std::strtoll(line + n, &end, 10);
        if (end != line + n) kb = v;
        break;
    }
    std::fclose(f);
    return kb;
}

int64_t platformResidentKB() {
    return statusKB("VmRSS:");
}

int64_t platformPeakResidentKB() {
    return statusKB("VmHWM:");
}

int platformResetPeakResident() {
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (f == nullptr) return 1;
    const bool written = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && written ? 0 : 1;
}
