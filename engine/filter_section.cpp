/*
 * Runs one filter section whose gain glides towards a target and whose larger changes are
 * crossfaded. At a control tick, planTick() decides what should happen and runTick() carries it
 * out: either new coefficients for the running cascades, or a switch that moves `active` to
 * `previous`, primes a fresh `active` from the input history and fades between them. Audio then
 * passes through filterStretch(), through historyTap() and finishStretch() around an outside
 * kernel run, or through filterFrame(). These paths must step the ring, tick and fade counters
 * alike.
 */
#include "engine/filter_section.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "engine/gain_axis.h"
#include "numeric/instruction_set.h"
#include "numeric/portable_math.h"

namespace quillet {
namespace {

// One step of the gain glide; one body, three twins.
template <class Rounding>
QUILLET_ALWAYS_INLINE double glide(double smoothing, double value, double target) {
  // With smoothing 0.5, value 1 and target 0 the result is 0.5. Once value equals target the
  // product is zero and the value stays put.
  return Rounding::multiplyAdd(smoothing, value - target, target);
}
QUILLET_TWINS(Glide, glide);

// A crossfade over a stretch: frames (the incoming instance's output) become
// the mix with `outgoing` at the weights counter / length onwards.
template <class Rounding>
QUILLET_ALWAYS_INLINE void crossfade(Frame* frames,
                                     const Frame* outgoing, int32_t frameCount,
                                     int32_t counter, int32_t length) {
  for (int32_t t = 0; t < frameCount; ++t) {
    // For length 4 the incoming weights are 0, 0.25, 0.5 and 0.75; full weight comes with the
    // first frame after the fade, when only `active` runs.
    const double f = static_cast<double>(counter + t) / length;
    frames[t][0] = Rounding::multiplyAdd(1.0 - f, outgoing[t][0], f * frames[t][0]);
    frames[t][1] = Rounding::multiplyAdd(1.0 - f, outgoing[t][1], f * frames[t][1]);
  }
}
QUILLET_TWINS(Crossfade, crossfade);

}  // namespace

void FilterSection::bind(const SectionTables& sectionTables, int32_t interval, double sampleRate) {
  // At least 1, because advance() takes a remainder by it.
  controlInterval = interval > 1 ? interval : 1;
  tables = sectionTables;
  // A 20 ms time constant, evaluated once per control tick.
  smoothing = portableExp(-static_cast<double>(controlInterval) / (0.02 * sampleRate));
  // At 44100 Hz this gives 882 frames for a position change and 441 for a cell crossing.
  positionFadeLength = static_cast<int32_t>(std::lround(0.02 * sampleRate));
  cellFadeLength = static_cast<int32_t>(std::lround(0.01 * sampleRate));
  reset();
}

void FilterSection::reset() {
  // The cache is keyed by table pointer and value only, so it is dropped here in case the same
  // pointer was bound with another grid.
  cellCacheTable_ = nullptr;
  active.position = targetPosition;
  value = target;
  active.clearState();
  active.load(tables, cellFor(value), value);
  fading = false;
  fadeCounter = 0;
  // Zero means a tick is due before the next frame.
  controlCounter = 0;
  fadeLength = positionFadeLength;
  // Stays true until a tick finds the value at rest, so the engine does not count as settled
  // straight after a reset.
  moving = true;
  for (auto& frame : history) {
    for (double& x : frame) x = 0.0;
  }
  historyWrite = 0;
}

int32_t FilterSection::cellFor(double gainValue) const { return gridCell(tables, gainValue); }

// Entry k of a position's flags belongs to the boundary between cells k - 1 and k. Going from cell
// 2 to 5, or from 5 to 2, therefore looks at entries 3, 4 and 5.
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
  TickPlan plan;
  planFollow(value, plan);
  reloadAt(active, plan.activeCell);
  reloadAt(previous, plan.previousCell);
}

