#include "Output.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <random>

#include "Replicas.h"

namespace corvexa_tool {

namespace {

volatile std::sig_atomic_t gInterrupted = 0;
bool gWatchStandard = false;  // standard output is one of the tool's outputs
bool gClosed = false;         // and its reader is gone

void OnInterrupt(int) { gInterrupted = 1; }

std::string Folder(const std::string& path)
{
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}


// The file a path finally names: symbolic links followed one by one (relative ones from their own
// folder), so that a link stays a link and the file it leads to is replaced; a dangling link names
// the file to create. More than 40 links in a row is a loop, and the path is kept as given.
std::string FinalTarget(std::string path)
{
  for (int links = 0; links < 40; ++links) {
    char buffer[4096];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof buffer) return path;
    const std::string next(buffer, static_cast<std::size_t>(n));
    path = next[0] == '/' ? next : Folder(path) + "/" + next;
  }
  return path;
}

std::string Base(const std::string& path)
{
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Temporaries are named as the library names its own (".<name>.<16 hex digits>.corvexa-tmp") and
// locked with a POSIX record lock while written, so that the next write to the same file, the
// tool's or the library's, removes what a killed writer left and never a live writer's file.
constexpr char kSuffix[] = ".corvexa-tmp";

bool IsTemporaryOf(const std::string& name, const std::string& prefix)
{
  const std::size_t suffix = sizeof kSuffix - 1;
  if (name.size() != prefix.size() + 16 + suffix || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix, suffix, kSuffix) != 0)
    return false;
  for (std::size_t i = prefix.size(); i < prefix.size() + 16; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

bool Lock(int fd)
{
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_SETLK, &lock) == 0;
}

void RemoveLeftovers(const std::string& target)
{
  const std::string folder = Folder(target), prefix = "." + Base(target) + ".";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;  // the write itself says what fails
  while (const dirent* entry = readdir(dir)) {
    if (!IsTemporaryOf(entry->d_name, prefix)) continue;
    const std::string leftover = folder + "/" + entry->d_name;
    const int fd = open(leftover.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && Lock(fd)) unlink(leftover.c_str());
    close(fd);
  }
  closedir(dir);
}

int CreateTemporary(const std::string& target, std::string& temp)
{
  std::random_device random;
  for (int tries = 0; tries < 10; ++tries) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%08x%08x", random(), random());
    temp = Folder(target) + "/." + Base(target) + "." + hex + kSuffix;
    const int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd >= 0 && !Lock(fd)) {
      const int error = errno;
      close(fd);
      unlink(temp.c_str());
      errno = error;
      return -1;
    }
    return fd;
  }
  errno = EEXIST;
  return -1;
}
}  // namespace

int StopSignal()
{
  if (gInterrupted) return SIGINT;
  if (gWatchStandard && !gClosed) {
    // a pipe whose reader has gone polls as an error on its writing end
    pollfd p{STDOUT_FILENO, 0, 0};
    gClosed = poll(&p, 1, 0) == 1 && (p.revents & POLLERR) != 0;
  }
  return gClosed ? SIGPIPE : 0;
}

void CheckStop()
{
  if (const int signal = StopSignal()) throw Stopped{signal};
}

void CatchInterrupt()
{
  // A SIGINT ignored from the start (a background job of a script) stays ignored.
  static const bool ignored = [] {
    struct sigaction old {};
    return sigaction(SIGINT, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
  }();
  if (ignored) return;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

void DieBy(int signal)
{
  std::fflush(stderr);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(signal);
  _exit(128 + signal);  // not reached: the signal's default action ends the process
}

Output::Output(const std::string& path)
{
  if (path.empty() || path == "-") {
    file_ = stdout;
    name_ = "standard output";
    gWatchStandard = true;
    return;
  }
  name_ = path;
  target_ = FinalTarget(path);
  struct stat st {};
  mode_t mode;
  const bool exists = stat(target_.c_str(), &st) == 0;
  if (exists) {
    if (!S_ISREG(st.st_mode))
      Fail(kOther, path + ": cannot write: not a regular file (give '-' to write to standard output)");
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  RemoveLeftovers(target_);
  const int fd = CreateTemporary(target_, temp_);
  if (fd < 0) {
    temp_.clear();
    Failed("cannot write", errno);
  }
  if (exists && fchown(fd, st.st_uid, st.st_gid) != 0) {
    // not allowed to give it the old owner or group: it keeps the writer's, as a new file would
  }
  if (fchmod(fd, mode) != 0 || !(file_ = fdopen(fd, "w"))) {
    const int error = errno;
    close(fd);
    Failed("cannot write", error);
  }
}

Output::~Output()
{
  if (file_ && file_ != stdout) std::fclose(file_);
  if (!temp_.empty()) unlink(temp_.c_str());
}

void Output::Failed(const char* what, int error)
{
  if (error == EPIPE && file_ == stdout) {
    gClosed = true;
    throw Stopped{SIGPIPE};
  }
  Fail(kOther, name_ + ": " + what + ": " + std::strerror(error));
}

void Output::Write(const char* data, std::size_t size)
{
  if (size && std::fwrite(data, 1, size, file_) != size) Failed("cannot write", errno);
}

void Output::Printf(const char* format, ...)
{
  std::va_list args;
  va_start(args, format);
  const int written = std::vfprintf(file_, format, args);
  va_end(args);
  if (written < 0) Failed("cannot write", errno);
}

void Output::Finish()
{
  if (std::fflush(file_) != 0 || std::ferror(file_)) Failed("cannot write", errno);
  if (file_ == stdout) return;
  std::FILE* file = file_;
  file_ = nullptr;
  if (fsync(fileno(file)) != 0) {
    const int error = errno;
    std::fclose(file);
    Failed("cannot write", error);
  }
  if (std::fclose(file) != 0) Failed("cannot write", errno);
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) Failed("cannot put the file in place", errno);
  temp_.clear();
  const int folder = open(Folder(target_).c_str(), O_RDONLY | O_DIRECTORY);  // the rename made durable
  if (folder >= 0) fsync(folder), close(folder);
}

}  // namespace corvexa_tool
