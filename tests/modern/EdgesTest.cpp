// The modern layer's edges, in a unit that includes <corvexa/columns.hpp> first and alone (so the
// header is proved to compile on its own): ranges by reference, a braced list of texts, and how
// select compares doubles.
#include "corvexa/columns.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace corvexa;

TEST(ModernEdges, RangesByReferenceBracedTextsAndDoubleSelection)
{
  Replica r = Replica::create();
  r.define(ClassDeclaration("T")
               .attribute("d", Type::floating)
               .attribute(AttributeDeclaration("tags", Type::text).multi_valued()));
  Model m = r.model("T");
  const double nan = std::nan("");
  for (double v : {0.0, -0.0, nan, 1.5}) m.create().set("d", v);

  for (auto& p : m.instances()) p.set("tags", {"a", "b"});
  std::size_t seen = 0;
  for (const auto& p : m.instances())
    seen += p.get<std::vector<std::string>>("tags") == std::vector<std::string>{"a", "b"};
  EXPECT_EQ(4u, seen);
  EXPECT_THROW(m.instances().begin()->set("tags", {"a", nullptr}), Error);

  // Doubles compare as stored values: NaN finds NaN, -0.0 and 0.0 find only themselves.
  const struct {
    double value;
    std::size_t found;
  } rows[] = {{0.0, 1}, {-0.0, 1}, {nan, 1}, {1.5, 1}, {2.0, 0}};
  for (const auto& row : rows) EXPECT_EQ(row.found, m.select("d", row.value).size()) << row.value;
  EXPECT_TRUE(std::signbit(m.select("d", -0.0).at(0).get<double>("d")));

  Columns batch;
  batch.add_column("d");
  batch.read(m);
  EXPECT_EQ(4u, batch.rows());
  EXPECT_TRUE(std::signbit(batch.get<double>(0, 1)));
  // A batch's get<T> of another type is a type mismatch; a row past the end is not.
  const struct {
    ErrorKind kind;
    std::function<void()> misuse;
  } misuses[] = {{ErrorKind::type_mismatch, [&] { (void)batch.get<int>(0, 0); }},
                 {ErrorKind::type_mismatch, [&] { (void)batch.get<std::vector<double>>(0, 0); }},
                 {ErrorKind::invalid_argument, [&] { (void)batch.get<double>(0, 4); }}};
  for (const auto& row : misuses) {
    try {
      row.misuse();
      ADD_FAILURE() << "no exception";
    } catch (const Error& e) {
      EXPECT_EQ(row.kind, e.kind()) << e.detail();
    }
  }
}
