/*
 * Minimises a cost by moving a simplex of n + 1 points, replacing the worst one or shrinking all
 * towards the best. It stops when the evaluation budget is spent or the costs agree within 1e-12.
 * The simplex and values arrays run in parallel, so a moved point needs its cost stored with it.
 */
#include "tools/designer/nelder_mead.h"

#include <algorithm>
#include <numeric>

namespace quillet::design {

std::vector<double> nelderMead(const std::function<double(const std::vector<double>&)>& cost,
                               std::vector<double> start, const std::vector<double>& steps,
                               int maxEvaluations) {
  const size_t n = start.size();
  std::vector<std::vector<double>> simplex(n + 1, start);
  // Each extra point is offset along one axis; a zero step would leave that coordinate fixed for
  // the whole search.
  for (size_t i = 0; i < n; ++i) simplex[i + 1][i] += steps[i];
  std::vector<double> values(n + 1);
  int evaluations = 0;
  auto eval = [&](const std::vector<double>& p) {
    ++evaluations;
    return cost(p);
  };
  for (size_t i = 0; i <= n; ++i) values[i] = eval(simplex[i]);
  std::vector<size_t> order(n + 1);
  // The budget is checked between rounds only, and a shrinking round costs n + 2 evaluations, so
  // the total can exceed it.
  while (evaluations < maxEvaluations) {
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return values[a] < values[b]; });
    const size_t best = order[0], worst = order[n], second = order[n - 1];
    if (values[worst] - values[best] < 1e-12) break;
    std::vector<double> centroid(n, 0.0);
    for (size_t i = 0; i <= n; ++i) {
      if (i == worst) continue;
      for (size_t d = 0; d < n; ++d) centroid[d] += simplex[i][d] / n;
    }
    // With t = 1 this is the worst point itself. For a centroid of 2 and a worst point of 5, -1
    // gives -1, -2 gives -4 and 0.5 gives 3.5.
    auto along = [&](double t) {
      std::vector<double> p(n);
      for (size_t d = 0; d < n; ++d) p[d] = centroid[d] + t * (simplex[worst][d] - centroid[d]);
      return p;
    };
    const std::vector<double> reflected = along(-1);
    const double fr = eval(reflected);
    if (fr < values[best]) {
      const std::vector<double> expanded = along(-2);
      const double fe = eval(expanded);
      if (fe < fr) {
        simplex[worst] = expanded;
        values[worst] = fe;
      } else {
        simplex[worst] = reflected;
        values[worst] = fr;
      }
    } else if (fr < values[second]) {
      simplex[worst] = reflected;
      values[worst] = fr;
    } else {
      const std::vector<double> contracted = along(fr < values[worst] ? -0.5 : 0.5);
      const double fc = eval(contracted);
      if (fc < std::min(fr, values[worst])) {
        simplex[worst] = contracted;
        values[worst] = fc;
      } else {
        // The best point stays in place, so its stored cost remains valid.
        for (size_t i = 0; i <= n; ++i) {
          if (i == best) continue;
          for (size_t d = 0; d < n; ++d) simplex[i][d] = simplex[best][d] + 0.5 * (simplex[i][d] - simplex[best][d]);
          values[i] = eval(simplex[i]);
        }
      }
    }
  }
  // The last round may have changed the ranking, so the best point is looked up afresh.
  size_t best = 0;
  for (size_t i = 1; i <= n; ++i) {
    if (values[i] < values[best]) best = i;
  }
  return simplex[best];
}

}  // namespace quillet::design
