// Audio helper for the real-host interop runs (ardour_interop.sh):
//
//   interop_audio take SIGNAL LEAD TAKE_L TAKE_R PADDED
//     Writes LEAD frames of silence, then the stereo SIGNAL, then silence up
//     to the length of the recorded take, into the host's two mono take files
//     (in place, keeping their format) and into PADDED (stereo float WAV), the
//     same audio for quillet.
//   interop_audio compare HOST QUILLET FROM
//     Finds the alignment of the host's export against quillet's render
//     (offset within +-4096 frames) and prints the largest difference from
//     frame FROM on. Exit 0 when it is within 1e-6 and the signal is not silent.
//   interop_audio same A B
//     Exit 0 when A and B hold the same audio bit for bit: channels, rate,
//     length and every sample (headers may differ between writers).
//   interop_audio pairs RECORDING FROM TOLERANCE A:B...
//     In a recording of several clients' outputs in the same periods (jack_rec),
//     compares channel A with channel B from frame FROM on. Exit 0 when every
//     pair differs by no more than TOLERANCE and no channel is silent.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Audio {
  int channels = 0;
  int rate = 0;
  std::vector<float> samples;  // interleaved
  long frames() const { return channels > 0 ? static_cast<long>(samples.size()) / channels : 0; }
};

bool readAudio(const char* path, Audio& audio) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path, SFM_READ, &info);
  if (file == nullptr) {
    std::fprintf(stderr, "cannot read %s: %s\n", path, sf_strerror(nullptr));
    return false;
  }
  audio.channels = info.channels;
  audio.rate = info.samplerate;
  audio.samples.assign(static_cast<size_t>(info.frames) * info.channels, 0.0f);
  sf_readf_float(file, audio.samples.data(), info.frames);
  sf_close(file);
  return true;
}

bool overwriteTake(const char* path, const std::vector<float>& mono) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path, SFM_RDWR, &info);
  if (file == nullptr || info.channels != 1) {
    std::fprintf(stderr, "cannot rewrite %s: %s\n", path, sf_strerror(file));
    return false;
  }
  sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_FALSE);
  sf_seek(file, 0, SEEK_SET);
  const sf_count_t frames = std::min<sf_count_t>(info.frames, static_cast<sf_count_t>(mono.size()));
  const bool written = sf_writef_float(file, mono.data(), frames) == frames;
  sf_close(file);
  return written;
}

int take(char** argv) {
  Audio signal;
  if (!readAudio(argv[2], signal) || signal.channels != 2) return 1;
  const long lead = std::atol(argv[3]);
  SF_INFO info{};
  SNDFILE* probe = sf_open(argv[4], SFM_READ, &info);
  if (probe == nullptr) {
    std::fprintf(stderr, "cannot read the take %s\n", argv[4]);
    return 1;
  }
  sf_close(probe);
  const long frames = static_cast<long>(info.frames);
  if (lead + signal.frames() > frames) {
    std::fprintf(stderr, "the take (%ld frames) is shorter than lead and signal (%ld)\n", frames,
                 lead + signal.frames());
    return 1;
  }
  std::vector<float> left(static_cast<size_t>(frames), 0.0f), right(left);
  std::vector<float> padded(static_cast<size_t>(frames) * 2, 0.0f);
  for (long i = 0; i < signal.frames(); ++i) {
    left[static_cast<size_t>(lead + i)] = signal.samples[static_cast<size_t>(2 * i)];
    right[static_cast<size_t>(lead + i)] = signal.samples[static_cast<size_t>(2 * i + 1)];
    padded[static_cast<size_t>(2 * (lead + i))] = left[static_cast<size_t>(lead + i)];
    padded[static_cast<size_t>(2 * (lead + i) + 1)] = right[static_cast<size_t>(lead + i)];
  }
  if (!overwriteTake(argv[4], left) || !overwriteTake(argv[5], right)) return 1;
  SF_INFO out{};
  out.channels = 2;
  out.samplerate = info.samplerate;
  out.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(argv[6], SFM_WRITE, &out);
  if (file == nullptr) return 1;
  sf_writef_float(file, padded.data(), frames);
  sf_close(file);
  std::printf("take: %ld frames at %d Hz, signal from frame %ld\n", frames, info.samplerate, lead);
  return 0;
}

