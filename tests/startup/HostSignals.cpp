// A host program with handlers of its own for SIGINT, SIGTERM, SIGHUP and SIGQUIT, installed before
// its first library call starts the JVM. Each signal it then raises must reach its own handler, and
// the library must still work afterwards (exit 0).
// With --jvm-keeps-signals (run with -XX:-ReduceSignalUsage among the JVM options) the JVM installs
// its own handlers of the four signals over the host's (exit 0).
#include <signal.h>

#include <cstdio>
#include <cstring>

#include "VLXError.h"
#include "VLXKDMReplica.h"

namespace {

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
volatile sig_atomic_t g_seen[64];

void OnSignal(int signal) { g_seen[signal] = 1; }

int Fail(const char* what, long rc)
{
  VLXError* error = VLXError::VLXGetLastError(rc, nullptr);
  std::fprintf(stderr, "host: %s failed: %s\n", what, error ? error->GetMessageText().c_str() : "no last error");
  if (error) error->Release();
  return 2;
}

}  // namespace

int main(int argc, char** argv)
{
  const bool jvmKeeps = argc > 1 && std::strcmp(argv[1], "--jvm-keeps-signals") == 0;
  for (int signal : kSignals) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
  VLXKDMReplica replica;
  if (const long rc = replica.Build(VLXUnicodeString("host")); VLX_FAILED(rc)) return Fail("the first call", rc);

  if (jvmKeeps) {
    for (int signal : kSignals) {
      struct sigaction current;
      sigaction(signal, nullptr, &current);
      if (current.sa_handler == OnSignal) {
        std::fprintf(stderr, "host: the JVM left the host's handler of %s in place\n", strsignal(signal));
        return 1;
      }
    }
    std::printf("host: the JVM replaced the host's handlers\n");
    return 0;
  }
  for (int signal : kSignals) {
    raise(signal);
    if (!g_seen[signal]) {
      std::fprintf(stderr, "host: the host's handler of %s did not run\n", strsignal(signal));
      return 1;
    }
  }
  VLXUnicodeString name;
  if (const long rc = replica.GetName(name); VLX_FAILED(rc)) return Fail("a call after the signals", rc);
  std::printf("host: its handlers of SIGINT, SIGTERM, SIGHUP and SIGQUIT ran; the replica is still '%s'\n",
              name.c_str());
  return 0;
}
