// Analogue models of the four gain bands and their digital coefficient sets.
// The models themselves are described at the top of band_models.cpp.
#pragma once

#include <memory>
#include <vector>

#include "tools/designer/filter_math.h"
#include "tools/designer/gain_law.h"

namespace quillet::design {

// Which network a set uses on its side of the flat setting. Boost and cut are
// reciprocal; only the mid bands store them differently (see band_models.cpp).
enum class Form { Cut, Boost };

// Form used by the sets at value v; at v = 0.5 the caller says which side.
inline Form formFor(double v, Form atCentre) {
  return v < 0.5 ? Form::Cut : v > 0.5 ? Form::Boost : atCentre;
}

enum class ModelKind { Out, Peak, HighShelf, LowShelf };

// The fitted analogue parameters of one table position.
struct PositionModel {
  ModelKind kind = ModelKind::Out;
  double hz = 0;          // peak centre, HF shelf pole, LF shelf upper corner
  double q = 0;           // pole Q of a peak, or of the LF shelf's upper corner
  double lowHz = 0;       // LF shelf: lower corner (where the boost region ends)
  double lowQ = 0;        // LF shelf: Q of the lower corner
  double boostScale = 1;  // factors on the knob law's boost and cut sides
  double cutScale = 1;
};

class BandDesigner {
 public:
  BandDesigner(Band band, double fs);

  Band band() const { return band_; }
  const PositionModel& model(int position) const { return models_[position]; }

  // The coefficient set of a position at gain value v, as stored in the table:
  // stage 1 carries the overall gain and the inversion, later stages b0 = 1.
  StageList tableSet(int position, double v, Form form) const;

  // The deviation from the base response that the set at v aims at, in dB,
  // and the range over which it is measured.
  double targetDeviationDb(int position, double v) const;
  static constexpr double kLawLoHz = 20;
  static constexpr double kLawHiHz = 20000;

 private:
  StageList bandStages(int position, double gain, Form form) const;
  double solveGain(int position, double targetDb, Form form) const;
  StageList finish(const StageList& band) const;
  void fitHighShelf(int position);
  void fitLowShelf(int position);
  // Where a held boost or cut and the end of the position's actual-gain row
  // measure the same thing but disagree, the knob law's side is scaled so that
  // the full setting lands halfway between the two (topHz: where it is read).
  void aimHalfway(int position, double topHz);

  Band band_;
  double fs_;
  StageList base_;
  std::vector<PositionModel> models_;
  // At 48000 Hz: the 44100 Hz designer, whose models and gains this rate uses.
  std::shared_ptr<const BandDesigner> reference_;
};

}  // namespace quillet::design
