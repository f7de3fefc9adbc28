/*
 * Drives the IGES export of a run by level. Levels 0 and 1 refresh the output folder and write one
 * standard-geometry file per flagged surface, and level 1 then converts that folder. Level 2
 * builds each surface's entity tree in memory and writes it straight away, and level 3 converts an
 * existing folder. Both IGES routes use the shared writer in the same order: startFile, then each
 * tree written and committed or rolled back whole, then finishFile. A surface or file that fails
 * does not stop the others, but it turns an otherwise successful status into kIgesSurfacesLeftOut.
 */
#include "export/iges/exporter.h"

#include <cstddef>
#include <cstdio>
#include <string>

#include "export/iges/bsfread.h"
#include "export/iges/bsfwrite.h"
#include "export/iges/entities.h"
#include "export/iges/exchlog.h"
#include "export/iges/writer.h"
#include "numerics/index.h"
#include "platform/files.h"
#include "runtime/trace.h"

static constexpr int kTraceExporter = 30101;

// The number of surfaces that the arrays hold (at most n).
static int surfacesHeld(int n, const std::vector<unsigned char>& flags,
                        const std::vector<SurfaceAttribute>& attributes,
                        const std::vector<TrimSurface>& surfaces) {
    // The bound is one less than the shortest array. For example, sizes 5, 4 and 6 with n = 10
    // give held 4, last 3 and result 3. Any empty array gives 0, so the loops visit no surface.
    std::size_t held = flags.size();
    if (attributes.size() < held) held = attributes.size();
    if (surfaces.size() < held) held = surfaces.size();
    const int last = held > 0 ? static_cast<int>(held) - 1 : 0;
    return n < last ? n : last;
}

// Prepares the output folder: deletes its *.bsf files (regular files only) when it exists,
// creates it otherwise. Returns 0, 103 or 104.
static int prepareFolder(const std::string& folder) {
    if (platformIsFolder(folder)) {
        int deleted = 0;
        for (const std::string& name : platformListFiles(folder, "*.bsf")) {
            const std::string path = platformJoinPath(folder, name);
            // The first file that cannot be deleted ends the routine, and any later .bsf files
            // stay in place.
            if (platformDeleteFile(path) != 0) {
                traceText("undeleted=", path.c_str());
                return kIgesFileNotDeleted;
            }
            deleted += 1;
        }
        traceInt("deletedbsf=", deleted);
        return 0;
    }
    if (platformCreateFolder(folder) != 0) {
        traceText("outfolder=", folder.c_str());
        return kIgesFolderNotCreated;
    }
    return 0;
}

// Writes one standard-geometry file per flagged surface. Returns whether every one was written.
static bool writeFolderFiles(const Genprm& prm, int n, const std::vector<unsigned char>& flags,
                             const std::vector<SurfaceAttribute>& attributes,
                             const std::vector<TrimSurface>& surfaces) {
    bool all = true;
    for (int i = 1; i <= n; i++) {
        // Unflagged surfaces are skipped. A failed write is traced and the loop continues, so one
        // bad surface does not stop the rest.
        if (flags[at(i)] == 0) continue;
        char name[64];
        // Six zero-padded digits make name order match surface order, so listFiles replays them in
        // order. For example, surface 42 gives ct2surf000042.bsf.
        std::snprintf(name, sizeof name, "ct2surf%06d.bsf", i);
        const std::string path = platformJoinPath(prm.outfolder, name);
        if (cagdWriteTbsfFile(path, i, surfaces[at(i)], attributes[at(i)].colour) != 0) {
            traceInt("unwritten=", i);
            all = false;
        }
    }
    return all;
}

int MainIgesExporter(int level, int logSwitch, int detail, const Genprm& prm, int n,
                     const std::vector<unsigned char>& flags,
                     const std::vector<SurfaceAttribute>& attributes,
                     const std::vector<TrimSurface>& surfaces) {
    TraceFrame frame(kTraceExporter, "MainIgesExporter");
    traceInt("igeslevel=", level);
    traceInt("igeslog=", logSwitch);
    // A log that cannot be opened is not an error; the export goes on with the log off.
    if (logSwitch != 0 && igesOpenExchangeLog(prm.outfolder) == 0) {
        char text[256];
        std::snprintf(text, sizeof text, "%s //%s開始\n", igesLogTimeStamp().c_str(),
                      "IgesExporter");
        igesLogText(text);
    }
    const int held = surfacesHeld(n, flags, attributes, surfaces);
    // Surfaces that the arrays do not hold count as left out. An n of 0 or below is complete.
    bool complete = held == n || n <= 0;
    int status = 0;
    if (level == 0 || level == 1) {
        status = prepareFolder(prm.outfolder);
        if (status == 0) {
            if (!writeFolderFiles(prm, held, flags, attributes, surfaces)) complete = false;
            // Level 0 stops after writing the folder; level 1 takes its status from converting the
            // folder.
            if (level == 1) status = MainOutputIgesFolder(prm);
        }
    } else if (level == 2) {
        status = MainOutputIgesFile2(detail, prm, held, flags, attributes, surfaces);
    } else if (level == 3) {
        status = MainOutputIgesFolder(prm);
    }
    // Left-out only replaces a success, so a more specific error code wins. Any level other than 0
    // to 3 writes nothing and returns 0 unless surfaces were left out.
    if (status == 0 && !complete) status = kIgesSurfacesLeftOut;
    // The closing line is written only on success, so a log without it marks an export that
    // failed.
    if (status == 0 && igesExchangeLogOpen()) {
        char text[256];
        std::snprintf(text, sizeof text, "%s // 終了\n", igesLogTimeStamp().c_str());
        igesLogText(text);
    }
    // Closed on every path, so the next export of the run appends to the same file.
    igesCloseExchangeLog();
    if (status != 0) traceError(kTraceExporter, status);
    return status;
}

