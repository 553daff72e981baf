#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// The value below which a share q of `values` lies (0 for none); reorders them.
inline double Quantile(std::vector<double>& values, double q) {
    if (values.empty()) {
        return 0;
    }
    const auto at = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at),
                     values.end());
    return values[at];
}
