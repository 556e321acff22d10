// 64-bit integers (Long attributes) through the bridge: every way the proxy API and the modern layer
// write and read one gives back the value written, at the edges of 64 bits; a value a type cannot
// hold is refused, never truncated.
#include <climits>
#include <cstdint>
#include <functional>

#include "TestSupport.h"
#include "VLXKDMColumns.h"
#include "corvexa/corvexa.hpp"

using namespace corvexa_test;

namespace {

// Six edges used by every test, distinct from each neighbour so a write that did nothing shows up
// as a wrong read; 1LL << 31 is one past INT_MAX, and the order matters in the batch test, where
// row r pairs kEdges[r] with kEdges[n - 1 - r].
const long long kEdges[] = {LLONG_MIN, LLONG_MIN + 1, -1, 0, 1LL << 31, LLONG_MAX};

// Class "Wide": big Long, bigs Long*, small Integer, smalls Integer*.
struct Wide {
  VLXKDMReplica replica;
  VLXKDMModel model;
  Wide()
  {
    // Build must succeed before AddClass adds the class; the declaration order puts big at
    // position 0 and bigs at position 1, which the positional setters and Held rely on.
    EXPECT_EQ(VLX_S_OK, replica.Build(U("wide")));
    AddClass(replica, "Wide",
             {{"big", VLXKDMAttributeType::Long, false},
              {"bigs", VLXKDMAttributeType::Long, true},
              {"small", VLXKDMAttributeType::Integer, false},
              {"smalls", VLXKDMAttributeType::Integer, true}},
             model);
  }
};

// Reads by position and insists on LongType, and the tests expect that tag for the list attribute
// bigs at position 1 as well as for big.
VLXKDMInstanceValue Held(const VLXKDMInstance& x, int position)
{
  VLXKDMInstanceValue value;
  EXPECT_EQ(VLX_S_OK, x.GetValue(position, value));
  EXPECT_EQ(VLXKDMInstanceValue::LongType, value.GetType());
  return value;
}

}  // namespace

TEST(Longs, EveryProxySetterGivesBackTheValueWritten)
{
  Wide w;
  VLXKDMInstance x;
  ASSERT_EQ(VLX_S_OK, w.model.CreateInstance(x));
  using Set = std::function<long(VLXKDMInstance&, long long)>;
  const std::pair<const char*, Set> singles[] = {
      {"by name", [](VLXKDMInstance& i, long long v) { return i.SetValue(U("big"), v); }},
      {"by position", [](VLXKDMInstance& i, long long v) { return i.SetValue(0, v); }},
      {"a long", [](VLXKDMInstance& i, long long v) { return i.SetValue(U("big"), static_cast<long>(v)); }},
      {"a holder", [](VLXKDMInstance& i, long long v) {
         VLXKDMInstanceValue h;
         h.SetLong(v);
         return i.SetValue(0, h);
       }}};
  // Every way writes every edge into the same instance, so each read proves that write replaced
  // the one before; the last write leaves big at LLONG_MAX.
  for (const auto& [way, set] : singles)
    for (const long long v : kEdges) {
      SCOPED_TRACE(std::string(way) + " " + std::to_string(v));
      ASSERT_EQ(VLX_S_OK, set(x, v));
      EXPECT_EQ(v, Held(x, 0).GetLong());
    }
  VLXRawColllonglong all;
  for (const long long v : kEdges) all.Append(v);
  const VLXRawColllonglong three = ListOf<VLXRawColllonglong, long long>({LLONG_MIN, 0, LLONG_MAX});
  using SetList = std::function<long(VLXKDMInstance&)>;
  const std::tuple<const char*, SetList, VLXRawColllonglong> lists[] = {
      {"list by name", [&](VLXKDMInstance& i) { return i.SetValue(U("bigs"), all); }, all},
      {"list by position", [&](VLXKDMInstance& i) { return i.SetValue(1, all); }, all},
      {"variadic", [](VLXKDMInstance& i) { return i.SetValueLongs(U("bigs"), 3, LLONG_MIN, 0LL, LLONG_MAX); }, three},
      {"variadic, none", [](VLXKDMInstance& i) { return i.SetValueLongs(1, 0); }, VLXRawColllonglong()},
      {"list holder", [&](VLXKDMInstance& i) {
         VLXKDMInstanceValue h;
         h.SetListOfLong(three);
         return i.SetValue(U("bigs"), h);
       }, three}};
  for (const auto& [way, set, expected] : lists) {
    SCOPED_TRACE(way);
    ASSERT_EQ(VLX_S_OK, set(x));
    EXPECT_TRUE(Held(x, 1).GetListOfLong() == expected);
  }
  // Each type keeps to its own attributes: nothing is narrowed or widened on the way.
  ClearLastError();
  // Each call mixes 32-bit and 64-bit types (a long long to an Integer, an int to a Long, a Long
  // list to an Integer list, a negative count), and each must fail.
  EXPECT_LT(x.SetValue(U("small"), 5LL), 0);
  EXPECT_LT(x.SetValue(U("big"), 5), 0);
  EXPECT_LT(x.SetValue(U("smalls"), three), 0);
  EXPECT_LT(x.SetValueLongs(U("bigs"), -1), 0);
  // Still LLONG_MAX from the last single write and still three from the list holder, so the
  // refusals changed nothing.
  EXPECT_EQ(LLONG_MAX, Held(x, 0).GetLong());
  EXPECT_TRUE(Held(x, 1).GetListOfLong() == three);
}

