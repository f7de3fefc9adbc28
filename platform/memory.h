#pragma once
// The resident memory of this process as the operating system counts it (Linux /proc): the
// current and the peak resident size, and a reset of the peak so that a part of the run can be
// measured on its own.

#include <cstdint>

// The resident size of this process now, in kB ("VmRSS:" of /proc/self/status). Returns -1 when
// it cannot be read.
int64_t platformResidentKB();

// The peak resident size of this process in kB since it started or since the last
// platformResetPeakResident ("VmHWM:" of /proc/self/status). Returns -1 when it cannot be read.
int64_t platformPeakResidentKB();

// Lowers the peak resident size to the resident size now, so that the next platformPeakResidentKB
// gives the peak from here on (writes "5" to /proc/self/clear_refs, Linux 4.0 on). Returns 0; 1
// when the peak cannot be reset.
int platformResetPeakResident();
