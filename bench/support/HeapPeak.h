#pragma once

#include <cstddef>

namespace qmbench {

// The most heap in use since the last reset, above what was in use then:
// what operator new handed out (the program's global operator new and
// delete are replaced to count it) plus SQLite's own allocations. Beside it
// the process's peak resident size (VmHWM), which also holds the allocator's
// overhead and what C code allocates: the figure memory targets hold against.
class HeapPeak {
public:
    // Starts a new measurement from the heap in use now; the process's peak
    // resident size starts again from what is resident now, once the heap
    // freed before was handed back to the system.
    void reset();
    // Bytes above the heap in use at the last reset.
    std::size_t bytesAboveStart() const;
    // The process's peak resident bytes since the last reset (all of the
    // process's, not only above the start); 0 when unknown.
    std::size_t residentPeakBytes() const;

private:
    std::size_t m_start = 0;
    std::size_t m_sqliteStart = 0;
};

} // namespace qmbench
