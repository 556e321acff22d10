// The JVM options of the application, judged before the JVM starts; the options the library adds.
// Not installed.
#ifndef VLXJBXJvmOptions_h
#define VLXJBXJvmOptions_h

#include <string>
#include <vector>

namespace VLXJBXDetail {

// A faulty option makes HotSpot end the whole process while JNI_CreateJavaVM runs (exit(1)); the
// JNI "exit" hook among its options is no way out (HotSpot does not call it for these failures,
// tried with JDK 17). So options are judged first: in process for the options
// the library understands, by the JDK's launcher in a child process for the others.
struct OptionsVerdict {
  enum Kind {
    Accepted,    // every option is understood, and the JVM starts with them
    Refused,     // the JVM would end the process: reason names the option and the bad value
    AskLauncher  // some option is not understood (or its value is beyond what is known to be safe)
  };
  Kind kind = Accepted;
  std::string reason;
};

// Judges the application's options in their order (a later setting of a flag replaces an earlier
// one, as in the JVM). Understood: -Xmx, -Xms, -Xss (sizes), -Xrs, -Xint, -Xmixed, -Xshare:auto,
// -Xshare:off, -Xcheck:jni, -verbose:gc|class|jni, -D properties outside the JDK's namespaces and a
// few JDK ones with no effect at start, and the -XX flags of a table (booleans, sizes, percentages).
OptionsVerdict JudgeJvmOptions(const std::vector<std::string>& options);

// Starts `java <options> -version` (the launcher of the JDK whose libjvm is used; no shell; its
// output captured) and waits for it, at most 20 s. False with the reason in `refusal` when the
// launcher failed with the options; true when it succeeded or nothing could be decided (no launcher,
// no process, no answer in time).
bool LauncherAccepts(const std::vector<std::string>& options, std::string& refusal);

// How many times this process started the launcher.
long LauncherRuns();

// Whether the options ask to keep the JVM's own handlers of SIGINT, SIGTERM, SIGHUP and SIGQUIT
// (their last -XX:+/-ReduceSignalUsage or -Xrs is -XX:-ReduceSignalUsage).
bool KeepsJvmSignals(const std::vector<std::string>& options);

// Whether the options name a class-data sharing setting of their own (-Xshare:..., an archive).
bool NamesSharing(const std::vector<std::string>& options);
// Whether the options set the heap's free ratios (MinHeapFreeRatio, MaxHeapFreeRatio) themselves.
bool NamesHeapFreeRatio(const std::vector<std::string>& options);

// The words of options joined by single spaces.
std::string Joined(const std::vector<std::string>& words);

}  // namespace VLXJBXDetail

#endif
