#include "Output.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>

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
  struct stat st {};
  mode_t mode;
  if (stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode))
      Fail(kOther, path + ": cannot write: not a regular file (give '-' to write to standard output)");
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  temp_ = path + ".tmp-XXXXXX";
  const int fd = mkstemp(&temp_[0]);
  if (fd < 0) {
    temp_.clear();
    Failed("cannot write", errno);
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
  if (std::rename(temp_.c_str(), name_.c_str()) != 0) Failed("cannot put the file in place", errno);
  temp_.clear();
  const int folder = open(Folder(name_).c_str(), O_RDONLY | O_DIRECTORY);  // the rename made durable
  if (folder >= 0) fsync(folder), close(folder);
}

}  // namespace corvexa_tool
