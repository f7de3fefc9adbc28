#pragma once
// The greedy pair-merge queue shared by the pair-merge loops (pairmerge, simplemerge): the open
// pairs of touching regions in order of relation value, and the regions' representatives and
// member lists as regions join. A loop takes the pairs one by one (mergeQueueTake), lists the
// polygons of the taken pair's two sides (mergeQueueUnion), checks that they touch
// (mergeQueueTouches), applies its own tests and, on a merge, joins the two sides
// (mergeQueueJoin) and logs it (mergeQueueLogMerge). After the loop the drivers rebuild the region
// flags from the map (mergeQueueEndFlags).
//
// Regions 1..n of a region map (one region per loop, 0 for none); flags one byte per region
// 0..n (1 = in use); pairs, open marks and relation values (degrees) npair entries. The routines
// write no trace frame of their own: they log into the frame of the loop that calls them.

#include <vector>

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "segment/regionpair.h"
#include "segment/regionprop.h"

// Queue entry of an open pair: the cosine of its relation value and its pair index.
struct OpenPair {
    double cosine;
    int index;
};

// The queue and the region tables of one loop call.
struct MergeQueue {
    std::vector<int> rep;                   // representative of every region (0: not in use)
    std::vector<double> area;               // area of every representative
    std::vector<std::vector<int>> members;  // per representative its regions, ascending
    std::vector<OpenPair> heap;             // the open pairs: larger cosine, then smaller index
    std::vector<int> merged;                // scratch of mergeQueueJoin
    double cosMax = 1.0;                    // cosine of the largest relation value taken
    int live = 0;                           // regions in use
};

// Sets up the queue: every region in use is its own representative with the area of rprop and
// itself as its member; every open pair enters the heap with the cosine of its relation value;
// maxangtol (degrees) is the largest relation value a pair may have to be taken; live counts the
// flagged regions 1..n. Throws std::bad_alloc when a table cannot be allocated.
void mergeQueueInit(int npair, const unsigned char* open, const double* relation, double maxangtol,
                    int n, const RegionProp* rprop, const unsigned char* flags, MergeQueue* q);

// Takes the next pair: the open pair of largest cosine (ties: smaller pair index) whose two
// regions, through their representatives, are apart and in use; a pair passed over on the way is
// dropped for good (representatives only ever join). The taken pair is closed (open 0); *cosine
// is its cosine, *J its larger side (the representative of larger area; on equal areas b's) and
// *S the other. Returns the pair index; -1 when no pair is left or the next open pair's relation
// value exceeds the limit (J, S untouched).
int mergeQueueTake(const RegionPair* pairs, unsigned char* open, const unsigned char* flags,
                   MergeQueue* q, double* cosine, int* J, int* S);

// Lists into *list (cleared first) the loops of J's member regions, then those of S's, each
// region's group of the PolygonSet in member order (a group outside the set adds nothing).
// Returns the number of J's loops, the first ones of the list.
int mergeQueueUnion(const PolygonSet& set, const MergeQueue& q, int J, int S,
                    std::vector<int>* list);

// Whether the first L loops of list (J's) touch the others (S's) (srfitMergeCheckPairing). Logs
// "numtouch=" with the touch count, and "not_touch_region=" J and S when they do not touch.
// False, without a log, when the check fails.
bool mergeQueueTouches(const MeshData& mesh, const std::vector<int>& list, int L, int J, int S);

// Area times squared angle of polygon p; 0 for an unmeasured polygon (a negative angle).
double mergeQueueWeighted(const PolygonProp& prop, int p, double angle);

// Joins S into J: J's and S's member regions lose their flag and S's take J as representative, J
// is flagged; every loop of list (the union, angle[i] its angle against J's surface, negative:
// unmeasured) gets J in map and its weighted error in weights; J takes S's area and live drops by
// one. Returns 0; 1 when a region in use still names S as its representative (the member lists
// are then left as they were). Throws std::bad_alloc when a table cannot be allocated.
int mergeQueueJoin(const PolygonProp& prop, int J, int S, const std::vector<int>& list,
                   const double* angle, unsigned char* flags, int* map, double* weights,
                   MergeQueue* q);

// Logs a merge: "snum=" the regions in use, "relation=" the taken pair's relation value in
// degrees (0 for a cosine of 1 or more) and "errorsum=" the sum of the weights of loops
// 1..nloop - 1.
void mergeQueueLogMerge(const MeshData& mesh, const MergeQueue& q, double cosine,
                        const double* weights);

// Rebuilds flags from map after a loop: region j in 1..n keeps its flag exactly when some loop
// 1..nloop - 1 carries it; entry 0 is cleared. Returns the regions in use. Throws
// std::bad_alloc when the count table cannot be allocated.
int mergeQueueEndFlags(const MeshData& mesh, int n, const int* map, unsigned char* flags);
