/*
 * Counts every allocation through the replaced global new and delete, using the allocator's usable
 * block size, into an atomic in-use total and a running peak; HeapPeak combines these with
 * SQLite's high-water mark and the kernel's VmHWM.
 */
#include "HeapPeak.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <new>
#include <sqlite3.h>
#include <string>

namespace {

std::atomic<std::size_t> g_inUse{0};
std::atomic<std::size_t> g_peak{0};

void* allocate(std::size_t size)
{
    // Asking for one byte when size is 0 keeps malloc from returning null, which would be taken as
    // failure.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block) {
        throw std::bad_alloc();
    }
    // The usable size can exceed the request; counting it on both sides makes release subtract
    // exactly what allocate added.
    const auto inUse = g_inUse.fetch_add(malloc_usable_size(block)) + malloc_usable_size(block);
    auto peak = g_peak.load();
    // The loop only raises the peak; a failed exchange reloads peak and retries while inUse still
    // exceeds it.
    while (inUse > peak && !g_peak.compare_exchange_weak(peak, inUse)) {
    }
    return block;
}

void release(void* block) noexcept
{
    if (block) {
        g_inUse.fetch_sub(malloc_usable_size(block));
        std::free(block);
    }
}

} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void operator delete(void* block) noexcept
{
    release(block);
}
void operator delete[](void* block) noexcept
{
    release(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    release(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    release(block);
}

namespace qmbench {

void HeapPeak::reset()
{
    // Heap freed before (a set-up's) goes back to the system, so that the
    // resident peak is the measured work's.
    ::malloc_trim(0);
    m_start = g_inUse.load();
    // Starting the peak at the current level makes bytesAboveStart measure growth only;
    // sqlite3_memory_highwater(1) likewise restarts SQLite's mark.
    g_peak.store(m_start);
    m_sqliteStart = static_cast<std::size_t>(sqlite3_memory_used());
    sqlite3_memory_highwater(1);
    // "5" sets the peak resident size back to the resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::size_t HeapPeak::bytesAboveStart() const
{
    const auto sqlitePeak = static_cast<std::size_t>(sqlite3_memory_highwater(0));
    return g_peak.load() - m_start + (sqlitePeak - m_sqliteStart);
}

std::size_t HeapPeak::residentPeakBytes() const
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            // VmHWM is in kB; skipping the 6-character label leaves strtoull to skip the spaces
            // and read the number.
            return static_cast<std::size_t>(std::strtoull(line.c_str() + 6, nullptr, 10)) * 1024;
        }
    }
    return 0;
}

} // namespace qmbench
