/*
 * Reads and writes audio files through libsndfile as interleaved floats. On the writing side the
 * path's extension picks the container and the requested format picks the encoding; samples then
 * go through libsndfile into the descriptor of an OutputFile. Calls run open(), write() as often
 * as needed, then close(), which is the step that commits the output. writeAudioFile() makes that
 * whole sequence for a signal already in memory.
 */
#include "tools/quillet/audio_file.h"

#include <sndfile.h>
#include <strings.h>

#include <cmath>

namespace quillet_cli {
namespace {

std::string extensionOf(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  // A dot before the last slash belongs to a folder: "takes.v2/mix" has no extension, while
  // "takes.v2/mix.wav" gives "wav".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return path.substr(dot + 1);
}

bool containerFor(const std::string& path, int& container, std::string& error) {
  const std::string extension = extensionOf(path);
  if (strcasecmp(extension.c_str(), "wav") == 0) {
    container = SF_FORMAT_WAV;
  } else if (strcasecmp(extension.c_str(), "aif") == 0 || strcasecmp(extension.c_str(), "aiff") == 0) {
    container = SF_FORMAT_AIFF;
  } else if (strcasecmp(extension.c_str(), "flac") == 0) {
    container = SF_FORMAT_FLAC;
  } else {
    error = path + ": the output's extension names its format: .wav, .aiff or .flac";
    return false;
  }
  return true;
}

}  // namespace

AudioReader::~AudioReader() {
  if (file_ != nullptr) sf_close(file_);
}

bool AudioReader::open(const std::string& path, std::string& error) {
  // Zeroed because libsndfile wants the format field to be 0 when it opens a file for reading.
  SF_INFO info{};
  file_ = sf_open(path.c_str(), SFM_READ, &info);
  if (file_ == nullptr) {
    // There is no handle after a failed open, so the null argument asks libsndfile for the error
    // of that last open.
    error = "cannot read " + path + ": " + sf_strerror(nullptr);
    return false;
  }
  channels_ = info.channels;
  sampleRate_ = info.samplerate;
  frames_ = info.frames;
  return true;
}

// Counts frames, not samples: the buffer must hold frames * channels() floats.
int64_t AudioReader::read(float* interleaved, int64_t frames) {
  return sf_readf_float(file_, interleaved, frames);
}

// A handle still set here means close() was not reached. It is released without commit(), and
// before output_ is destroyed, since members go after this body.
AudioWriter::~AudioWriter() {
  if (file_ != nullptr) sf_close(file_);
}

bool AudioWriter::open(const std::string& path, int channels, int sampleRate, SampleFormat format,
                       std::string& error) {
  int container = 0;
  if (!containerFor(path, container, error)) return false;
  // Float32 keeps this value except in FLAC, where the second branch turns it into 24-bit; Pcm16
  // stays 16-bit in all three containers.
  int encoding = SF_FORMAT_FLOAT;
  if (format == SampleFormat::Pcm16) {
    encoding = SF_FORMAT_PCM_16;
  } else if (format == SampleFormat::Pcm24 || container == SF_FORMAT_FLAC) {
    encoding = SF_FORMAT_PCM_24;
  }
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = sampleRate;
  info.format = container | encoding;
  // Checked before create(), so a refused combination leaves no output behind.
  if (!sf_format_check(&info)) {
    error = path + ": libsndfile cannot write this format";
    return false;
  }
  if (!output_.create(path, error)) return false;
  // SF_FALSE leaves the descriptor open when libsndfile closes its handle; it stays with output_,
  // which still has to commit or discard.
  file_ = sf_open_fd(output_.descriptor(), SFM_WRITE, &info, SF_FALSE);
  if (file_ == nullptr) {
    error = "cannot write " + path + ": " + sf_strerror(nullptr);
    output_.discard();
    return false;
  }
  integer_ = encoding != SF_FORMAT_FLOAT;
  channels_ = channels;
  encodingName_ = encoding == SF_FORMAT_PCM_16 ? "16-bit" : encoding == SF_FORMAT_PCM_24 ? "24-bit" : "32-bit float";
  // A float file without the peak chunk, which carries the time of writing:
  // the same render then gives the same file, byte for byte.
  sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  // Integer files saturate instead of wrapping round on overs.
  sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return true;
}

bool AudioWriter::write(const float* interleaved, int64_t frames, std::string& error) {
  const int64_t samples = frames * channels_;
  for (int64_t i = 0; i < samples; ++i) {
    const float magnitude = std::fabs(interleaved[i]);
    if (magnitude > peak_) peak_ = magnitude;
    // Exactly 1.0 is not counted. A sample of -1.5 raises the peak to 1.5 and, in an integer file,
    // adds one to the count.
    if (integer_ && magnitude > 1.0f) ++clipped_;
  }
  if (sf_writef_float(file_, interleaved, frames) != frames) {
    error = "cannot write " + output_.path() + ": " + sf_strerror(file_);
    return false;
  }
  return true;
}

bool AudioWriter::close(std::string& error) {
  if (file_ == nullptr) return true;
  const int result = sf_close(file_);
  // Cleared before the result is looked at, so that neither the destructor nor a second close()
  // closes the handle again.
  file_ = nullptr;
  if (result != 0) {
    error = "cannot finish " + output_.path() + ": " + sf_error_number(result);
    output_.discard();
    return false;
  }
  // Commits after sf_close(), which still writes to the descriptor to complete the header.
  return output_.commit(error);
}

bool writeAudioFile(const std::string& path, const std::vector<float>& interleaved, int channels, int sampleRate,
                    SampleFormat format, std::string& error) {
  AudioWriter writer;
  if (!writer.open(path, channels, sampleRate, format, error)) return false;
  // An incomplete last frame is dropped: 5 samples in 2 channels write 2 frames. The division is
  // reached only after open() has accepted the channel count, which rules out zero.
  if (!writer.write(interleaved.data(), static_cast<int64_t>(interleaved.size() / channels), error)) return false;
  return writer.close(error);
}

}  // namespace quillet_cli
