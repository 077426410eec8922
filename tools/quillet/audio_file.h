// Audio files through libsndfile: reading any format it knows, writing WAV,
// AIFF or FLAC chosen by the file name's extension.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
  // no floats: Float32 is written there as 24-bit.
  bool open(const std::string& path, int channels, int sampleRate, SampleFormat format, std::string& error);
  bool write(const float* interleaved, int64_t frames, std::string& error);
  bool close(std::string& error);
  // The sample encoding open() chose: "16-bit", "24-bit" or "32-bit float".
  const char* encodingName() const { return encodingName_; }

 private:
  SNDFILE* file_ = nullptr;
  std::string path_;
  const char* encodingName_ = "";
};

// A whole file in memory (tests, demo signals); false with a message.
bool writeAudioFile(const std::string& path, const std::vector<float>& interleaved, int channels, int sampleRate,
                    SampleFormat format, std::string& error);

}  // namespace quillet_cli
