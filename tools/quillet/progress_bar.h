// A progress bar on stderr for long renders, only when stderr is a terminal.
#pragma once

#include <cstdint>

namespace quillet_cli {

class ProgressBar {
 public:
  // Shown when stderr is a terminal and the work is at least minimumSeconds of audio.
  ProgressBar(int64_t totalFrames, double sampleRate, bool allowed, double minimumSeconds = 10.0);
  ~ProgressBar();
  void update(int64_t doneFrames);
  void finish();

 private:
  int64_t total_;
  double sampleRate_;
  bool shown_;
  int lastPercent_ = -1;
};

}  // namespace quillet_cli
