// A plain Nelder-Mead simplex minimiser: deterministic, no dependencies.
#pragma once

#include <functional>
#include <vector>

namespace quillet::design {

std::vector<double> nelderMead(const std::function<double(const std::vector<double>&)>& cost,
                               std::vector<double> start, const std::vector<double>& steps,
                               int maxEvaluations);

}  // namespace quillet::design
