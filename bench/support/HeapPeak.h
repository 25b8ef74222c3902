#pragma once

#include <cstddef>

namespace qmbench {

// The most heap in use since the last reset, above what was in use then:
// what operator new handed out (the program's global operator new and
// delete are replaced to count it) plus SQLite's own allocations.
class HeapPeak {
public:
    // Starts a new measurement from the heap in use now.
    void reset();
    // Bytes above the heap in use at the last reset.
    std::size_t bytesAboveStart() const;

private:
    std::size_t m_start = 0;
    std::size_t m_sqliteStart = 0;
};

} // namespace qmbench
