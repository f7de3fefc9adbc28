/*
 * Sizes and releases the shell map record. Allocation clears numshell and the three arrays before
 * it checks the counts, so a rejected or failed call leaves them empty. Release resets every field
 * to 0.
 */
#include "brep/shell.h"

#include <cstddef>
#include <exception>

#include "runtime/trace.h"

static constexpr int kTraceShell = 26560;

int srfit3AlcShellData(int shellroom, int numsurf, ShellData* shell) {
    TraceFrame frame(kTraceShell, "srfit3AlcShellData");
    shell->numshell = 0;
    shell->pattern.clear();
    shell->bindclass.clear();
    shell->surfshell.clear();
    if (shellroom < 0 || numsurf < 0) {
        traceError(kTraceShell, 1);
        return 1;
    }
    try {
        // Each array gets one extra entry, because shells and surfaces are numbered from 1.
        shell->pattern.assign(static_cast<std::size_t>(shellroom) + 1, 0);
        shell->bindclass.assign(static_cast<std::size_t>(shellroom) + 1, 0);
        shell->surfshell.assign(static_cast<std::size_t>(numsurf) + 1, 0);
    } catch (const std::exception&) {
        shell->pattern.clear();
        shell->bindclass.clear();
        shell->surfshell.clear();
        traceError(kTraceShell, 2);
        return 2;
    }
    return 0;
}

int srfit3FreShellData(ShellData* shell) {
    TraceFrame frame(kTraceShell, "srfit3FreShellData");
    *shell = ShellData{};
    return 0;
}
