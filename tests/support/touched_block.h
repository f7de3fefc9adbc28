#pragma once
// A block of memory mapped straight from the system (not through the heap, whose freed memory
// may stay resident) with every page touched, so that all of it is resident while it lives: the
// memory tests raise the process's resident size and peak by a known amount with it.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

struct TouchedBlock {
    explicit TouchedBlock(size_t bytes) : size(bytes) {
        p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            p = nullptr;
            return;
        }
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        for (size_t at = 0; at < size; at += page) static_cast<volatile char*>(p)[at] = 1;
    }
    ~TouchedBlock() {
        if (p != nullptr) munmap(p, size);
    }
    TouchedBlock(const TouchedBlock&) = delete;
    TouchedBlock& operator=(const TouchedBlock&) = delete;
    size_t size;
    void* p = nullptr;
};