TEST(Longs, TheModernLayerTakesEveryIntegerTypeTheAttributeCanHold)
{
  Wide w;
  corvexa::Model model(w.model);
  corvexa::Instance x = model.create();
  // Made before the loop, so each select below also checks that the index follows every overwrite
  // of big.
  model.create_index("big");  // selects below go through it
  for (const long long v : kEdges) {
    SCOPED_TRACE(v);
    x.set("big", static_cast<std::int64_t>(v));
    EXPECT_EQ(v, x.get<std::int64_t>("big"));
    EXPECT_EQ(v, x.get<long long>("big"));
    x.set("big", v);
    // Each select must return exactly x, since x is the model's only instance.
    EXPECT_EQ(std::vector<corvexa::Instance>{x}, model.select("big", v));
  }
  // An int goes to a Long, and a 64-bit value that fits to an Integer: the attribute decides.
  const std::tuple<const char*, std::function<void()>, const char*, long long> writes[] = {
      {"int to Long", [&] { x.set("big", 7); }, "big", 7},
      {"unsigned to Long", [&] { x.set("big", 18446744073709551615ULL >> 1); }, "big", LLONG_MAX},
      {"int64 to Integer", [&] { x.set("small", std::int64_t{INT_MIN}); }, "small", INT_MIN},
      {"short to Integer", [&] { x.set("small", short{-3}); }, "small", -3}};
  for (const auto& [what, write, attribute, expected] : writes) {
    SCOPED_TRACE(what);
    write();
    EXPECT_EQ(expected, x.get<std::int64_t>(attribute));
    EXPECT_EQ(std::vector<corvexa::Instance>{x}, model.select(attribute, expected));
  }
  // A value no Integer can hold just selects nothing here, whereas a value above INT64_MAX makes
  // select throw further down.
  EXPECT_TRUE(model.select("small", 1LL << 40).empty());
  // What an attribute or the type asked for cannot hold is refused, and nothing changes.
  x.set("big", LLONG_MIN);
  // Each case is one past a limit: 1 << 63 unsigned is INT64_MAX + 1, 1 << 31 is INT_MAX + 1, and
  // LLONG_MIN fits neither int, uint64 nor int16.
  const std::pair<const char*, std::function<void()>> refused[] = {
      {"above INT64_MAX", [&] { x.set("big", std::uint64_t{1} << 63); }},
      {"past an Integer", [&] { x.set("small", std::int64_t{1} << 31); }},
      {"Long into int", [&] { (void)x.get<int>("big"); }},
      {"Long into uint64", [&] { (void)x.get<std::uint64_t>("big"); }},
      {"Long into int16", [&] { (void)x.get<std::int16_t>("big"); }},
      {"select above INT64_MAX", [&] { (void)model.select("big", ~0ULL); }}};
  // A call that returns normally is a failure; one that throws must say invalid_argument.
  for (const auto& [what, call] : refused) {
    SCOPED_TRACE(what);
    try {
      call();
      ADD_FAILURE() << "not refused";
    } catch (const corvexa::Error& e) {
      EXPECT_EQ(corvexa::ErrorKind::invalid_argument, e.kind()) << e.what();
    }
  }
  EXPECT_EQ(LLONG_MIN, x.get<std::int64_t>("big"));
  EXPECT_EQ(-3, x.get<int>("small"));
  x.set("big", 42);
  // Instance::get converts by value: 42 fits an int, while LLONG_MIN above was refused.
  EXPECT_EQ(42, x.get<int>("big"));  // a Long that fits reads as an int
  // Lists, and the documents: XML with its schema and the binary form give back every edge.
  const std::vector<std::int64_t> edges(std::begin(kEdges), std::end(kEdges));
  x.set("bigs", edges);
  x.set("smalls", std::vector<int>{INT_MIN, INT_MAX});
  EXPECT_EQ(edges, x.get<std::vector<std::int64_t>>("bigs"));
  // Integer values come back widened to 64 bits.
  EXPECT_EQ((std::vector<std::int64_t>{INT_MIN, INT_MAX}), x.get<std::vector<std::int64_t>>("smalls"));
  EXPECT_EQ(std::vector<corvexa::Instance>{x}, model.select("bigs", edges));
  corvexa::Replica replica(w.replica);
  // Three round trips (XML, binary, compressed binary), each read into a fresh replica.
  for (const corvexa::Replica& back :
       {corvexa::Replica::read_xml_string(replica.xml()), corvexa::Replica::from_binary(replica.binary()),
        corvexa::Replica::from_binary(replica.binary(corvexa::Compression::on))}) {
    // at(0) is x, the only instance this model holds; big is 42 from the last write.
    const corvexa::Instance y = back.model("Wide").instances().at(0);
    EXPECT_EQ(edges, y.get<std::vector<std::int64_t>>("bigs"));
    EXPECT_EQ(42, y.get<std::int64_t>("big"));
    EXPECT_EQ(corvexa::Type::long_integer, back.class_def("Wide").attribute("big").type());
  }
  // A replica built from declarations alone must also keep a long_integer attribute at its lower
  // edge.
  corvexa::Replica declared = corvexa::Replica::create();
  declared.define(
      corvexa::ClassDeclaration("D").attribute(corvexa::AttributeDeclaration("n", corvexa::Type::long_integer)));
  corvexa::Instance d = declared.model("D").create();
  d.set("n", LLONG_MIN);
  EXPECT_EQ(LLONG_MIN, d.get<std::int64_t>("n"));
}

