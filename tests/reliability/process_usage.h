// What this process holds: its open file descriptors (sockets and files alike), the heap
// bytes in use, and its resident memory.
#pragma once

#include <cstddef>

namespace zelk::test {

struct ProcessUsage {
    std::size_t openDescriptors = 0;
    std::size_t heapInUse = 0; // bytes handed out by malloc and not freed
    std::size_t residentKiB = 0;
};

ProcessUsage processUsage();

// Whether the heap figure means anything: not under a sanitizer's own allocator.
bool heapFigureIsReal();

} // namespace zelk::test
