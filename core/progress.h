#pragma once
// Progress of long work (reading, writing, laying out): done and total units.
#include <cstdint>
#include <functional>

using ProgressFn = std::function<void(std::uint64_t done, std::uint64_t total)>;
