// A time as the benchmarks print it.
#pragma once

#include <cstdio>
#include <string>

namespace corvexa_bench {

// ns as a readable duration ("-" when negative: not measured).
inline std::string Figure(double ns)
{
  char text[32];
  if (ns < 0) return "-";
  if (ns >= 1e9)
    std::snprintf(text, sizeof text, "%.2f s", ns / 1e9);
  else if (ns >= 1e6)
    std::snprintf(text, sizeof text, "%.1f ms", ns / 1e6);
  else if (ns >= 1e4)
    std::snprintf(text, sizeof text, "%.1f us", ns / 1e3);
  else
    std::snprintf(text, sizeof text, "%.1f ns", ns);
  return text;
}

}  // namespace corvexa_bench
