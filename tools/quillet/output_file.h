// Output files that never destroy anything: every output is written to a
// temporary file in its own folder and renamed over its final name only when
// complete and on disk. Until then an earlier file of that name stays as it
// was; on failure, or when the user interrupts (SIGINT, SIGTERM, SIGHUP), the
// temporary file is removed.
#pragma once

#include <string>
#include <vector>

namespace quillet_cli {

// Checks, before any work, that the outputs may be written: none of them is
// one of the inputs (the same file, however it is named: compared by device
// and inode after following links), none exists unless `replace` (--force),
// and none is a folder. False with a message.
bool checkOutputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs, bool replace,
                  std::string& error);

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file beside `path`: proves the folder writable.
  bool create(const std::string& path, std::string& error);
  // The temporary file's descriptor for writing; it stays owned here.
  int descriptor() const { return descriptor_; }
  // Appends bytes to the temporary file. False with a message.
  bool write(const void* bytes, size_t size, std::string& error);
  // Flushes the temporary file to disk, closes it and renames it to the final
  // name. False with a message (the temporary file is then removed).
  bool commit(std::string& error);
  // Removes the temporary file now.
  void discard();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string temporaryPath_;
  int descriptor_ = -1;
  int slot_ = -1;  // in the list the signal handler removes
};

// Installs the handler that removes pending temporary files on SIGINT,
// SIGTERM and SIGHUP, then ends the process by the same signal.
void removeTemporaryFilesOnSignals();

}  // namespace quillet_cli