// Each cascade moves to the value's cell unless a flagged boundary lies in between; then it keeps
// its own cell, and the clamp in loadAt() holds it at that cell's edge. The two may differ, as
// each has its own position and cell.
void FilterSection::planFollow(double gainValue, TickPlan& plan) const {
  const int32_t cell = cachedCellFor(gainValue);
  plan.activeCell = flaggedBetween(active.position, cell, active.cell) ? active.cell : cell;
  plan.previousCell = flaggedBetween(previous.position, cell, previous.cell) ? previous.cell : cell;
}

// Keeps the last value's coordinate and cell, so that planning a tick and running it compute them
// once. It is const but writes the cache.
void FilterSection::rememberValue(double gainValue) const {
  const uint64_t bits = bitsOf(gainValue);
  // A null table never counts as a hit: the cleared cache also holds null and would otherwise
  // match with an outdated cell.
  if (tables.coefficients != nullptr && cellCacheTable_ == tables.coefficients &&
      cellCacheValueBits_ == bits) {
    return;
  }
  if (tables.gridPoints < 2) {
    cellCacheCoordinate_ = 0.0;
    cellCacheCell_ = 0;
  } else {
    cellCacheCoordinate_ = gridCoordinate(tables, gainValue);
    cellCacheCell_ = cellOfCoordinate(tables, cellCacheCoordinate_);
  }
  cellCacheTable_ = tables.coefficients;
  cellCacheValueBits_ = bits;
}

int32_t FilterSection::cachedCellFor(double gainValue) const {
  rememberValue(gainValue);
  return cellCacheCell_;
}

double FilterSection::cachedCoordinate(double gainValue) const {
  rememberValue(gainValue);
  return cellCacheCoordinate_;
}

// Reads `value`, so a tick must store its new value before calling this.
void FilterSection::reloadAt(BiquadCascade& cascade, int32_t cell) {
  cascade.reload(tables, cell, value, cachedCoordinate(value), instructions);
}

// `previous` must already hold the outgoing instance. The length is at least 1 because the weights
// divide by it.
void FilterSection::startFade(int32_t length) {
  fadeCounter = 0;
  fadeLength = length > 1 ? length : 1;
  fading = true;
}

double FilterSection::glidedValue() const {
  return instructions.run<Glide>(smoothing, value, target);
}

bool FilterSection::nextTickMovesValue() const { return bitsOf(glidedValue()) != bitsOf(value); }

// Changes nothing but the cache, so a tick can be examined before it is run. A switch needs both
// no running fade and budget left; otherwise it is put off with `moving` set, and a later tick
// plans it again.
TickPlan FilterSection::planTick(int32_t primeBudget) const {
  TickPlan plan;
  const double v = glidedValue();
  plan.value = v;
  plan.moving = (v != value);

  bool mayStart = false;
  if (fading) {
    if (active.position != targetPosition) {
      // The position change waits for the running fade to end.
      plan.moving = true;
      planFollow(v, plan);
      return plan;
    }
  } else {
    mayStart = primeBudget > 0;
    if (active.position != targetPosition) {
      plan.moving = true;
      if (!mayStart) {
        plan.activeCell = cachedCellFor(v);
      } else {
        plan.kind = TickPlan::kPositionSwitch;
      }
      return plan;
    }
  }

  const int32_t cell = cachedCellFor(v);
  if (flaggedBetween(active.position, cell, active.cell)) {
    if (mayStart) {
      plan.kind = TickPlan::kCellSwitch;
      plan.switchCell = cell;
      return plan;
    }
    // The crossing waits; the coefficients stay at the edge of the old cell.
    plan.moving = true;
    // Example: `active` in cell 3, the value at coordinate 4.2 and boundary 4 flagged. Cell 3 is
    // kept and gives its right end until a switch may start.
    plan.activeCell = active.cell;
    if (fading) plan.previousCell = previous.cell;
    return plan;
  }
  if (!fading) {
    plan.activeCell = cell;
    return plan;
  }
  planFollow(v, plan);
  return plan;
}

