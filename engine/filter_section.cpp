#include "engine/filter_section.h"

#include <cmath>

#include "engine/gain_axis.h"
#include "engine/portable_math.h"

namespace quillet {

void FilterSection::bind(const SectionTables& sectionTables, int32_t interval, double sampleRate) {
  controlInterval = interval > 1 ? interval : 1;
  tables = sectionTables;
  // A 20 ms time constant, evaluated once per control tick.
  smoothing = portableExp(-static_cast<double>(controlInterval) / (0.02 * sampleRate));
  positionFadeLength = static_cast<int32_t>(std::lround(0.02 * sampleRate));
  cellFadeLength = static_cast<int32_t>(std::lround(0.01 * sampleRate));
  reset();
}

void FilterSection::reset() {
  active.position = targetPosition;
  value = target;
  active.clearState();
  active.load(tables, cellFor(value), value);
  fading = false;
  fadeCounter = 0;
  controlCounter = 0;
  fadeLength = positionFadeLength;
  moving = true;
  for (auto& channel : history) {
    for (double& x : channel) x = 0.0;
  }
  historyWrite = 0;
}

int32_t FilterSection::cellFor(double gainValue) const {
  const int32_t gridPoints = tables.gridPoints;
  if (gridPoints < 2) return 0;
  const int32_t cell = static_cast<int32_t>(gridCoordinate(tables, gainValue));
  return cell < gridPoints - 2 ? cell : gridPoints - 2;
}

bool FilterSection::flaggedBetween(int32_t position, int32_t a, int32_t b) const {
  if (tables.boundaries == nullptr || a == b) return false;
  const int32_t low = a < b ? a : b;
  const int32_t high = a < b ? b : a;
  const uint8_t* flags = tables.boundaries + position * (tables.gridPoints - 1);
  for (int32_t k = low + 1; k <= high; ++k) {
    if (flags[k] != 0) return true;
  }
  return false;
}

void FilterSection::followValue() {
  int32_t c = cellFor(value);
  if (flaggedBetween(active.position, c, active.cell)) c = active.cell;
  active.load(tables, c, value);
  c = cellFor(value);
  if (flaggedBetween(previous.position, c, previous.cell)) c = previous.cell;
  previous.load(tables, c, value);
}

void FilterSection::startFade(int32_t length) {
  fadeCounter = 0;
  fadeLength = length > 1 ? length : 1;
  fading = true;
}

void FilterSection::update(int32_t& primeBudget) {
  const double v = std::fma(smoothing, value - target, target);
  moving = (v != value);
  value = v;

  bool mayStart = false;
  if (fading) {
    if (active.position != targetPosition) {
      // The position change waits for the running fade to end.
      moving = true;
      followValue();
      return;
    }
  } else {
    mayStart = primeBudget > 0;
    if (active.position != targetPosition) {
      if (!mayStart) {
        moving = true;
        active.load(tables, cellFor(value), value);
        return;
      }
      previous = active;
      active.position = targetPosition;
      active.clearState();
      active.load(tables, cellFor(value), value);
      --primeBudget;
      prime();
      startFade(positionFadeLength);
      moving = true;
      followValue();
      return;
    }
  }

  const int32_t cell = cellFor(value);
  if (flaggedBetween(active.position, cell, active.cell)) {
    if (mayStart) {
      previous = active;
      active.clearState();
      active.load(tables, cell, value);
      --primeBudget;
      prime();
      startFade(cellFadeLength);
      followValue();
      return;
    }
    // The crossing waits; the coefficients stay at the edge of the old cell.
    moving = true;
    active.load(tables, active.cell, value);
    if (fading) previous.load(tables, previous.cell, value);
    return;
  }
  if (!fading) {
    active.load(tables, cell, value);
    return;
  }
  followValue();
}

void FilterSection::prime() {
  for (int32_t n = primeLength; n >= 1; --n) {
    const int32_t i = (historyWrite - n) & (kHistoryLength - 1);
    for (int32_t c = 0; c < numChannels; ++c) active.process(history[c][i], c);
  }
}

void FilterSection::processFrame(double* frame, int32_t channels, int32_t& primeBudget) {
  numChannels = channels;
  if (controlCounter == 0) update(primeBudget);
  if (++controlCounter >= controlInterval) controlCounter = 0;

  if (channels < 1) {
    historyWrite = (historyWrite + 1) & (kHistoryLength - 1);
    if (fading && ++fadeCounter >= fadeLength) fading = false;
    return;
  }

  for (int32_t c = 0; c < channels; ++c) history[c][historyWrite] = frame[c];
  historyWrite = (historyWrite + 1) & (kHistoryLength - 1);

  if (!fading) {
    active.processFrame(frame, channels);
    return;
  }
  const double f = static_cast<double>(fadeCounter) / fadeLength;
  double fadingOut[kMaxChannels] = {frame[0], channels > 1 ? frame[1] : 0.0};
  double fadingIn[kMaxChannels] = {frame[0], channels > 1 ? frame[1] : 0.0};
  previous.processFrame(fadingOut, channels);
  active.processFrame(fadingIn, channels);
  for (int32_t c = 0; c < channels; ++c) {
    frame[c] = std::fma(1.0 - f, fadingOut[c], f * fadingIn[c]);
  }
  if (++fadeCounter >= fadeLength) fading = false;
}

}  // namespace quillet
