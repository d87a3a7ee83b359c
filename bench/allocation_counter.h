#pragma once

#include <cstdint>

namespace tessarkbench {

// Counts the bytes that operator new hands out while a measurement is open, so a bench
// can report the peak memory of one parse (its result included, the input excluded).
class AllocationPeak {
public:
    AllocationPeak();  // opens the measurement
    ~AllocationPeak(); // closes it
    // Highest number of bytes live at once since the measurement opened.
    int64_t peak_bytes() const;
    // Number of allocations since the measurement opened.
    int64_t allocations() const;

    AllocationPeak(const AllocationPeak &) = delete;
    AllocationPeak &operator=(const AllocationPeak &) = delete;
};

} // namespace tessarkbench
