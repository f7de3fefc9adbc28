#pragma once
// The IGES exporter: writes the run's trimmed surfaces as an IGES 5.0 file at the run's IGES
// path, by one of two routes chosen by the IGES level:
//   0: the output folder is prepared (its *.bsf files deleted, or the folder created) and one
//      standard-geometry file "ct2surf%06d.bsf" per flagged surface written into it; no IGES;
//   1: as 0, then the IGES file from the folder's files (MainOutputIgesFolder);
//   2: the IGES file from the surfaces in memory (MainOutputIgesFile2);
//   3: the IGES file from the folder's current files;
//   other levels: nothing.
// The IGES file is written to a temporary file beside the IGES path and moved onto it only when
// complete, so an earlier file there survives a failed export. Every surface's entities are
// made in full before they are written: a surface that cannot be translated or written is left
// out whole (exchange-log lines and a trace error line), the following surfaces are still
// written, and the export returns 203.
// With the log switch on, the exchange log (export/iges/exchlog.h), "exchange.log" in the output
// folder (created when needed), gets the start line
// "[<date>] //IgesExporter開始", the problems, and "[<date>] // 終了" when the status is 0.

#include <vector>

#include "bspline/records.h"
#include "runtime/genprm.h"

// Statuses of the IGES export.
constexpr int kIgesFolderNotCreated = 103;  // the output folder cannot be created
constexpr int kIgesFileNotDeleted = 104;    // a *.bsf file in the output folder cannot be deleted
constexpr int kIgesFileNotOpened = 201;     // the IGES file or its P file cannot be opened
constexpr int kIgesGlobalFailed = 202;      // the Global section cannot be written
constexpr int kIgesSurfacesLeftOut = 203;   // the file is in place without surfaces (or .bsf
                                            // files) that could not be translated or read
constexpr int kIgesFileNotClosed = 204;     // the file could not be completed or moved onto the
                                            // IGES path (nothing moved)

// The per-surface attributes set by the colour step: a level (0) and an IGES colour number
// (1 black .. 8 white).
struct SurfaceAttribute {
    int level = 0;
    int colour = 0;
};

// The IGES export (trace number 30101; logs "igeslevel=" and "igeslog="). level: out.igeslevel;
// logSwitch: out.igeslog; detail: out.igesinfo (1 or 2: per-surface trace lines at level 2);
// prm: the output folder and the IGES path; n surfaces numbered 1..n with their flags (non-zero:
// export), attributes and trimmed surfaces (entry 0 unused; entries beyond the arrays count as
// left out). Returns 0, 103, 104, 201, 202, 203 or 204. At levels 0 and 1 a surface whose
// standard-geometry file cannot be written is left out (203).
int MainIgesExporter(int level, int logSwitch, int detail, const Genprm& prm, int n,
                     const std::vector<unsigned char>& flags,
                     const std::vector<SurfaceAttribute>& attributes,
                     const std::vector<TrimSurface>& surfaces);

// The in-memory route (trace number 30101): Start and Global sections, then every flagged
// surface whose outer-loop count, outer model-space curve count, degrees, segment counts and
// control-point counts are all non-zero (others are skipped without a message), then Close.
// Detail 1 traces "isurf="; detail 2 also "\t\tnumouter=", "\t\tnumcv=", "\t\tnuminner=",
// "\t\tmup=", "\t\tmvp=", "\t\tuseg=", "\t\tvseg=", "\t\tncpu=", "\t\tncpv=". Returns 0, 201,
// 202, 203 or 204.
int MainOutputIgesFile2(int detail, const Genprm& prm, int n,
                        const std::vector<unsigned char>& flags,
                        const std::vector<SurfaceAttribute>& attributes,
                        const std::vector<TrimSurface>& surfaces);

// The folder route: the IGES file from the output folder's *.bsf files (the *.bcv files when
// there is no *.bsf file), in name order; the model date of the Global section is the first
// file's. A file that cannot be opened or whose header is not "V02-001" with a positive
// NUMBERS is skipped; an entity that cannot be read ends its file. Returns 0, 201, 202, 203 or
// 204.
int MainOutputIgesFolder(const Genprm& prm);
