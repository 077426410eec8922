/*
 * Redraws one terminal line in place, at most once for each change of whole percent, until finish
 * completes it and hides the bar for good.
 */
#include "tools/quillet/progress_bar.h"

#include <unistd.h>

#include <cstdio>

namespace quillet_cli {

ProgressBar::ProgressBar(int64_t totalFrames, double sampleRate, bool allowed, double minimumSeconds)
    : total_(totalFrames),
      sampleRate_(sampleRate),
      shown_(allowed && totalFrames > 0 && isatty(STDERR_FILENO) == 1 &&
             static_cast<double>(totalFrames) >= minimumSeconds * sampleRate) {}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update(int64_t doneFrames) {
  if (!shown_) return;
  // shown_ requires a positive total, so this cannot divide by zero.
  const int percent = static_cast<int>(doneFrames * 100 / total_);
  if (percent == lastPercent_) return;
  lastPercent_ = percent;
  constexpr int kWidth = 40;
  char bar[kWidth + 1];
  // Rounds down: 99 percent fills 39 of 40 cells.
  const int filled = percent * kWidth / 100;
  for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kWidth] = '\0';
  std::fprintf(stderr, "\r[%s] %3d%%  %.1f of %.1f s", bar, percent, doneFrames / sampleRate_,
               total_ / sampleRate_);
  std::fflush(stderr);
}

void ProgressBar::finish() {
  if (!shown_) return;
  update(total_);
  std::fputc('\n', stderr);
  // Makes a second call, such as the destructor's, do nothing.
  shown_ = false;
}

}  // namespace quillet_cli
