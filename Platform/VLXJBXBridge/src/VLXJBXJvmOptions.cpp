// The JVM options judged before the JVM starts: in process for the options the library
// understands, by the JDK's launcher in a child process for the others.
#include "VLXJBXJvmOptions.h"

#include "VLXJBXInternal.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::atomic<long> g_launcherRuns{0};

// The java launcher of the JDK whose libjvm the library uses ("" if there is none): bin/java in
// the first directory above libjvm's that has one (lib/server/libjvm.so in current JDKs,
// jre/lib/<arch>/server/libjvm.so in older ones).
std::string JavaLauncher()
{
  Dl_info info;
  const VLXJBXDetail::Jvm& jvm = VLXJBXDetail::LoadJvm();
  if (!jvm.create || dladdr(reinterpret_cast<void*>(jvm.create), &info) == 0 || info.dli_fname == nullptr)
    return std::string();
  std::string directory = info.dli_fname;
  for (int level = 0; level < 4; ++level) {
    const size_t slash = directory.rfind('/');
    if (slash == std::string::npos || slash == 0) break;
    directory.resize(slash);
    const std::string java = directory + "/bin/java";
    if (access(java.c_str(), X_OK) == 0) return java;
  }
  return std::string();
}

// The line of the launcher's output that says what went wrong: the first one that is not one of
// its general lines, else the first line.
std::string ReasonLine(const std::string& output)
{
  std::string first;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (first.empty()) first = line;
    if (line != "Error occurred during initialization of VM" &&
        line.rfind("Error: Could not create the Java", 0) != 0 &&
        line.rfind("Error: A fatal exception has occurred", 0) != 0 && line.rfind("Picked up ", 0) != 0)
      return line;
  }
  return first.empty() ? "no output" : first;
}

long long NowMs()
{
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// How long the launcher may take before the JVM is created without its answer.
constexpr long long kLauncherTimeoutMs = 20000;

}  // namespace

bool VLXJBXDetail::LauncherAccepts(const std::vector<std::string>& options, std::string& refusal)
{
  const std::string java = JavaLauncher();
  if (java.empty()) return true;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(java.c_str()));
  for (const std::string& option : options) argv.push_back(const_cast<char*>(option.c_str()));
  argv.push_back(const_cast<char*>("-version"));
  argv.push_back(nullptr);
  // JDK_JAVA_OPTIONS is read by the launcher alone, not by a JVM created through JNI.
  std::vector<char*> envp;
  for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable)
    if (std::strncmp(*variable, "JDK_JAVA_OPTIONS=", 17) != 0) envp.push_back(*variable);
  envp.push_back(nullptr);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return true;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);  // HotSpot writes its start errors to stdout
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, java.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return true;
  }
  g_launcherRuns.fetch_add(1, std::memory_order_relaxed);

  // Read its output until it ends (another process may keep the pipe open if it was forked
  // meanwhile, so the end of the output alone does not say it) or until the deadline.
  std::string output;
  // 1: read some, 0: nothing within the time, -1: at the end of the output.
  auto readSome = [&output, fd = fds[0]](int timeoutMs) {
    pollfd wait = {fd, POLLIN, 0};
    const int ready = poll(&wait, 1, timeoutMs);
    if (ready == 0 || (ready < 0 && errno == EINTR)) return 0;
    if (ready < 0) return -1;
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0 && output.size() < 65536) output.append(buffer, static_cast<size_t>(got));
    if (got > 0) return 1;
    return got < 0 && errno == EINTR ? 0 : -1;
  };
  int status = 0;
  pid_t waited = 0;
  bool timedOut = false, reading = true;
  const long long deadline = NowMs() + kLauncherTimeoutMs;
  for (;;) {
    if (reading) {
      const int got = readSome(100);
      if (got > 0 && NowMs() <= deadline) continue;
      reading = got >= 0;
    } else {
      usleep(10000);
    }
    waited = waitpid(pid, &status, WNOHANG);
    if (waited == pid || (waited < 0 && errno != EINTR)) break;
    if (NowMs() > deadline) {
      timedOut = true;
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
  }
  while (readSome(0) > 0) {
  }
  close(fds[0]);
  if (timedOut || waited != pid) return true;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  refusal = "the JVM options [" + Joined(options) + "] would end the process while the JVM starts: " + java +
            " with them and -version " +
            (WIFEXITED(status) ? "exited with code " + std::to_string(WEXITSTATUS(status))
                               : "was ended by signal " + std::to_string(WTERMSIG(status))) +
            " (" + ReasonLine(output) + ")";
  return false;
}