// The per-surface trace lines of the in-memory route.
static void traceSurface(int detail, int i, const TrimSurface& t) {
    // Detail 1 traces only the surface number; detail 2 adds the loop and base-surface counts.
    if (detail != 1 && detail != 2) return;
    traceInt("isurf=", i);
    if (detail != 2) return;
    traceInt("\t\tnumouter=", t.nouter);
    traceInt("\t\tnumcv=", t.outer.n3d);
    traceInt("\t\tnuminner=", t.ninner);
    traceInt("\t\tmup=", t.bsf.mu);
    traceInt("\t\tmvp=", t.bsf.mv);
    traceInt("\t\tuseg=", t.bsf.nsgmu);
    traceInt("\t\tvseg=", t.bsf.nsgmv);
    traceInt("\t\tncpu=", t.bsf.ncpu);
    traceInt("\t\tncpv=", t.bsf.ncpv);
}

// Whether the in-memory route exports the surface at all.
static bool exportable(const TrimSurface& t) {
    // A surface failing this test is skipped silently and is not counted as left out.
    const Bsf& s = t.bsf;
    return t.nouter != 0 && t.outer.n3d != 0 && s.mu != 0 && s.mv != 0 && s.nsgmu != 0 &&
           s.nsgmv != 0 && s.ncpu != 0 && s.ncpv != 0;
}

// Starts the file: Create, Start and Global sections, each step traced when traced is set.
// Returns 0, 201 or 202 (the writer is released on failure).
static int startFile(const std::string& igesPath, const std::string& dateFile, bool traced) {
    OutputUtility& w = igesOutputUtility();
    if (traced) traceInt("start_Create=", 0);
    if (w.Create(igesPath, dateFile) != 0) {
        igesLogLine(-2, "スタート部・グローバル部でエラー");
        return kIgesFileNotOpened;
    }
    if (traced) traceInt("start_WriteStartSection=", 0);
    w.WriteStartSection();
    if (traced) traceInt("start_WriteGlobalSection=", 0);
    if (w.WriteGlobalSection(w.Global()) != 0) {
        igesLogLine(-2, "グローバル部の書き込みでエラー");
        // Create succeeded, so the writer is released before the failure is returned.
        w.Release();
        return kIgesGlobalFailed;
    }
    return 0;
}

// Writes a built tree and commits it whole, or drops all of it. Returns 0 or -1.
static int outputWhole(EntityList* list, DirEntry* de, const EntityHeader& header) {
    OutputUtility& w = igesOutputUtility();
    // Commit runs only after Output succeeds, and either failure rolls back, so the file never
    // keeps part of a tree.
    if (OutputControl::Output(list, de, header) != 0 || w.Commit() != 0) {
        w.Rollback();
        return -1;
    }
    return 0;
}

// Ends the file, the step traced when traced is set. Returns 0 or 204.
static int finishFile(bool traced) {
    if (traced) traceInt("start_Close=", 0);
    if (igesOutputUtility().Close() != 0) {
        igesLogLine(-2, "IGESファイルクローズでエラー");
        return kIgesFileNotClosed;
    }
    return 0;
}

