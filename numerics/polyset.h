#pragma once
// Polygon sets: items (as a rule the loops of a mesh, the exterior loop 0 included) grouped by a
// group number 0..ngroup, with one member list ordered by group. Group 0 is a group like any
// other. The members of a group come in the order the building heap sort leaves them: neither
// ascending nor the input order. ngroup and nitem stay with the caller.

#include <vector>

struct PolygonSet {
    std::vector<int> start;  // ngroup + 1 entries: position in list of each group's first member
                             // (0 for an empty group)
    std::vector<int> count;  // ngroup + 1 entries: number of members of each group
    std::vector<int> list;   // nitem entries: every item 0..nitem - 1, grouped by ascending group;
                             // group g is list[start[g]] .. list[start[g] + count[g] - 1]
};

// Sets up an empty set. Trace number 29373.
void srfitInitPolygonSet(PolygonSet* set);

// Groups the items 0..nitem - 1 by their group numbers group[nitem], each in 0..ngroup, and fills
// set (whatever it held is replaced). Returns 0; 1 when nitem or ngroup is negative; 2 when a
// group number lies outside 0..ngroup (set is then left empty). Trace number 27189.
int srfitGenPolygonSet(int nitem, int ngroup, const int* group, PolygonSet* set);

// Releases the arrays of set; harmless on an empty set. Trace number 29373.
void srfitFrePolygonSet(PolygonSet* set);