long VLXJBXDetail::LauncherRuns() { return g_launcherRuns.load(std::memory_order_relaxed); }

std::string VLXJBXDetail::Joined(const std::vector<std::string>& words)
{
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) text += (i ? " " : "") + words[i];
  return text;
}

// ---- the options judged in process ----
// Every rule below was tried against the JDK 17 launcher; the bridge's tests hold each refusal and
// each acceptance against it again.

namespace {

constexpr unsigned long long kK = 1024, kM = kK * 1024, kG = kM * 1024, kT = kG * 1024;

enum class FlagKind { Boolean, Collector, Size, Percentage };

// The -XX flags the library understands. A size outside [min, max] is not refused but left to the
// launcher: the JVM's own limits there depend on the machine.
struct Flag {
  const char* name;
  FlagKind kind;
  unsigned long long min = 0, max = 0;
};
const Flag kFlags[] = {
    {"UseSerialGC", FlagKind::Collector},
    {"UseParallelGC", FlagKind::Collector},
    {"UseG1GC", FlagKind::Collector},
    {"HeapDumpOnOutOfMemoryError", FlagKind::Boolean},
    {"ExitOnOutOfMemoryError", FlagKind::Boolean},
    {"CrashOnOutOfMemoryError", FlagKind::Boolean},
    {"DisableExplicitGC", FlagKind::Boolean},
    {"ReduceSignalUsage", FlagKind::Boolean},
    {"UseContainerSupport", FlagKind::Boolean},
    {"TieredCompilation", FlagKind::Boolean},
    {"MaxRAMPercentage", FlagKind::Percentage},
    {"InitialRAMPercentage", FlagKind::Percentage},
    {"MinRAMPercentage", FlagKind::Percentage},
    {"MaxMetaspaceSize", FlagKind::Size, 64 * kM, kT},
    {"MaxDirectMemorySize", FlagKind::Size, 0, kT},
};

// Options with no value that cannot fail.
const char* const kPlainOptions[] = {"-Xrs",        "-Xint",       "-Xmixed",        "-Xshare:auto", "-Xshare:off",
                                     "-Xcheck:jni", "-verbose:gc", "-verbose:class", "-verbose:jni"};

// Properties the JDK reads at start live in these namespaces (a bad java.system.class.loader or
// management port ends the process); the application's own and the few listed after are safe.
const char* const kJdkPropertyPrefixes[] = {"java.", "javax.",  "jdk.",  "sun.",  "com.sun.", "jvmci.", "file.",
                                            "os.",   "native.", "line.", "path.", "stdout.",  "stderr."};
const char* const kSafeJdkProperties[] = {"java.class.path", "java.library.path", "java.io.tmpdir",
                                          "java.awt.headless"};

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A size as the JVM reads one: decimal or 0x-hexadecimal digits and at most one unit letter
// (k, m, g, t in either case). Sets `tooLarge` when the form is right but the value does not fit.
bool ParseSize(const std::string& text, unsigned long long& bytes, bool& tooLarge)
{
  tooLarge = false;
  size_t at = 0;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hex) at = 2;
  unsigned long long value = 0;
  const size_t digitsStart = at;
  for (; at < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[at]))
                                  : std::isdigit(static_cast<unsigned char>(text[at])));
       ++at) {
    const unsigned digit = std::isdigit(static_cast<unsigned char>(text[at]))
                               ? static_cast<unsigned>(text[at] - '0')
                               : static_cast<unsigned>(std::tolower(static_cast<unsigned char>(text[at])) - 'a' + 10);
    const unsigned base = hex ? 16 : 10;
    if (value > (~0ULL - digit) / base) tooLarge = true;
    value = value * base + digit;
  }
  if (at == digitsStart) return false;
  unsigned long long unit = 1;
  if (at != text.size()) {
    static const char kUnits[] = "kmgt";  // 2^10, 2^20, 2^30, 2^40
    const char* letter = std::strchr(kUnits, std::tolower(static_cast<unsigned char>(text[at])));
    if (at + 1 != text.size() || text[at] == '\0' || letter == nullptr) return false;
    unit = 1ULL << (10 * (letter - kUnits + 1));
  }
  if (value > ~0ULL / unit) tooLarge = true;
  bytes = value * unit;
  return true;
}