int MainOutputIgesFile2(int detail, const Genprm& prm, int n,
                        const std::vector<unsigned char>& flags,
                        const std::vector<SurfaceAttribute>& attributes,
                        const std::vector<TrimSurface>& surfaces) {
    TraceFrame frame(kTraceExporter, "MainOutputIgesFile2");
    // The IGES file path is passed both as the destination and as the dateFile argument of Create.
    int status = startFile(prm.igesfile, prm.igesfile, true);
    if (status != 0) {
        traceError(kTraceExporter, status);
        return status;
    }
    const int held = surfacesHeld(n, flags, attributes, surfaces);
    traceInt("start_ExportGeoSlt=", n);
    // Surfaces beyond the arrays are counted as left out before the loop starts.
    bool leftOut = held < n;
    for (int i = 1; i <= held; i++) {
        if (flags[at(i)] == 0) continue;
        const TrimSurface& t = surfaces[at(i)];
        traceSurface(detail, i, t);
        if (!exportable(t)) continue;
        ExportUtility& x = igesExportUtility();
        x.surface = i;
        // Count 0 makes the 144 take count 1, so surface 7's trimmed surface is named P0000701 and
        // its base 128 P0000702.
        x.count = 0;
        x.tbsf = &t;
        EntityHeader header;
        // Export leaves layer and colour to the caller, so they come from the surface's
        // attributes.
        header.layer = attributes[at(i)].level;
        header.colour = attributes[at(i)].colour;
        EntityList list;
        DirEntry de;
        int r = ExportControl::Export(&list, &de, &header);
        if (r != 0) {
            // header.name holds the 144's name when Export got that far, which tells the reader
            // where conversion stopped.
            igesLogLine(-2, prm.igesfile + "ファイル:" + header.name.substr(0, 16) +
                                "以降の要素変換不可能");
        } else {
            r = outputWhole(&list, &de, header);
        }
        if (r != 0) {
            leftOut = true;
            traceError(kTraceExporter, kIgesSurfacesLeftOut);
            traceInt("isurf=", i);
        }
        // Freed on every path, including after a failed Export, which may leave the tree partly
        // built.
        MemControl::FreeTrmSrf(&list, &de);
    }
    status = finishFile(true);
    if (status == 0 && leftOut) status = kIgesSurfacesLeftOut;
    if (status != 0) traceError(kTraceExporter, status);
    return status;
}

// The names of the folder's files with the extension, in name order.
static std::vector<std::string> listFiles(const std::string& folder, const char* extension) {
    std::vector<std::string> names;
    FindBsfFile find;
    std::string name;
    // "S" starts the search and "C" continues it, and the first nonzero return ends the list.
    for (int r = find.Find("S", &name, folder, extension); r == 0;
         r = find.Find("C", &name, folder, extension))
        names.push_back(name);
    return names;
}

// Reads one standard-geometry file and writes its entities. Returns whether all of it was
// written.
static bool outputFile(const std::string& path) {
    InputUtility& in = igesInputUtility();
    if (in.Open(path) != 0) {
        igesLogLine(-2, path + ":" + "ファイルオープンでエラー：");
        return false;
    }
    bool whole = true;
    std::string version;
    int numbers = 0;
    in.ReadFileHeader(&version, &numbers);
    // A wrong version or a count of zero or below is logged and no entity is read, but the file is
    // still closed.
    if (version != "V02-001") {
        igesLogLine(-1, "ヘッダセクション：VRESION");
        whole = false;
    } else if (numbers <= 0) {
        igesLogLine(-1, "ヘッダセクション：NUMBERS");
        whole = false;
    }
    for (int k = 0; whole && k < numbers; k++) {
        EntityList list;
        DirEntry de;
        EntityHeader header;
        const int r = InputControl::Input(&list, &de, &header);
        if (r == 0) {
            if (outputWhole(&list, &de, header) != 0) whole = false;
        } else if (r == -2) {
            igesLogLine(-1, "ヘッダセクション：NUMBERSと実データ数が一致しません");
            whole = false;
        } else {
            igesLogLine(-2, "ファイル:" + header.name.substr(0, 16) + "以降の要素変換不可能");
            whole = false;
        }
        // An input failure ends the loop here; an output failure ends it through whole in the loop
        // condition.
        if (r != 0) break;
    }
    in.Close();
    return whole;
}

int MainOutputIgesFolder(const Genprm& prm) {
    const std::string& folder = prm.outfolder;
    const std::vector<std::string> bcv = listFiles(folder, "bcv");
    const std::vector<std::string> bsf = listFiles(folder, "bsf");
    // .bsf files take precedence; .bcv files are converted only when the folder has no .bsf file.
    const std::vector<std::string>& names = bsf.empty() ? bcv : bsf;
    const std::string dateFile =
        names.empty() ? std::string() : platformJoinPath(folder, names.front());
    int status = startFile(prm.igesfile, dateFile, false);
    if (status != 0) return status;
    bool whole = true;
    for (const std::string& name : names) {
        // One file that fails does not stop the others; it only marks the result as incomplete.
        if (!outputFile(platformJoinPath(folder, name))) whole = false;
    }
    status = finishFile(false);
    if (status == 0 && !whole) status = kIgesSurfacesLeftOut;
    return status;
}
