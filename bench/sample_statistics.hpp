#pragma once
// The median and percentiles the benchmarks print of their samples.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace ondrel::bench {

// The sample at fraction `p` of the sorted samples (0.5 the median, 0.95 the 95th percentile); 0 for none.
inline double percentile(std::vector<double> samples, double p) {
    std::sort(samples.begin(), samples.end());
    if (samples.empty()) return 0;
    return samples[std::min(samples.size() - 1, static_cast<std::size_t>(p * static_cast<double>(samples.size())))];
}

inline double median(std::vector<double> samples) { return percentile(std::move(samples), 0.5); }

}  // namespace ondrel::bench
