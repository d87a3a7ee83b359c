/*
 * Replaces the program's global operator new and delete with versions built on malloc and free,
 * which update shared counters while a measurement is open. An AllocationPeak opens that window
 * when constructed and closes it when destroyed, and its getters read the same counters. Outside
 * the window memory is still served, but nothing is counted.
 */
#include "allocation_counter.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

// The benches run on one thread, so plain counters suffice.
namespace {
bool g_counting = false;
int64_t g_live = 0;
int64_t g_peak = 0;
int64_t g_count = 0;

void *counted_alloc(std::size_t size) {
    // operator new must return a non-null pointer even for size zero, while malloc(0) may return
    // null.
    void *p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    if (g_counting) {
        ++g_count;
        g_live += static_cast<int64_t>(malloc_usable_size(p));
        if (g_live > g_peak) {
            g_peak = g_live;
        }
    }
    return p;
}

void counted_free(void *p) {
    if (p == nullptr) {
        return;
    }
    if (g_counting) {
        // The block's size has to be read before free, after which the pointer is no longer valid.
        g_live -= static_cast<int64_t>(malloc_usable_size(p));
    }
    std::free(p);
}
} // namespace

void *operator new(std::size_t size) { return counted_alloc(size); }
void *operator new[](std::size_t size) { return counted_alloc(size); }
void operator delete(void *p) noexcept { counted_free(p); }
void operator delete[](void *p) noexcept { counted_free(p); }
void operator delete(void *p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void *p, std::size_t) noexcept { counted_free(p); }

namespace tessarkbench {

AllocationPeak::AllocationPeak() {
    g_live = 0;
    g_peak = 0;
    g_count = 0;
    g_counting = true;
}

AllocationPeak::~AllocationPeak() { g_counting = false; }

int64_t AllocationPeak::peak_bytes() const { return g_peak; }

int64_t AllocationPeak::allocations() const { return g_count; }

} // namespace tessarkbench
