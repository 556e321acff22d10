// corvexa-startup: the cost of the first call of a process (the JVM's start, the replica's classes,
// the binding table), measured in fresh processes. Figures, not a test (scripts/run-bench).
//   corvexa-startup [runs (5)]      runs each scenario `runs` times, interleaved, and prints medians
//   corvexa-startup --once           makes one first call; prints "<ms> <resident kB> <CPU ms>"
// The scenarios differ only in VLXJBX_JVM_OPTIONS: none (the library's shared archive is used),
// -Xshare:auto (an option of the application's own about sharing: the library adds no archive of
// its own, so the JDK's default archive alone is used), and -Xmx512m.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "VLXError.h"
#include "VLXKDMReplica.h"

extern char** environ;

namespace {

long ResidentKb()
{
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// The processor time of all the process's threads so far, in milliseconds.
double CpuMs()
{
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

int Once()
{
  const double cpuStart = CpuMs();
  const auto start = std::chrono::steady_clock::now();
  VLXKDMReplica replica;
  const long rc = replica.Build();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (VLX_FAILED(rc)) {
    VLXError* error = VLXError::VLXGetLastError(rc, nullptr);
    std::fprintf(stderr, "corvexa-startup: the first call failed: %s\n", error ? error->GetMessageText().c_str() : "?");
    if (error) error->Release();
    return 1;
  }
  std::printf("%.1f %ld %.1f\n", ms, ResidentKb(), CpuMs() - cpuStart);
  return 0;
}

struct Sample {
  double ms = 0;
  double mb = 0;
  double cpuMs = 0;
};

// Runs this program with --once in a fresh process with VLXJBX_JVM_OPTIONS set to options.
bool RunOnce(const std::string& self, const std::string& options, Sample& sample)
{
  std::vector<std::string> variables;
  for (char** v = environ; *v; ++v)
    if (std::strncmp(*v, "VLXJBX_JVM_OPTIONS=", 19) != 0) variables.emplace_back(*v);
  if (!options.empty()) variables.push_back("VLXJBX_JVM_OPTIONS=" + options);
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(&v[0]);
  envp.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  char once[] = "--once";
  char* argv[] = {const_cast<char*>(self.c_str()), once, nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string output;
  char buffer[256];
  for (ssize_t got; spawned == 0 && (got = read(fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, got);
  close(fds[0]);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  long kb = 0;
  if (std::sscanf(output.c_str(), "%lf %ld %lf", &sample.ms, &kb, &sample.cpuMs) != 3) return false;
  sample.mb = kb / 1024.0;
  return true;
}

Sample Median(std::vector<Sample> samples)
{
  const size_t middle = samples.size() / 2;
  Sample median;
  std::nth_element(samples.begin(), samples.begin() + middle, samples.end(),
                   [](const Sample& a, const Sample& b) { return a.ms < b.ms; });
  median.ms = samples[middle].ms;
  std::nth_element(samples.begin(), samples.begin() + middle, samples.end(),
                   [](const Sample& a, const Sample& b) { return a.mb < b.mb; });
  median.mb = samples[middle].mb;
  std::nth_element(samples.begin(), samples.begin() + middle, samples.end(),
                   [](const Sample& a, const Sample& b) { return a.cpuMs < b.cpuMs; });
  median.cpuMs = samples[middle].cpuMs;
  return median;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc > 1 && std::strcmp(argv[1], "--once") == 0) return Once();
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string self = "/proc/self/exe";
  const char* const scenarios[] = {"", "-Xshare:auto", "-Xmx512m"};
  std::vector<Sample> samples[3];
  for (int run = 0; run < runs; ++run)
    for (int s = 0; s < 3; ++s) {
      Sample sample;
      if (!RunOnce(self, scenarios[s], sample)) {
        std::fprintf(stderr, "corvexa-startup: a run with VLXJBX_JVM_OPTIONS='%s' failed\n", scenarios[s]);
        return 1;
      }
      samples[s].push_back(sample);
    }
  const Sample shared = Median(samples[0]), unshared = Median(samples[1]), heap = Median(samples[2]);
  std::printf("start-up: first call %.0f ms, resident %.0f MB; without the shared archive %.0f ms, %.0f MB\n",
              shared.ms, shared.mb, unshared.ms, unshared.mb);
  std::printf("start-up with -Xmx512m: %.0f ms (%.2fx the same without options)\n", heap.ms, heap.ms / shared.ms);
  // Processor time is steadier than elapsed time on a busy machine.
  std::printf(
      "start-up processor time (all threads): first call %.0f ms; without the shared archive %.0f ms; "
      "with -Xmx512m %.0f ms\n",
      shared.cpuMs, unshared.cpuMs, heap.cpuMs);
  return 0;
}