int compare(char** argv) {
  Audio host, reference;
  if (!readAudio(argv[2], host) || !readAudio(argv[3], reference)) return 1;
  if (host.channels != reference.channels || host.rate != reference.rate) {
    std::fprintf(stderr, "formats differ: %d/%d channels, %d/%d Hz\n", host.channels, reference.channels, host.rate,
                 reference.rate);
    return 1;
  }
  const long from = std::atol(argv[4]);
  const int c = host.channels;
  auto maxDifference = [&](long offset, long end) {
    double worst = 0.0;
    for (long i = from; i < end; ++i) {
      const long j = i - offset;  // host frame i holds reference frame j
      if (j < 0 || j >= reference.frames() || i >= host.frames()) continue;
      for (int ch = 0; ch < c; ++ch) {
        worst = std::max(worst, std::fabs(static_cast<double>(host.samples[static_cast<size_t>(i * c + ch)]) -
                                          reference.samples[static_cast<size_t>(j * c + ch)]));
      }
    }
    return worst;
  };
  // Coarse search over a short stretch where the signal has begun, then the
  // whole file from FROM at the best offset.
  long onset = from;
  while (onset < reference.frames() && std::fabs(reference.samples[static_cast<size_t>(onset * c)]) < 1e-3f) ++onset;
  long best = 0;
  double bestDifference = 1e30;
  for (long offset = -4096; offset <= 4096; ++offset) {
    double d = 0.0;
    for (long j = onset; j < std::min(reference.frames(), onset + 4800); ++j) {
      const long i = j + offset;
      if (i < 0 || i >= host.frames()) {
        d = 1e30;
        break;
      }
      for (int ch = 0; ch < c; ++ch) {
        d = std::max(d, std::fabs(static_cast<double>(host.samples[static_cast<size_t>(i * c + ch)]) -
                                  reference.samples[static_cast<size_t>(j * c + ch)]));
      }
    }
    if (d < bestDifference) {
      bestDifference = d;
      best = offset;
    }
  }
  const double difference = maxDifference(best, host.frames());
  double peak = 0.0;
  for (float x : reference.samples) peak = std::max(peak, static_cast<double>(std::fabs(x)));
  long compared = std::min(host.frames(), reference.frames() + best) - from;
  // Where the two differ at all, and how loud the signal is there.
  long differing = 0, first = -1, last = -1;
  double loudest = 0.0;
  for (long i = from; i < host.frames(); ++i) {
    const long j = i - best;
    if (j < 0 || j >= reference.frames()) continue;
    for (int ch = 0; ch < c; ++ch) {
      const float a = host.samples[static_cast<size_t>(i * c + ch)];
      const float b = reference.samples[static_cast<size_t>(j * c + ch)];
      if (a == b) continue;
      ++differing;
      if (first < 0) first = j;
      last = j;
      loudest = std::max(loudest, static_cast<double>(std::max(std::fabs(a), std::fabs(b))));
    }
  }
  std::printf("aligned at offset %ld frames; %ld frames compared from frame %ld; largest difference %.3g "
              "(signal peak %.3g)\n",
              best, compared, from, difference, peak);
  if (differing == 0) {
    std::printf("identical, bit for bit\n");
  } else {
    std::printf("%ld samples differ, between frames %ld and %ld, none louder than %.3g\n", differing, first, last,
                loudest);
  }
  return difference <= 1e-6 && peak > 0.01 && compared > reference.frames() / 2 ? 0 : 1;
}

int same(char** argv) {
  Audio a, b;
  if (!readAudio(argv[2], a) || !readAudio(argv[3], b)) return 1;
  if (a.channels != b.channels || a.rate != b.rate || a.frames() != b.frames()) {
    std::fprintf(stderr, "formats differ: %d/%d channels, %d/%d Hz, %ld/%ld frames\n", a.channels, b.channels,
                 a.rate, b.rate, a.frames(), b.frames());
    return 1;
  }
  long differing = 0, first = -1;
  double energy = 0.0;
  for (size_t i = 0; i < a.samples.size(); ++i) {
    energy += static_cast<double>(a.samples[i]) * a.samples[i];
    if (std::memcmp(&a.samples[i], &b.samples[i], sizeof(float)) == 0) continue;
    if (first < 0) first = static_cast<long>(i) / a.channels;
    ++differing;
  }
  if (differing > 0) {
    std::printf("%ld samples differ, the first in frame %ld\n", differing, first);
    return 1;
  }
  std::printf("%ld frames identical, bit for bit\n", a.frames());
  return energy > 0.0 ? 0 : 1;
}

int pairs(int argc, char** argv) {
  Audio recording;
  if (!readAudio(argv[2], recording)) return 1;
  const long from = std::atol(argv[3]);
  const double tolerance = std::atof(argv[4]);
  const int c = recording.channels;
  bool pass = recording.frames() > from;
  for (int a = 5; a < argc; ++a) {
    int first = -1, second = -1;
    if (std::sscanf(argv[a], "%d:%d", &first, &second) != 2 || first < 0 || second < 0 || first >= c || second >= c) {
      std::fprintf(stderr, "no channel pair %s in %d channels\n", argv[a], c);
      return 2;
    }
    double worst = 0.0, peak = 0.0;
    for (long i = from; i < recording.frames(); ++i) {
      const float x = recording.samples[static_cast<size_t>(i * c + first)];
      const float y = recording.samples[static_cast<size_t>(i * c + second)];
      worst = std::max(worst, std::fabs(static_cast<double>(x) - y));
      peak = std::max(peak, static_cast<double>(std::max(std::fabs(x), std::fabs(y))));
    }
    std::printf("channels %d and %d: largest difference %.3g (peak %.3g) over %ld frames\n", first, second, worst,
                peak, recording.frames() - from);
    pass = pass && worst <= tolerance && peak > 0.01;
  }
  return pass ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::string(argv[1]) == "take") return take(argv);
  if (argc == 5 && std::string(argv[1]) == "compare") return compare(argv);
  if (argc == 4 && std::string(argv[1]) == "same") return same(argv);
  if (argc >= 6 && std::string(argv[1]) == "pairs") return pairs(argc, argv);
  std::fprintf(stderr,
               "usage: interop_audio take SIGNAL LEAD TAKE_L TAKE_R PADDED | compare HOST QUILLET FROM | same A B\n"
               "       | pairs RECORDING FROM TOLERANCE A:B...\n");
  return 2;
}
