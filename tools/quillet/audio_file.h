// Audio files through libsndfile: reading any format it knows, writing WAV,
// AIFF or FLAC chosen by the file name's extension.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/quillet/output_file.h"

typedef struct sf_private_tag SNDFILE;

namespace quillet_cli {

// How samples are stored in a written file.
enum class SampleFormat { Float32, Pcm16, Pcm24 };

class AudioReader {
 public:
  AudioReader() = default;
  ~AudioReader();
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;

  bool open(const std::string& path, std::string& error);
  int channels() const { return channels_; }
  int sampleRate() const { return sampleRate_; }
  int64_t frames() const { return frames_; }
  // Interleaved frames; returns how many were read (0 at the end).
  int64_t read(float* interleaved, int64_t frames);

 private:
  SNDFILE* file_ = nullptr;
  int channels_ = 0;
  int sampleRate_ = 0;
  int64_t frames_ = 0;
};

class AudioWriter {
 public:
  AudioWriter() = default;
  ~AudioWriter();
  AudioWriter(const AudioWriter&) = delete;
  AudioWriter& operator=(const AudioWriter&) = delete;

  // The container follows the extension: .wav, .aif/.aiff, .flac. FLAC holds
  // no floats: Float32 is written there as 24-bit. The file is written under
  // a temporary name (see OutputFile) until close().
  bool open(const std::string& path, int channels, int sampleRate, SampleFormat format, std::string& error);
  bool write(const float* interleaved, int64_t frames, std::string& error);
  // Finishes the file and gives it its name.
  bool close(std::string& error);
  // The sample encoding open() chose: "16-bit", "24-bit" or "32-bit float".
  const char* encodingName() const { return encodingName_; }
  // Samples beyond full scale, cut there in an integer file (none in a
  // float file, which keeps them), and the largest magnitude written.
  int64_t clippedSamples() const { return clipped_; }
  float peak() const { return peak_; }

 private:
  OutputFile output_;
  SNDFILE* file_ = nullptr;
  const char* encodingName_ = "";
  bool integer_ = false;
  int channels_ = 0;
  int64_t clipped_ = 0;
  float peak_ = 0.0f;
};

// A whole file in memory (tests, demo signals); false with a message.
bool writeAudioFile(const std::string& path, const std::vector<float>& interleaved, int channels, int sampleRate,
                    SampleFormat format, std::string& error);

}  // namespace quillet_cli