// Expects a plan made from the section's present state. The value is stored first because the
// reloads below read it.
void FilterSection::runTick(const TickPlan& plan, int32_t& primeBudget, int32_t channels) {
  value = plan.value;
  moving = plan.moving;
  switch (plan.kind) {
    case TickPlan::kLoad:
      // A negative cell leaves that cascade as it is.
      if (plan.activeCell >= 0) reloadAt(active, plan.activeCell);
      if (plan.previousCell >= 0) reloadAt(previous, plan.previousCell);
      return;
    case TickPlan::kPositionSwitch:
      // The copy takes the filter state along, so the outgoing sound continues without a break. It
      // must come before the position and state of `active` are overwritten.
      previous = active;
      active.position = targetPosition;
      active.clearState();
      active.loadAt(tables, cachedCellFor(value), value, cachedCoordinate(value),
                   instructions);
      --primeBudget;
      // Needs the new coefficients loaded and the state cleared, since it builds up the delay
      // registers from past input.
      prime(channels);
      startFade(positionFadeLength);
      // `active` is already up to date; this brings `previous` to the new value as far as its cell
      // allows.
      followValue();
      return;
    case TickPlan::kCellSwitch:
      previous = active;
      active.clearState();
      active.loadAt(tables, plan.switchCell, value, cachedCoordinate(value), instructions);
      --primeBudget;
      prime(channels);
      startFade(cellFadeLength);
      followValue();
      return;
  }
}

// Compares bits and load keys, not `moving`: a tick that is only waiting can be quiet too.
bool FilterSection::isQuiet(const TickPlan& plan) const {
  return plan.kind == TickPlan::kLoad && bitsOf(plan.value) == bitsOf(value) &&
         (plan.activeCell < 0 || active.holds(tables, plan.activeCell, value)) &&
         (plan.previousCell < 0 || previous.holds(tables, plan.previousCell, value));
}

int32_t FilterSection::framesUntilFadeEnds() const {
  // Without a fade the answer is larger than any stretch, so it never limits one.
  return fading ? fadeLength - fadeCounter : INT32_MAX;
}

// Steps the counters for a whole stretch as filterFrame() does frame by frame. With an interval of
// 32, a counter at 30 plus 2 frames returns to 0, so a tick is due. A stretch must not run past a
// fade's end, or the crossfade weights would exceed 1.
void FilterSection::advance(int32_t frames) {
  if (frames < 1) return;
  historyWrite = (historyWrite + frames) & (kHistoryLength - 1);
  controlCounter = (controlCounter + frames) % controlInterval;
  if (fading) {
    fadeCounter += frames;
    if (fadeCounter >= fadeLength) fading = false;
  }
}

void FilterSection::prime(int32_t channels) {
  if (channels < 1 || active.stageCount < 1) return;
  // May be negative; the mask wraps it, which needs a power-of-two ring length. In a ring of 8
  // with the write index at 2 and 5 frames to prime, -3 becomes 5 and the order is 5, 6, 7, 0, 1.
  const int32_t oldest = historyWrite - primeLength;
  if (channels == 1) {
    for (int32_t n = 0; n < primeLength; ++n) {
      active.process(history[(oldest + n) & (kHistoryLength - 1)][0], 0, instructions);
    }
    return;
  }
  // Both channels through the kernel, a piece of the ring at a time, on a copy:
  // the output is not wanted.
  constexpr int32_t kPiece = 256;
  Frame piece[kPiece];
  StageChain chain;
  chain.add(active, nullptr);
  for (int32_t done = 0; done < primeLength;) {
    const int32_t first = (oldest + done) & (kHistoryLength - 1);
    int32_t n = primeLength - done < kPiece ? primeLength - done : kPiece;
    // Stops at the ring's end so that the copy stays contiguous: 600 frames starting 100 before
    // the end go as 100, 256 and 244.
    if (n > kHistoryLength - first) n = kHistoryLength - first;
    // One copy (the C library's, in the widest registers the processor has).
    std::memcpy(piece, history[first], sizeof(double) * kMaxChannels * n);
    kernel.run(chain, piece, n);
    done += n;
  }
}

