// corvexa-diffbench: corvexa::diff on two replicas of the same rows (identified, three attributes)
// that differ in 1% of them, streamed through the function form. Figures, not a test
// (scripts/run-bench).
//   corvexa-diffbench [--rows N (1000000)]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "corvexa/corvexa.hpp"

namespace {

// Scans /proc/self/status for the first line that begins with field and parses the number after it
// with atol, which skips the padding and stops at " kB"; for example "VmRSS:   20480 kB" gives
// 20480. The result is -1 when no line matches or the file cannot be opened.
long StatusKb(const char* field)
{
  std::ifstream in("/proc/self/status");
  const std::size_t n = std::strlen(field);
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n);
  return -1;
}

// Starts a new peak of resident memory (Linux: writing 5 to clear_refs); false when it cannot.
bool ResetPeak()
{
  std::ofstream out("/proc/self/clear_refs");
  return static_cast<bool>(out << "5" << std::flush);
}

// A replica of rows rows of class Row; changed alters every hundredth row's code (1%).
corvexa::Replica Make(const char* name, std::size_t rows, bool changed)
{
  corvexa::Replica replica = corvexa::Replica::create(name);
  corvexa::ClassDeclaration row("Row");
  row.attribute(corvexa::AttributeDeclaration("code", corvexa::Type::integer));
  row.attribute(corvexa::AttributeDeclaration("name", corvexa::Type::text));
  row.attribute(corvexa::AttributeDeclaration("weight", corvexa::Type::floating));
  replica.define(row);
  corvexa::Model model = replica.model("Row");
  // Rows are created in batches of at most 100000; for example 250000 rows go in as 100000, 100000
  // and 50000.
  const std::size_t step = 100000;
  for (std::size_t first = 0; first < rows; first += step) {
    const std::size_t n = std::min(step, rows - first);
    corvexa::Columns batch(n);
    const std::size_t code = batch.add_column("code", corvexa::Type::integer);
    const std::size_t text = batch.add_column("name", corvexa::Type::text);
    const std::size_t weight = batch.add_column("weight", corvexa::Type::floating);
    for (std::size_t r = 0; r < n; ++r) {
      const std::size_t i = first + r;
      // Identifiers "R0", "R1", … are the same in both replicas; only the code of the changed rows
      // differs.
      batch.set_id(r, "R" + std::to_string(i));
      // A changed row i gets code i + 7 where i is a multiple of 100, row 0 included; for example
      // row 300 has code 300 in a and 307 in b.
      batch.set(code, r, static_cast<int>(changed && i % 100 == 0 ? i + 7 : i));
      batch.set(text, r, "row " + std::to_string(i));
      batch.set(weight, r, i * 0.25);
    }
    (void)batch.create_in(model);
  }
  return replica;
}

}  // namespace

int main(int argc, char** argv)
{
  std::size_t rows = 1000000;
  // Options are read in pairs; unknown names and a trailing lone argument are ignored.
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::strcmp(argv[i], "--rows") == 0) rows = std::strtoul(argv[i + 1], nullptr, 10);
  try {
    const corvexa::Replica a = Make("a", rows, false);
    const corvexa::Replica b = Make("b", rows, true);
    // Taken after both replicas are built, so it counts them both.
    const long before = StatusKb("VmRSS:");
    // The peak is reset just before the diff, so the VmHWM read afterwards covers only the diff;
    // if the reset fails, the report says "not measured".
    const bool peak = ResetPeak();
    std::size_t found = 0;
    const auto start = std::chrono::steady_clock::now();
    corvexa::diff(a, b, [&found](const corvexa::Difference&) { return ++found, true; });
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Expects one difference per multiple of 100 below rows, which is ceil(rows / 100): 1000000
    // gives 10000, and 150 gives 2 (rows 0 and 100).
    if (found != (rows + 99) / 100) {
      std::fprintf(stderr, "corvexa-diffbench: %zu differences found, %zu expected\n", found, (rows + 99) / 100);
      return 1;
    }
    std::printf("diff of two %zu-row replicas differing in 1%% of rows: %.2f s\n", rows, s);
    std::printf("  %zu differences; resident memory %.0f MB before the diff, %s during it\n", found, before / 1024.0,
                peak ? (std::to_string(StatusKb("VmHWM:") / 1024) + " MB at most").c_str() : "not measured");
  } catch (const corvexa::Error& e) {
    std::fprintf(stderr, "corvexa-diffbench: %s\n", e.what());
    return 1;
  }
  return 0;
}
