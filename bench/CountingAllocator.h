#pragma once

#include <cstdint>

// Every benchmark program links a replaced global operator new that counts calls, so a benchmark
// can report allocations per iteration.
namespace counting_allocator {
uint64_t Allocations();
uint64_t Bytes();
}  // namespace counting_allocator
