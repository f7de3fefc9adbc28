/*
 * Allocates and releases the four numbered tables of a BrepModel. topoAlcBrepModel sizes the face,
 * loop, line and node tables in that order and stops at the first one that fails. topoFreBrepModel
 * frees the flagged curves and surfaces and the per-entry lists, then resets the whole model. Both
 * work from the same table fields: entries sized by allocation and num set by the builder.
 */
#include "topology/brep.h"

#include <algorithm>
#include <cstddef>
#include <exception>

#include "runtime/trace.h"

static constexpr int kTraceAlcModel = 21010;

// Sizes one table for count entries, all zeroed. Returns false (the table left empty) when the
// count is below 1 or memory runs out.
template <typename T>
static bool allocTable(int count, BrepTable<T>* table) {
    *table = BrepTable<T>{};
    // The upper bound keeps limit = 16 * count at or below 2^30, within int range.
    if (count < 1 || count > (1 << 30) / 16) return false;
    // resize value-initialises, so every entry starts zeroed; an allocation failure leaves the
    // table empty.
    try {
        table->entries.resize(static_cast<std::size_t>(count));
    } catch (const std::exception&) {
        table->entries = std::vector<T>{};
        return false;
    }
    table->limit = 16 * count;
    table->size = count;
    table->num = 0;
    return true;
}

int topoAlcBrepModel(int nface, int nloop, int nline, int nnode, BrepModel* model) {
    TraceFrame frame(kTraceAlcModel, "topoAlcBrepModel");
    *model = BrepModel{};
    int status = 0;
    // Each table is tried only after the previous one succeeded, so the status names the first
    // failure.
    if (!allocTable(nface, &model->faces)) {
        status = 1;
    } else if (!allocTable(nloop, &model->loops)) {
        status = 2;
    } else if (!allocTable(nline, &model->lines)) {
        status = 3;
    } else if (!allocTable(nnode, &model->nodes)) {
        status = 4;
    }
    if (status != 0) {
        traceError(kTraceAlcModel, status);
        return status;
    }
    return 0;
}

// The last item number of a table that has an entry: num, bounded by the entries present.
template <typename T>
static int lastItem(const BrepTable<T>& table) {
    // Bounding by entries.size() - 1 keeps the loops in range when num exceeds the entries; on an
    // empty table the loop does not run.
    const int present = static_cast<int>(table.entries.size()) - 1;
    return std::min(table.num, present);
}

int topoFreBrepModel(BrepModel* model) {
    if (model == nullptr) return 0;
    for (int i = 1; i <= lastItem(model->lines); i++) {
        BrepLine& line = model->lines.entries[i];
        line.edge = std::vector<int>{};
        // Only flagged entries go through cagdFreBcv before the record is dropped.
        if (line.flag != 0 && line.bcv) {
            cagdFreBcv(line.bcv.get());
            line.bcv.reset();
        }
    }
    for (int i = 1; i <= lastItem(model->loops); i++) {
        BrepLoop& loop = model->loops.entries[i];
        loop.sense = std::vector<int8_t>{};
        loop.line = std::vector<int>{};
    }
    for (int i = 1; i <= lastItem(model->faces); i++) {
        BrepFace& face = model->faces.entries[i];
        face.loop = std::vector<int>{};
        if (face.flag != 0 && face.bsf) {
            cagdFreBsf(face.bsf.get());
            face.bsf.reset();
        }
    }
    *model = BrepModel{};
    return 0;
}
