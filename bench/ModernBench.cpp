/*
 * Benchmarks reading, writing and iterating one integer attribute on a single replica's Item
 * instances, once through corvexa::Instance and once through the VLXKDM proxy API over the very
 * same instances. RegisterModernBenchmarks fills the shared gModern and registers six runs, whose
 * names pair a key with "/modern" or "/proxy". It must be called before any run, because every
 * benchmark reads gModern. PrintModernSummary looks up each pair's timings by those names and
 * prints their ratios. ReleaseModernBenchmarks frees the data, so it must come after the summary,
 * which still reads gModern->count.
 */
#include "ModernBench.h"

#include <memory>
#include <vector>

#include "VLXKDMInstanceValue.h"
#include "corvexa/corvexa.hpp"

namespace corvexa_bench {

namespace {

struct ModernData {
  int count = 0;
  corvexa::Replica replica;
  corvexa::Model model;
  // Entry i of modern and entry i of proxies are the same instance, so both interfaces work on
  // identical data.
  std::vector<corvexa::Instance> modern;  // the same instances through both interfaces
  std::vector<VLXKDMInstance> proxies;
};
std::unique_ptr<ModernData> gModern;

void GetModern(benchmark::State& state)
{
  // The running sum, passed to DoNotOptimize, keeps the reads from being optimized away.
  long long sum = 0;
  for (auto _ : state)
    for (const corvexa::Instance& in : gModern->modern) sum += in.get<int>("n");
  benchmark::DoNotOptimize(sum);
}

void GetProxy(benchmark::State& state)
{
  long long sum = 0;
  VLXKDMInstanceValue value;
  for (auto _ : state)
    for (VLXKDMInstance& in : gModern->proxies) {
      // A failing call ends this benchmark through SkipWithError, and the return leaves both
      // loops.
      if (in.GetValue("n", value) != VLX_S_OK) return state.SkipWithError("GetValue failed");
      sum += value.GetInteger();
    }
  benchmark::DoNotOptimize(sum);
}

void SetModern(benchmark::State& state)
{
  int i = 0;
  for (auto _ : state)
    for (corvexa::Instance& in : gModern->modern) in.set("n", i++);
}

void SetProxy(benchmark::State& state)
{
  int i = 0;
  for (auto _ : state)
    for (VLXKDMInstance& in : gModern->proxies)
      if (in.SetValue("n", i++) != VLX_S_OK) return state.SkipWithError("SetValue failed");
}

void IterateModern(benchmark::State& state)
{
  std::size_t seen = 0;
  for (auto _ : state)
    for (const corvexa::Instance& in : gModern->model.instances()) seen += static_cast<bool>(in);
  // Every pass sees every instance, so seen is a multiple of count; for example 1000 instances
  // over 5 passes give 5000.
  if (seen % static_cast<std::size_t>(gModern->count) != 0) state.SkipWithError("instances missed");
}

void IterateProxy(benchmark::State& state)
{
  std::size_t seen = 0;
  // Each pass asks the model for a fresh instance set, so fetching the set is part of the timing.
  VLXKDMModel model(gModern->model.proxy());
  for (auto _ : state) {
    VLXKDMInstanceSet set;
    int count = 0;
    if (model.GetInstances(set) != VLX_S_OK || set.GetCount(count) != VLX_S_OK) return state.SkipWithError("set");
    VLXKDMInstance in;
    for (int i = 0; i < count; ++i) {
      if (set.GetItem(i, in) != VLX_S_OK) return state.SkipWithError("GetItem failed");
      seen += in.GetHandle() != nullptr;
    }
  }
  if (seen % static_cast<std::size_t>(gModern->count) != 0) state.SkipWithError("instances missed");
}

}  // namespace

bool RegisterModernBenchmarks(int instances, std::string& why)
{
  try {
    // A new ModernData replaces any earlier one. On a corvexa::Error the message goes to why and
    // nothing is registered.
    gModern = std::make_unique<ModernData>();
    gModern->count = instances;
    gModern->replica = corvexa::Replica::create("modern");
    gModern->replica.define(corvexa::ClassDeclaration("Item").attribute("n", corvexa::Type::integer));
    gModern->model = gModern->replica.model("Item");
    for (int i = 0; i < instances; ++i) {
      gModern->modern.push_back(gModern->model.create());
      gModern->modern.back().set("n", i);
      // The proxy is taken from the instance just pushed, after n is set.
      gModern->proxies.push_back(gModern->modern.back().proxy());
    }
  } catch (const corvexa::Error& e) {
    why = e.what();
    return false;
  }
  // These names are the keys PrintModernSummary later looks up.
  const std::pair<const char*, void (*)(benchmark::State&)> runs[] = {
      {"ModernGetInt/modern", GetModern},      {"ModernGetInt/proxy", GetProxy},
      {"ModernSetInt/modern", SetModern},      {"ModernSetInt/proxy", SetProxy},
      {"ModernIterate/modern", IterateModern}, {"ModernIterate/proxy", IterateProxy}};
  for (const auto& [name, run] : runs)
    benchmark::RegisterBenchmark(name, run)->Unit(benchmark::kMillisecond)->UseRealTime();
  return true;
}

void PrintModernSummary(const SummaryReporter& reporter)
{
  std::printf("\n");
  const std::pair<const char*, const char*> rows[] = {
      {"ModernGetInt", "get<int>"}, {"ModernSetInt", "set(int)"}, {"ModernIterate", "iteration"}};
  for (const auto& [key, what] : rows) {
    const SummaryReporter::Times modern = reporter.Nanoseconds(std::string(key) + "/modern"),
                                 proxy = reporter.Nanoseconds(std::string(key) + "/proxy");
    // A line is printed only when both real times are positive. The last ratio is modern over
    // proxy real time, to be compared with the 1.1 target.
    if (modern.real > 0 && proxy.real > 0)
      std::printf("modern %s over %d instances: %s, the proxy API %s (thread CPU time %sx); target at most 1.1x: %sx\n",
                  what, gModern->count, Figure(modern.real).c_str(), Figure(proxy.real).c_str(),
                  Ratio(modern.cpu, proxy.cpu).c_str(), Ratio(modern.real, proxy.real).c_str());
  }
}

// After this call neither the benchmarks nor PrintModernSummary may run, since both dereference
// gModern.
void ReleaseModernBenchmarks() { gModern.reset(); }

}  // namespace corvexa_bench
