// Where the corvexa tool writes, and how it stops: standard output, or a file that appears whole or
// not at all; a reader that went away or Ctrl-C stops the work at once.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace corvexa_tool {

// The work was stopped by a signal's cause: SIGPIPE (the reader of standard output went away) or
// SIGINT (Ctrl-C). The tool then ends as a Unix tool ends on that signal: quietly, by the signal.
struct Stopped {
  int signal;
};
// Throws Stopped when Ctrl-C was pressed or the reader of standard output is gone (once standard
// output is an Output); cheap enough to call every few thousand rows.
void CheckStop();
// The signal that should stop the work now, or 0.
int StopSignal();
// Ctrl-C stops the work (through CheckStop and the progress handler) instead of ending the process
// at once. Called before the JVM starts (which notes whether SIGINT was ignored, as in a script's
// background job: it then stays ignored) and again once it has started, so that the handler in
// force is this one whether or not the JVM installs its own.
void CatchInterrupt();
// Ends the process by signal as if it had never been caught (the shell sees 128 + signal).
[[noreturn]] void DieBy(int signal);

// One output of the tool. "-" (or "") is standard output; any other path is written as the library
// writes files: through symbolic links, to a locked temporary beside the file they lead to, which
// replaces it on Finish (keeping its mode, and its owner and group where allowed), file and folder
// flushed to the disk, so that a failed or stopped write leaves the file as it was; what a killed
// writer left beside it is removed. A path that exists but is not a regular file is refused.
// Every write is checked: a closed pipe throws Stopped{SIGPIPE}; any other error fails with kOther,
// naming the output and the cause.
class Output {
 public:
  explicit Output(const std::string& path);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Write(const char* data, std::size_t size);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Flushes and, for a file, puts it in place. Needed for the output to count.
  void Finish();
  // "standard output" or the path.
  const std::string& Name() const { return name_; }
  bool IsStandard() const { return file_ == stdout; }

 private:
  [[noreturn]] void Failed(const char* what, int error);

  std::FILE* file_ = nullptr;
  std::string name_, target_, temp_;  // the path given, the file it finally names, the temporary
};

}  // namespace corvexa_tool
