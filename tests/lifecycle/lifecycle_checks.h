// What the LV2 and VST 3 lifecycle tests share: the signal every instance
// renders, and the checks that need nothing of a format but its library type
// and a way to render a fresh instance.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace lifecycle {

// `blocks` blocks of `frames` frames of a fixed two-tone signal from its first
// frame, each through process(inLeft, inRight, outLeft, outRight, frames)
// (float pointers, 32-bit signed count);
// the output frames interleaved.
template <class Process>
std::vector<float> renderTwoTone(int blocks, int32_t frames, Process process) {
  std::vector<float> result;
  std::vector<float> in[2], out[2];
  for (int b = 0; b < blocks; ++b) {
    for (int c = 0; c < 2; ++c) {
      in[c].resize(static_cast<size_t>(frames));
      out[c].resize(static_cast<size_t>(frames));
      for (int32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(b * frames + i);
        in[c][static_cast<size_t>(i)] =
            static_cast<float>(0.5 * std::sin(t * 0.033 * (c + 1)) + 0.25 * std::sin(t * 0.5));
      }
    }
    process(in[0].data(), in[1].data(), out[0].data(), out[1].data(), frames);
    for (int32_t i = 0; i < frames; ++i) {
      result.push_back(out[0][static_cast<size_t>(i)]);
      result.push_back(out[1][static_cast<size_t>(i)]);
    }
  }
  return result;
}

// The library loaded and unloaded again and again: every load renders, by
// fresh(library), the bits the first did.
template <class Library, class Fresh>
void expectEveryLoadRendersTheSame(Fresh fresh) {
  std::vector<float> first;
  for (int round = 0; round < 25; ++round) {
    Library library;
    ASSERT_TRUE(library.isLoaded()) << library.error();
    const std::vector<float> rendered = fresh(library);
    if (round == 0) first = rendered;
    EXPECT_TRUE(rendered == first) << "round " << round;
  }
}

// Fresh instances of `kinds` settings, fresh(library, k), on four threads at
// once, each thread taking the kinds in turn: each renders what it renders on
// one thread.
template <class Library, class Fresh>
void expectSameRendersOnSeveralThreads(const Library& library, int kinds, Fresh fresh) {
  std::vector<std::vector<float>> expected;
  for (int k = 0; k < kinds; ++k) expected.push_back(fresh(library, k));
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 6; ++round) {
        const int k = (t + round) % kinds;
        if (fresh(library, k) != expected[static_cast<size_t>(k)]) ++mismatches[static_cast<size_t>(t)];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[static_cast<size_t>(t)], 0) << "thread " << t;
}

}  // namespace lifecycle