TEST(Longs, BatchesCarryThemBothWaysWholeAndByRow)
{
  Wide w;
  corvexa::Model model(w.model);
  const std::size_t n = std::size(kEdges);
  // One row per edge, six in all; add_column returns the index that set and get take.
  corvexa::Columns in(n);
  const std::size_t big = in.add_column("big", corvexa::Type::long_integer);
  const std::size_t bigs = in.add_column("bigs", corvexa::Type::long_integer, true);
  const std::size_t small = in.add_column("small", corvexa::Type::integer);
  std::vector<std::vector<std::int64_t>> lists;
  for (std::size_t r = 0; r < n; ++r) {
    in.set(big, r, kEdges[r]);
    // For example row 0 gets {LLONG_MIN, LLONG_MAX} and row 2 gets {-1, 0}.
    lists.push_back({kEdges[r], kEdges[n - 1 - r]});
    in.set(bigs, r, lists.back());
    in.set(small, r, std::int64_t(r) - 1);  // the column's type decides: an Integer takes what fits
  }
  // Both writes go to row 0 and must throw; the checks below find row 0 still holding LLONG_MIN
  // and -1, so a refused write leaves its cell alone.
  for (const auto& [what, call] : std::initializer_list<std::pair<const char*, std::function<void()>>>{
           {"above INT64_MAX", [&] { in.set(big, 0, ~0ULL); }},
           {"past an Integer", [&] { in.set(small, 0, std::int64_t{1} << 40); }}}) {
    SCOPED_TRACE(what);
    EXPECT_THROW(call(), corvexa::Error);
  }
  // made[r] is compared with row r below, so instances come back in row order.
  const std::vector<corvexa::Instance> made = in.create_in(model);
  corvexa::Columns out;
  out.add_column("big");
  out.add_column("bigs");
  // out gets no row count; read fills it from the model, and the checks expect rows in the order
  // the instances were created.
  out.read(model);
  EXPECT_EQ(std::vector<std::int64_t>(std::begin(kEdges), std::end(kEdges)), out.column<std::int64_t>(0));
  EXPECT_EQ(lists, out.column<std::vector<std::int64_t>>(1));
  for (std::size_t r = 0; r < n; ++r) {
    EXPECT_EQ(kEdges[r], out.get<std::int64_t>(0, r));
    EXPECT_EQ(lists[r], out.get<std::vector<std::int64_t>>(1, r));
    EXPECT_EQ(kEdges[r], made[r].get<std::int64_t>("big"));
    EXPECT_EQ(static_cast<int>(r) - 1, made[r].get<int>("small"));
  }
  long long last = 0;
  VLXRawColllonglong first;
  // The last row of column 0 holds LLONG_MAX and row 0 of column 1 holds {LLONG_MIN, LLONG_MAX},
  // read back through the proxy.
  EXPECT_EQ(VLX_S_OK, out.proxy().GetLong(0, static_cast<long>(n - 1), last));
  EXPECT_EQ(VLX_S_OK, out.proxy().GetLongs(1, 0, first));
  EXPECT_EQ(LLONG_MAX, last);
  EXPECT_TRUE((first == ListOf<VLXRawColllonglong, long long>({LLONG_MIN, LLONG_MAX})));
  // Unlike Instance::get, a column read checks the column's type rather than the value, so this is
  // type_mismatch, not invalid_argument.
  try {
    (void)out.get<int>(0, 0);
    ADD_FAILURE() << "a Long column read as int";
  } catch (const corvexa::Error& e) {
    EXPECT_EQ(corvexa::ErrorKind::type_mismatch, e.kind()) << e.what();
  }
}
