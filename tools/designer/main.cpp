// quillet-table-designer: computes the HF, HM, LM and LF coefficient tables and
// their boundary flags for the served rates from the analogue band models and
// writes them as C++ source of constant data.
//
//   quillet-table-designer OUTPUT_DIR     writes hf_tables.cpp ... lf_tables.cpp
//   quillet-table-designer --models       prints the fitted analogue parameters
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/served_rates.h"
#include "tools/designer/band_models.h"
#include "tools/designer/source_writer.h"
#include "tools/designer/table_builder.h"

using namespace quillet::design;

namespace {

void printModels() {
  const char* kinds[] = {"out", "peak", "high shelf", "low shelf"};
  for (int b = 0; b < kNumBands; ++b) {
    for (double fs : quillet::kServedRates) {
      const BandDesigner designer(static_cast<Band>(b), fs);
      const BandLayout& layout = bandLayout(designer.band());
      for (int p = 1; p < layout.positions; ++p) {
        const PositionModel& m = designer.model(p);
        std::printf("%s %5.0f pos %2d %-10s hz %9.3f q %6.4f lowHz %7.3f lowQ %6.4f scale %6.4f/%6.4f\n",
                    layout.name, fs, p, kinds[static_cast<int>(m.kind)], m.hz, m.q, m.lowHz, m.lowQ,
                    m.boostScale, m.cutScale);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR | --models\n", argv[0]);
    return 2;
  }
  if (std::strcmp(argv[1], "--models") == 0) {
    printModels();
    return 0;
  }
  const std::string dir = argv[1];
  for (int b = 0; b < kNumBands; ++b) {
    const Band band = static_cast<Band>(b);
    BandTable tables[quillet::kNumServedRates];
    for (int r = 0; r < quillet::kNumServedRates; ++r) {
      tables[r] = buildBandTable(BandDesigner(band, quillet::kServedRates[r]));
    }
    const std::string path = dir + "/" + bandLayout(band).lowerName + "_tables.cpp";
    if (!writeBandSource(path, band, tables)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
