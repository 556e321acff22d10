// The JVM options judged in process: each verdict that does not ask the launcher is held against the
// JDK's launcher itself, so that the library never accepts what would end the process, nor refuses
// what the JVM takes. The shared class archive offered only where the JVM takes it.
#include "VLXJBXInternal.h"
#include "VLXJBXJvmOptions.h"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace {

using Verdict = VLXJBXDetail::OptionsVerdict;

struct Row {
  std::vector<std::string> options;
  Verdict::Kind kind;
  const char* reason;  // a part of the refusal
};

const Row kRows[] = {
    {{"-Xmx512m"}, Verdict::Accepted, ""},
    {{"-Xms64m", "-Xmx512M", "-Xss1m", "-Xrs", "-Xint", "-Xshare:off", "-verbose:gc"}, Verdict::Accepted, ""},
    {{"-Xss1g", "-XX:MaxMetaspaceSize=0x10000000", "-XX:MaxDirectMemorySize=0"}, Verdict::Accepted, ""},
    {{"-XX:+UseG1GC", "-XX:-UseG1GC", "-XX:+UseSerialGC", "-XX:-ReduceSignalUsage"}, Verdict::Accepted, ""},
    {{"-XX:MaxRAMPercentage=50", "-XX:InitialRAMPercentage=100.0", "-XX:+ExitOnOutOfMemoryError"},
     Verdict::Accepted,
     ""},
    {{"-D", "-Dapp.setting=1", "-Djava.io.tmpdir=/tmp", "-Dcorvexa.x"}, Verdict::Accepted, ""},
    {{"-Xmx512mb"}, Verdict::Refused, "-Xmx512mb would end the process while the JVM starts: '512mb' is not a size"},
    {{"-Xmx"}, Verdict::Refused, "'' is not a size"},
    {{"-Xms1.5g"}, Verdict::Refused, "'1.5g' is not a size"},
    {{"-Xms2g", "-Xmx1g"},
     Verdict::Refused,
     "-Xms2g would end the process while the JVM starts: the initial heap is "
     "larger than the maximum heap of -Xmx1g"},
    {{"-XX:+UseG1GC", "-XX:+UseParallelGC"}, Verdict::Refused, "two collectors (-XX:+UseG1GC and -XX:+UseParallelGC)"},
    {{"-XX:MaxRAMPercentage=150"}, Verdict::Refused, "the percentage 150 is above 100"},
    {{"-XX:MinRAMPercentage=0100.01"}, Verdict::Refused, "the percentage 0100.01 is above 100"},
    {{"-XX:MaxRAMPercentage=5e1"}, Verdict::Refused, "'5e1' is not a percentage"},
    {{"-XX:+MaxRAMPercentage"}, Verdict::Refused, "takes a value: write -XX:MaxRAMPercentage=50"},
    {{"-XX:UseG1GC=true"}, Verdict::Refused, "takes no value: write -XX:+UseG1GC or -XX:-UseG1GC"},
    {{"-XX:+UseG1GC=1"}, Verdict::Refused, "the flag UseG1GC takes no value"},
    {{"-Xss2g"}, Verdict::Refused, "a thread stack may be at most 1g"},
    {{"-XX:MaxMetaspaceSize=16mb"}, Verdict::Refused, "'16mb' is not a size"},
    {{"-XX:+CorvexaNoSuchOption"}, Verdict::AskLauncher, ""},
    {{"-Xmx2m"}, Verdict::AskLauncher, ""},
    {{"-Xss64k"}, Verdict::AskLauncher, ""},
    {{"-Djava.system.class.loader=Missing"}, Verdict::AskLauncher, ""},
    {{"-Xmx512m", "-cp", "/nonexistent"}, Verdict::AskLauncher, ""},
};

TEST(JvmOptions, EachVerdictIsTheLaunchersOwn)
{
  for (const Row& row : kRows) {
    const std::string options = VLXJBXDetail::Joined(row.options);
    const Verdict verdict = VLXJBXDetail::JudgeJvmOptions(row.options);
    EXPECT_EQ(row.kind, verdict.kind) << options << ": " << verdict.reason;
    EXPECT_NE(std::string::npos, verdict.reason.find(row.reason)) << options << ": " << verdict.reason;
    if (row.kind == Verdict::AskLauncher) continue;
    std::string refusal;
    EXPECT_EQ(row.kind == Verdict::Accepted, VLXJBXDetail::LauncherAccepts(row.options, refusal))
        << options << ": " << refusal;
  }
}

// The library's heap ratios must step aside when the application names either one: a lone
// -XX:MaxHeapFreeRatio=5 beside the library's MinHeapFreeRatio=10 would end the process at start.
TEST(JvmOptions, TheLastSettingDecidesWhoKeepsTheSignalsAndSharingAndHeapRatiosAreTheApplicationsWhenNamed)
{
  EXPECT_FALSE(VLXJBXDetail::NamesHeapFreeRatio({"-Xmx1g", "-XX:+UseG1GC"}));
  EXPECT_TRUE(VLXJBXDetail::NamesHeapFreeRatio({"-XX:MaxHeapFreeRatio=20"}));
  EXPECT_TRUE(VLXJBXDetail::NamesHeapFreeRatio({"-XX:MinHeapFreeRatio=50"}));
  EXPECT_FALSE(VLXJBXDetail::KeepsJvmSignals({}));
  EXPECT_TRUE(VLXJBXDetail::KeepsJvmSignals({"-Xrs", "-XX:-ReduceSignalUsage"}));
  EXPECT_FALSE(VLXJBXDetail::KeepsJvmSignals({"-XX:-ReduceSignalUsage", "-Xrs"}));
  EXPECT_FALSE(VLXJBXDetail::NamesSharing({"-Xmx1g", "-Dshare=1"}));
  EXPECT_TRUE(VLXJBXDetail::NamesSharing({"-Xshare:off"}));
  EXPECT_TRUE(VLXJBXDetail::NamesSharing({"-XX:SharedArchiveFile=/tmp/app.jsa"}));
}

}  // namespace

// The build's archive serves the build's jar, and a copy of both does not: the JVM would refuse it
// (it records the jar's path) and start with no shared classes at all.
TEST(SharedArchive, IsOfferedOnlyForTheJarAndJdkItWasMadeFor)
{
  const std::string jar = VLXJBXDetail::FindReplicaJar(VLXJBXDetail::LibraryDirectory()).found;
  ASSERT_FALSE(jar.empty());
  const std::string archive = jar.substr(0, jar.size() - 4) + ".jsa";
  EXPECT_EQ(archive, VLXJBXDetail::SharedArchiveFor(jar));
  const std::filesystem::path copy =
      std::filesystem::temp_directory_path() / ("corvexa-archive-" + std::to_string(getpid()));
  std::filesystem::create_directories(copy);
  for (const std::string& file : {jar, archive, archive + ".stamp"})
    std::filesystem::copy_file(file, copy / std::filesystem::path(file).filename(),
                               std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ("", VLXJBXDetail::SharedArchiveFor((copy / "corvexa-replica.jar").string()));
  EXPECT_EQ("", VLXJBXDetail::SharedArchiveFor(""));
  std::filesystem::remove_all(copy);
}