void FilterSection::writeHistory(const Frame* frames, int32_t frameCount) {
  // In at most two pieces, each one copy.
  const int32_t toEnd = kHistoryLength - historyWrite;
  // Does not move historyWrite; advance() does. In a ring of 8 at index 6, five frames split into
  // 2 and 3.
  const int32_t first = frameCount < toEnd ? frameCount : toEnd;
  std::memcpy(history[historyWrite], frames, sizeof(double) * kMaxChannels * first);
  std::memcpy(history[0], frames + first, sizeof(double) * kMaxChannels * (frameCount - first));
}

void FilterSection::filterStretch(Frame* frames, int32_t frameCount,
                                  Frame* fadeInput) {
  if (frameCount < 1) return;
  // Must come first: the kernel overwrites the frames in place, and the history holds the
  // section's input.
  writeHistory(frames, frameCount);
  StageChain chain;
  chain.add(active, nullptr);
  if (!fading) {
    kernel.run(chain, frames, frameCount);
  } else {
    // Both instances have to start from the same input, so the outgoing one works on a copy.
    std::memcpy(fadeInput, frames, sizeof(double) * kMaxChannels * frameCount);
    StageChain outgoing;
    outgoing.add(previous, nullptr);
    kernel.run(outgoing, fadeInput, frameCount);
    kernel.run(chain, frames, frameCount);
    instructions.run<Crossfade>(frames, fadeInput, frameCount, fadeCounter, fadeLength);
  }
  advance(frameCount);
}

// Gives the place in the ring itself when the frames fit before its end, which saves a copy.
// historyWrite must not move before finishStretch(), which compares pointers to tell whether the
// spare was used.
Frame* FilterSection::historyTap(int32_t frameCount, Frame* spare) {
  return historyWrite + frameCount <= kHistoryLength ? history + historyWrite : spare;
}

void FilterSection::finishStretch(Frame* tapped, int32_t frameCount) {
  if (frameCount < 1) return;
  if (tapped != history + historyWrite) writeHistory(tapped, frameCount);
  advance(frameCount);
}

void FilterSection::filterFrame(double* frame, int32_t channels) {
  if (++controlCounter >= controlInterval) controlCounter = 0;

  // Without channels only the counters go on, so ticks and fades keep their timing.
  if (channels < 1) {
    historyWrite = (historyWrite + 1) & (kHistoryLength - 1);
    if (fading && ++fadeCounter >= fadeLength) fading = false;
    return;
  }

  for (int32_t c = 0; c < channels; ++c) history[historyWrite][c] = frame[c];
  historyWrite = (historyWrite + 1) & (kHistoryLength - 1);

  if (!fading) {
    active.processFrame(frame, channels, instructions);
    return;
  }
  const double f = static_cast<double>(fadeCounter) / fadeLength;
  double fadingOut[kMaxChannels] = {frame[0], channels > 1 ? frame[1] : 0.0};
  double fadingIn[kMaxChannels] = {frame[0], channels > 1 ? frame[1] : 0.0};
  previous.processFrame(fadingOut, channels, instructions);
  active.processFrame(fadingIn, channels, instructions);
  for (int32_t c = 0; c < channels; ++c) {
    // Same operand order as crossfade(), so that both paths round to the same bits.
    frame[c] = instructions.multiplyAdd(1.0 - f, fadingOut[c], f * fadingIn[c]);
  }
  if (++fadeCounter >= fadeLength) fading = false;
}

}  // namespace quillet