// A percentage as the JVM reads one: digits, then optionally a point and digits. Sets `above100`
// from the digits themselves (strtod would read them in the host's locale).
bool ParsePercentage(const std::string& text, bool& above100)
{
  const size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
  auto digits = [](const std::string& part) {
    return !part.empty() && part.find_first_not_of("0123456789") == std::string::npos;
  };
  if (!digits(whole) || (point != std::string::npos && !digits(fraction))) return false;
  const std::string significant = whole.substr(std::min(whole.find_first_not_of('0'), whole.size()));
  above100 = significant.size() > 3 || (significant.size() == 3 && significant > "100") ||
             (significant == "100" && fraction.find_first_not_of('0') != std::string::npos);
  return true;
}

unsigned long long PhysicalMemory()
{
  const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(size) : 0;
}

// A limit on the address space makes every heap size a question for the launcher.
bool AddressSpaceLimited()
{
  rlimit limit;
  return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

// The state of one judgement: the last heap sizes and collector settings seen, and the outcome.
struct Judge {
  VLXJBXDetail::OptionsVerdict verdict;
  std::string maxHeapOption, initialHeapOption;
  unsigned long long maxHeap = 0, initialHeap = 0;
  std::vector<std::pair<const char*, bool>> collectors;  // the last setting of each collector flag

  void Refuse(const std::string& option, const std::string& why)
  {
    if (verdict.kind == VLXJBXDetail::OptionsVerdict::Refused) return;  // the first refusal is reported
    verdict.kind = VLXJBXDetail::OptionsVerdict::Refused;
    verdict.reason = "the JVM option " + option + " would end the process while the JVM starts: " + why;
  }
  void AskLauncher()
  {
    if (verdict.kind == VLXJBXDetail::OptionsVerdict::Accepted)
      verdict.kind = VLXJBXDetail::OptionsVerdict::AskLauncher;
  }

  // A size option: a wrong form is refused; a value outside [min, max] is left to the launcher,
  // above `refusedAbove` refused with `tooLargeWhy`.
  bool Size(const std::string& option, const std::string& value, unsigned long long min, unsigned long long max,
            unsigned long long& bytes, unsigned long long refusedAbove = ~0ULL, const char* tooLargeWhy = "")
  {
    bool tooLarge = false;
    if (!ParseSize(value, bytes, tooLarge)) {
      Refuse(option, "'" + value + "' is not a size (digits and an optional unit k, m, g or t, as in 512m)");
      return false;
    }
    if (!tooLarge && bytes > refusedAbove) {
      Refuse(option, tooLargeWhy);
      return false;
    }
    if (tooLarge || bytes < min || bytes > max) {
      AskLauncher();
      return false;
    }
    return true;
  }

  void Property(const std::string& option)
  {
    const size_t equals = option.find('=');
    const std::string name = option.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    for (const char* safe : kSafeJdkProperties)
      if (name == safe) return;
    for (const char* prefix : kJdkPropertyPrefixes)
      if (StartsWith(name, prefix)) return AskLauncher();
  }

  void XxFlag(const std::string& option)
  {
    const std::string body = option.substr(4);
    const bool sign = !body.empty() && (body[0] == '+' || body[0] == '-');
    const size_t equals = body.find('=');
    const std::string name =
        body.substr(sign ? 1 : 0, equals == std::string::npos ? std::string::npos : equals - (sign ? 1 : 0));
    const Flag* flag = nullptr;
    for (const Flag& f : kFlags)
      if (name == f.name) flag = &f;
    if (!flag) return AskLauncher();
    const bool boolean = flag->kind == FlagKind::Boolean || flag->kind == FlagKind::Collector;
    if (boolean && (!sign || equals != std::string::npos))
      return Refuse(option, std::string("the flag ") + flag->name + " takes no value: write -XX:+" + flag->name +
                                " or -XX:-" + flag->name);
    if (!boolean && (sign || equals == std::string::npos))
      return Refuse(option, std::string("the flag ") + flag->name + " takes a value: write -XX:" + flag->name + "=" +
                                (flag->kind == FlagKind::Size ? "256m" : "50"));
    const std::string value = equals == std::string::npos ? std::string() : body.substr(equals + 1);
    switch (flag->kind) {
      case FlagKind::Collector: {
        auto c = collectors.begin();
        while (c != collectors.end() && c->first != flag->name) ++c;
        if (c == collectors.end()) c = collectors.insert(c, {flag->name, false});
        c->second = body[0] == '+';
        return;
      }
      case FlagKind::Boolean:
        return;
      case FlagKind::Size: {
        unsigned long long bytes = 0;
        Size(option, value, flag->min, flag->max, bytes);
        return;
      }
      case FlagKind::Percentage: {
        bool above100 = false;
        if (!ParsePercentage(value, above100))
          return Refuse(option, "'" + value + "' is not a percentage (digits, optionally a point and digits)");
        if (above100) return Refuse(option, "the percentage " + value + " is above 100");
        return;
      }
    }
  }

  void Option(const std::string& option)
  {
    for (const char* plain : kPlainOptions)
      if (option == plain) return;
    unsigned long long bytes = 0;
    if (StartsWith(option, "-Xmx")) {
      if (Size(option, option.substr(4), 8 * kM, AddressSpaceLimited() ? 0 : kT, bytes)) {
        maxHeap = bytes;
        maxHeapOption = option;
      }
    } else if (StartsWith(option, "-Xms")) {
      if (Size(option, option.substr(4), kM, AddressSpaceLimited() ? 0 : PhysicalMemory() / 2, bytes)) {
        initialHeap = bytes;
        initialHeapOption = option;
      }
    } else if (StartsWith(option, "-Xss")) {
      Size(option, option.substr(4), 256 * kK, kG, bytes, kG, "a thread stack may be at most 1g");
    } else if (StartsWith(option, "-D")) {
      Property(option);
    } else if (StartsWith(option, "-XX:")) {
      XxFlag(option);
    } else {
      AskLauncher();
    }
  }

  void Finish()
  {
    if (!maxHeapOption.empty() && !initialHeapOption.empty() && initialHeap > maxHeap)
      Refuse(initialHeapOption, "the initial heap is larger than the maximum heap of " + maxHeapOption);
    std::vector<std::string> chosen;
    for (const auto& c : collectors)
      if (c.second) chosen.push_back(std::string("-XX:+") + c.first);
    if (chosen.size() > 1)
      Refuse(chosen[0], "the options choose two collectors (" + chosen[0] + " and " + chosen[1] + ")");
  }
};

}  // namespace

VLXJBXDetail::OptionsVerdict VLXJBXDetail::JudgeJvmOptions(const std::vector<std::string>& options)
{
  Judge judge;
  for (const std::string& option : options) judge.Option(option);
  judge.Finish();
  return judge.verdict;
}

bool VLXJBXDetail::KeepsJvmSignals(const std::vector<std::string>& options)
{
  bool keep = false;
  for (const std::string& option : options) {
    if (option == "-Xrs" || option == "-XX:+ReduceSignalUsage") keep = false;
    if (option == "-XX:-ReduceSignalUsage") keep = true;
  }
  return keep;
}

bool VLXJBXDetail::NamesHeapFreeRatio(const std::vector<std::string>& options)
{
  for (const std::string& option : options)
    if (option.find("HeapFreeRatio") != std::string::npos) return true;
  return false;
}

bool VLXJBXDetail::NamesSharing(const std::vector<std::string>& options)
{
  for (const std::string& option : options)
    if (StartsWith(option, "-Xshare") || option.find("SharedArchiveFile") != std::string::npos ||
        option.find("ArchiveClassesAtExit") != std::string::npos || option.find("UseSharedSpaces") != std::string::npos)
      return true;
  return false;
}
