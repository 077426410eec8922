#include "tools/designer/table_builder.h"

#include <cstring>

namespace quillet::design {

namespace {

void append(std::vector<double>& out, const StageList& set) {
  for (const Stage& st : set) {
    out.insert(out.end(), {st.b0, st.b1, st.b2, st.a1, st.a2});
  }
}

bool sameBits(const StageList& a, const StageList& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Stage)) == 0;
}

}  // namespace

BandTable buildBandTable(const BandDesigner& designer) {
  const BandLayout& layout = bandLayout(designer.band());
  const int g = layout.gridPoints;
  BandTable table;
  for (int p = 0; p < layout.positions; ++p) {
    // The set at each grid point, as the cell to its right begins and as the
    // cell to its left ends. They differ only where the design changes form.
    std::vector<StageList> beginsCell(g), endsCell(g);
    for (int k = 0; k < g; ++k) {
      const double v = gridValue(designer.band(), k);
      beginsCell[k] = designer.tableSet(p, v, formFor(v, Form::Boost));
      endsCell[k] = v == 0.5 ? designer.tableSet(p, v, Form::Cut) : beginsCell[k];
    }
    for (int k = 0; k + 1 < g; ++k) {
      append(table.coefficients, beginsCell[k]);
      append(table.coefficients, endsCell[k + 1]);
      table.boundaries.push_back(k > 0 && !sameBits(endsCell[k], beginsCell[k]) ? 1 : 0);
    }
  }
  return table;
}

}  // namespace quillet::design
