// corvexa-rollbackbench: a rollback of every row of a committed replica modified one value each
// (set through corvexa::Instance::set), against the time the modifications took; the cost of a
// row's first set after a commit (its committed values kept aside) against a later set of the same
// row; a rollback after removals (the model rebuilt). Figures, not a test (scripts/run-bench).
//   corvexa-rollbackbench [--rows N (100000)]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corvexa/corvexa.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// A committed replica of rows rows of class Row (identified, three attributes); all, its rows.
corvexa::Replica Make(std::size_t rows, std::vector<corvexa::Instance>& all)
{
  corvexa::Replica replica = corvexa::Replica::create("rollback");
  corvexa::ClassDeclaration row("Row");
  row.attribute(corvexa::AttributeDeclaration("code", corvexa::Type::integer));
  row.attribute(corvexa::AttributeDeclaration("name", corvexa::Type::text));
  row.attribute(corvexa::AttributeDeclaration("weight", corvexa::Type::floating));
  replica.define(row);
  corvexa::Columns batch(rows);
  const std::size_t code = batch.add_column("code", corvexa::Type::integer);
  const std::size_t text = batch.add_column("name", corvexa::Type::text);
  const std::size_t weight = batch.add_column("weight", corvexa::Type::floating);
  for (std::size_t r = 0; r < rows; ++r) {
    batch.set_id(r, "R" + std::to_string(r));
    batch.set(code, r, static_cast<int>(r));
    batch.set(text, r, "row " + std::to_string(r));
    batch.set(weight, r, r * 0.25);
  }
  corvexa::Model model = replica.model("Row");
  all = batch.create_in(model);
  replica.commit();
  return replica;
}

// Sets every row's code to its position plus offset; the milliseconds it took.
double SetAll(std::vector<corvexa::Instance>& rows, int offset)
{
  const auto start = Clock::now();
  for (std::size_t r = 0; r < rows.size(); ++r) rows[r].set("code", static_cast<int>(r) + offset);
  return Ms(start);
}

bool Fail(const char* what)
{
  std::fprintf(stderr, "corvexa-rollbackbench: %s\n", what);
  return false;
}

bool Run(std::size_t rows)
{
  std::vector<corvexa::Instance> all;
  corvexa::Replica replica = Make(rows, all);
  corvexa::Model model = replica.model("Row");
  const std::string committed = replica.xml(false, true);

  SetAll(all, 1);  // a round to warm up the JIT on both paths
  replica.rollback();
  const double first = SetAll(all, 1);   // each row's first change: its committed values kept
  const double second = SetAll(all, 2);  // the same rows again: nothing more kept
  const auto start = Clock::now();
  replica.rollback();
  const double rollback = Ms(start);
  if (replica.xml(false, true) != committed) return Fail("the rollback did not restore the committed document");
  std::printf("rollback of %zu modified rows: %.1f ms (the modifications took %.1f ms)\n", rows, rollback, first);
  std::printf("  set per value: %.0f ns for a row's first change since the commit, %.0f ns for a later one\n",
              first * 1e6 / rows, second * 1e6 / rows);

  const std::size_t removals = rows / 1000;
  const auto removing = Clock::now();
  for (std::size_t r = 0; r < removals; ++r) model.remove(all[r * 1000]);
  const double removed = Ms(removing);
  const auto restoring = Clock::now();
  replica.rollback();
  const double rebuilt = Ms(restoring);
  if (replica.xml(false, true) != committed) return Fail("the rollback of removals did not restore the document");
  std::printf("rollback of %zu removals among %zu rows: %.1f ms (the removals took %.1f ms)\n", removals, rows,
              rebuilt, removed);
  return true;
}

}  // namespace

int main(int argc, char** argv)
{
  std::size_t rows = 100000;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::strcmp(argv[i], "--rows") == 0) rows = std::strtoul(argv[i + 1], nullptr, 10);
  try {
    return Run(rows) ? 0 : 1;
  } catch (const corvexa::Error& e) {
    std::fprintf(stderr, "corvexa-rollbackbench: %s\n", e.what());
    return 1;
  }
}
