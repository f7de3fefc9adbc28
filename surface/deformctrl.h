#pragma once
// The per-surface deformation control of the deformation stage: the weights of the height fits,
// the tolerances a deformed surface must meet against its target points, the flatness rate and
// the fixed byte. One entry per surface, n + 1 entries (entry 0 unused); the stage driver
// allocates, zeroes and fills the array and frees it when its method branch ends.

#include <cstdint>

struct DeformCtrl {
    uint8_t fixed = 0;     // 1 keeps the surface out of further deformation by the methods that
                           // read it (the grid-point passes do not)
    double bndwgtu = 0.0;  // u fairing weight of the bound-surface height fits
    double bndwgtv = 0.0;  // v fairing weight of those fits
    double bndwgt0 = 0.0;  // weight of the free zero-height grid points of those fits
    double grdwgtu = 0.0;  // u fairing weight of the grid-point height fits
    double grdwgtv = 0.0;  // v fairing weight of those fits
    double grdwgt0 = 0.0;  // weight of the free zero-height grid points of those fits
    double meantol = 0.0;  // limit of the mean distance of a surface to its targets
    double maxtol = 0.0;   // limit of its largest distance
    double fixrate = 0.0;  // flatness rate in [0, 1] (0 when not computed)
};
