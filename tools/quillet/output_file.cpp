/*
 * Writes each output under a hidden temporary name in its final folder and renames it once
 * complete, so the final name doesn't show a half-written file. The order is create(), write() as
 * often as needed, then commit(); discard(), which the destructor also calls, removes whatever was
 * not committed. A small table of pending paths is shared with the signal handler, so an
 * interrupted run can clean up as well. checkOutputs() is meant to run before all this.
 */
#include "tools/quillet/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace quillet_cli {
namespace {

// The temporary files not yet committed, for the signal handler: fixed
// storage, since a handler may neither allocate nor take locks. A command
// has at most a few outputs open at once.
constexpr int kSlots = 8;
constexpr size_t kLongestPath = 4096;
char gPendingPaths[kSlots][kLongestPath];
volatile std::sig_atomic_t gPendingUsed[kSlots];

// Returns -1 when the path is too long or the table is full; the file can still be written, but
// the handler won't know of it.
int claimSlot(const std::string& path) {
  if (path.size() >= kLongestPath) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (gPendingUsed[i] != 0) continue;
    // The path is complete before the slot is marked as used, so the handler can't meet half a
    // name.
    std::memcpy(gPendingPaths[i], path.c_str(), path.size() + 1);
    gPendingUsed[i] = 1;
    return i;
  }
  return -1;
}

void releaseSlot(int slot) {
  if (slot >= 0) gPendingUsed[slot] = 0;
}

extern "C" void removePendingAndDie(int signalNumber) {
  for (int i = 0; i < kSlots; ++i) {
    if (gPendingUsed[i] != 0) unlink(gPendingPaths[i]);
  }
  // With the default action back, raising the signal again ends the process by that signal, so the
  // parent process sees the true cause.
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// New files get the permissions any program's new files get (0666 less the umask).
mode_t newFileMode() {
  // The mask can be read just by setting it, so it is put back at once. A mask of 022 gives 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool checkOutputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs, bool replace,
                  std::string& error) {
  for (size_t i = 0; i < outputs.size(); ++i) {
    const std::string& output = outputs[i];
    for (size_t j = 0; j < i; ++j) {
      if (outputs[j] == output) {
        error = output + " is named for two outputs";
        return false;
      }
    }
    struct stat existing {};
    if (stat(output.c_str(), &existing) != 0) continue;  // nothing there yet (or a dangling link)
    if (S_ISDIR(existing.st_mode)) {
      error = output + " is a folder; give the output a file name";
      return false;
    }
    for (const std::string& input : inputs) {
      struct stat read {};
      // Device and inode identify the file itself, so links and other spellings of the path are
      // caught. This comes before the test of replace, so --force doesn't lift it.
      if (stat(input.c_str(), &read) == 0 && read.st_dev == existing.st_dev && read.st_ino == existing.st_ino) {
        error = output + " is the input " + input + " (the same file): write the output to another file";
        return false;
      }
    }
    if (!replace) {
      error = output + " exists; give --force (-f) to replace it";
      return false;
    }
  }
  return true;
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::create(const std::string& path, std::string& error) {
  discard();
  path_ = path;
  // "out/take.wav" gives "out/.take.wav.quillet-XXXXXX". The same folder keeps both names on one
  // file system, which rename() needs. mkostemp overwrites the X's, hence the writable copy.
  std::string pattern = folderOf(path) + "/." + baseNameOf(path) + ".quillet-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // Signals wait while the file is made and listed, so that none can leave
  // it behind unlisted.
  sigset_t stopping, previous;
  sigemptyset(&stopping);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopping, signalNumber);
  sigprocmask(SIG_BLOCK, &stopping, &previous);
  descriptor_ = mkostemp(name.data(), O_CLOEXEC);
  // Saved at once, as the calls that follow may change errno.
  const int createError = errno;
  if (descriptor_ >= 0) {
    temporaryPath_ = name.data();
    slot_ = claimSlot(temporaryPath_);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (descriptor_ < 0) {
    error = "cannot write " + path + ": " + std::strerror(createError);
    return false;
  }
  // mkostemp makes the file readable by its owner alone, so the usual permissions are set here.
  fchmod(descriptor_, newFileMode());
  return true;
}

bool OutputFile::write(const void* bytes, size_t size, std::string& error) {
  const char* next = static_cast<const char*>(bytes);
  while (size > 0) {
    // A write may take fewer bytes than asked, so the loop goes on from where it stopped: 1000
    // bytes of which 600 are taken leave 400 for the next pass.
    const ssize_t written = ::write(descriptor_, next, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error = "cannot write " + path_ + ": " + std::strerror(written < 0 ? errno : ENOSPC);
      return false;
    }
    next += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool OutputFile::commit(std::string& error) {
  if (descriptor_ < 0) {
    error = "cannot write " + path_;
    return false;
  }
  // The data goes to disk before the rename, so that a crash can't leave the final name on
  // unwritten contents.
  const bool synced = fsync(descriptor_) == 0;
  const int syncError = errno;
  const bool closed = close(descriptor_) == 0;
  // Cleared even if close failed, so that discard() doesn't close the same number twice.
  descriptor_ = -1;
  if (!synced || !closed) {
    error = "cannot finish " + path_ + ": " + std::strerror(synced ? errno : syncError);
    discard();
    return false;
  }
  if (rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
    error = "cannot write " + path_ + ": " + std::strerror(errno);
    discard();
    return false;
  }
  releaseSlot(slot_);
  slot_ = -1;
  // With no temporary path left, a later discard() has nothing to delete.
  temporaryPath_.clear();
  return true;
}

// May be called repeatedly. The slot is freed after the unlink, so a signal in between still finds
// the file listed.
void OutputFile::discard() {
  if (descriptor_ >= 0) close(descriptor_);
  descriptor_ = -1;
  if (!temporaryPath_.empty()) unlink(temporaryPath_.c_str());
  temporaryPath_.clear();
  releaseSlot(slot_);
  slot_ = -1;
}

void removeTemporaryFilesOnSignals() {
  struct sigaction action {};
  action.sa_handler = removePendingAndDie;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaction(signalNumber, &action, nullptr);
}

}  // namespace quillet_cli
