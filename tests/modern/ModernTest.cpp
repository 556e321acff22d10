// The modern interface: every type through set/get/try_get, iteration, documents and files, the
// misuses that throw, and what it adds to the proxies (bool setters, value-list iteration).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <numeric>
#include <set>

#include "TestSupport.h"
#include "VLXJBXJNIUtilities.h"
#include "corvexa/corvexa.hpp"

using namespace corvexa;
using std::chrono::milliseconds;

namespace {

// Ms builds a date from milliseconds since 1970; negative values lie before it.
time_point Ms(long long ms) { return time_point(milliseconds(ms)); }
// B builds a byte string from small integers, so byte contents can be written inline.
bytes B(std::initializer_list<int> v)
{
  bytes out;
  for (int x : v) out.push_back(std::byte(x));
  return out;
}

// A replica with one attribute of every type, single ("i") and multi-valued ("is"), and one instance.
struct Sample {
  // Each test makes its own replica, so values and instances never leak between tests.
  Replica replica = Replica::create("sample");
  Model model;
  Instance a, b;
  Sample()
  {
    ClassDeclaration declaration("Sample");
    const std::pair<const char*, Type> types[] = {{"i", Type::integer},  {"d", Type::floating}, {"b", Type::boolean},
                                                  {"s", Type::text},     {"t", Type::date},     {"y", Type::bytes},
                                                  {"r", Type::reference}};
    // Each type gets a single attribute and a multi-valued one named with an "s" added. The order
    // is i, is, d, ds, b, bs, and so on, which puts "b" at position 4.
    for (const auto& [name, type] : types) {
      declaration.attribute(AttributeDeclaration(name, type).target("Sample"));
      declaration.attribute(AttributeDeclaration(std::string(name) + "s", type).multi_valued().target("Sample"));
    }
    replica.define(declaration);
    model = replica.model("Sample");
    a = model.create();
    b = model.create();
  }
};

// NaN counts as equal to NaN, and zeros must share their sign, so -0.0 differs from 0.0. Plain ==
// would fail on the first and miss the second.
bool Same(double x, double y) { return std::isnan(x) ? std::isnan(y) : x == y && std::signbit(x) == std::signbit(y); }
// Other types compare with their own ==.
template <class T>
bool Same(const T& x, const T& y)
{
  return x == y;
}
// Vectors of doubles use the same NaN and sign rules element by element.
bool Same(const std::vector<double>& x, const std::vector<double>& y)
{
  return x.size() == y.size() &&
         std::equal(x.begin(), x.end(), y.begin(), [](double p, double q) { return Same(p, q); });
}

// Sets value, reads it back with get and try_get, clears it: try_get is then empty and get throws.
template <class T>
std::function<void(Instance&)> RoundTrip(const char* attribute, T value)
{
  // The attribute and value are captured by copy because the lambda runs later, inside the loop
  // over cases.
  return [attribute, value](Instance& in) {
    SCOPED_TRACE(attribute);
    in.set(attribute, value);
    EXPECT_TRUE(in.has_value(attribute));
    // get and try_get must both give back the exact value; for doubles this means NaN stays NaN
    // and the sign of zero is kept.
    EXPECT_TRUE(Same(value, in.get<T>(attribute)));
    EXPECT_TRUE(Same(value, *in.try_get<T>(attribute)));
    // Once cleared, try_get is empty and get throws, so "no value" is never read as a default.
    in.clear(attribute);
    EXPECT_FALSE(in.try_get<T>(attribute).has_value());
    EXPECT_THROW((void)in.get<T>(attribute), Error);
  };
}

TEST(ModernValues, EveryTypeRoundTrips)
{
  Sample s;
  // HUGE_VAL is positive infinity.
  const double nan = std::nan(""), inf = HUGE_VAL;
  // nul has an embedded zero byte; the length of 3 keeps it from cutting the string at "a".
  const std::string nul("a\0b", 3), emoji = "\xF0\x9F\x98\x80 \xC3\xA9";
  const std::vector<std::function<void(Instance&)>> cases = {
      RoundTrip("i", 0),
      RoundTrip("i", INT_MIN),
      RoundTrip("i", INT_MAX),
      RoundTrip("d", nan),
      RoundTrip("d", -0.0),
      RoundTrip("d", inf),
      RoundTrip("d", 1e-308),
      RoundTrip("b", true),
      RoundTrip("b", false),
      RoundTrip("s", std::string()),
      RoundTrip("s", nul),
      RoundTrip("s", emoji),
      RoundTrip("t", Ms(0)),
      RoundTrip("t", Ms(-1)),
      RoundTrip("t", Ms(-86'400'123)),
      RoundTrip("t", Ms(1'234'567'890'123)),
      RoundTrip("y", bytes()),
      RoundTrip("y", B({0, 255, 0})),
      RoundTrip("r", s.b),
      RoundTrip("is", std::vector<int>()),
      RoundTrip("is", std::vector<int>{INT_MIN, 0, INT_MAX}),
      RoundTrip("ds", std::vector<double>()),
      RoundTrip("ds", std::vector<double>{nan, -0.0, 1.5}),
      RoundTrip("bs", std::vector<bool>()),
      RoundTrip("bs", std::vector<bool>{true, false, true}),
      RoundTrip("ss", std::vector<std::string>()),
      RoundTrip("ss", std::vector<std::string>{"", nul, emoji}),
      RoundTrip("ts", std::vector<time_point>()),
      RoundTrip("ts", std::vector<time_point>{Ms(-1), Ms(999), Ms(-2'208'988'800'001)}),
      RoundTrip("ys", std::vector<bytes>()),
      RoundTrip("ys", std::vector<bytes>{B({}), B({1, 2})}),
      RoundTrip("rs", std::vector<Instance>()),
      RoundTrip("rs", std::vector<Instance>{s.a, s.b, s.a}),
  };
  // Every case runs on the same instance, and each one clears its attribute, so cases do not
  // depend on their order.
  for (const auto& check : cases) check(s.a);
  // Texts in: a literal and a view; finer than milliseconds goes toward the past.
  s.a.set("s", "lit");
  EXPECT_EQ("lit", s.a.get<std::string>("s"));
  // -5 ms plus 300 µs is -4.7 ms. It floors toward the past to -5 ms, where truncation toward zero
  // would give -4.
  s.a.set("t", Ms(-5) + std::chrono::microseconds(300));
  EXPECT_EQ(Ms(-5), s.a.get<time_point>("t"));
  // Other integer types: set when the value fits an int, refused (not truncated) when not.
  s.a.set("i", 3L), s.a.set("i", std::size_t{7}), s.a.set("i", static_cast<short>(-2));
  EXPECT_EQ(-2, s.a.get<int>("i"));
  Columns batch(1);
  batch.add_column("i", Type::integer);
  // An unsigned 5 fits an int, so a batch cell of integer type takes it.
  batch.set(0, 0, 5u);
  EXPECT_EQ(5, batch.get<int>(0, 0));
  // 5,000,000,000 is above INT_MAX (2,147,483,647), 1 << 31 is one above it, and -5,000,000,000 is
  // below INT_MIN. Each must be refused rather than wrapped.
  for (const auto& wide : std::vector<std::function<void()>>{[&] { s.a.set("i", 5'000'000'000LL); },
                                                             [&] { s.a.set("i", std::size_t{1} << 31); },
                                                             [&] { batch.set(0, 0, -5'000'000'000LL); }}) {
    try {
      wide();
      ADD_FAILURE() << "a value wider than an int was taken";
    } catch (const Error& e) {
      EXPECT_EQ(ErrorKind::invalid_argument, e.kind()) << e.detail();
    }
  }
  // After the refusals the earlier values remain, so a refused set writes nothing.
  EXPECT_EQ(-2, s.a.get<int>("i"));
  EXPECT_EQ(5, batch.get<int>(0, 0));
}

// Stops every document operation of the thread while it is set.
struct Stopping {
  // A handler answering 0 stops the operation; the destructor removes it, so later tests run
  // unstopped.
  Stopping()
  {
    VLXKDMReplica::SetProgressHandler([](long long, long long, void*) -> VLXBoolean { return 0; }, nullptr);
  }
  ~Stopping() { VLXKDMReplica::SetProgressHandler(nullptr, nullptr); }
};

// A limit set low while it lives.
struct Limited {
  // name is a pointer, so the caller's string must outlive the object; only string literals are
  // passed here.
  const char* name;
  long long before = 0;
  Limited(const char* limit, long long value) : name(limit)
  {
    // The current value is saved first, so the destructor restores it even when the read inside
    // the lambda throws.
    VLXKDMReplica::GetLimit(VLXUnicodeString(name), before);
    VLXKDMReplica::SetLimit(VLXUnicodeString(name), value);
  }
  ~Limited() { VLXKDMReplica::SetLimit(VLXUnicodeString(name), before); }
};

TEST(ModernErrors, EachFailureHasItsKindAndOneReadableSentence)
{
  Sample s;
  s.a.set("i", 7);
  Replica ruled = Replica::create("ruled");
  // "code" holds at most 3 characters and is mandatory. Neither r1 nor r2 ever gets one, which
  // gives the 2 violations the commit case expects.
  ruled.define(ClassDeclaration("R").attribute(AttributeDeclaration("code", Type::text).length(3).mandatory()));
  Instance r1 = ruled.model("R").create(), r2 = ruled.model("R").create();
  r1.set_id("x");
  Replica faceted = Replica::create("faceted");  // a user's schema: its enumeration is enforced by the Java side
  faceted.insert_schema_string(
      "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:own='urn:corvexa:replica:1'>"
      "<xs:complexType name='F'><xs:sequence>"
      "<xs:element name='status' minOccurs='0'><xs:simpleType><xs:restriction base='xs:string'>"
      "<xs:enumeration value='open'/><xs:enumeration value='paid'/></xs:restriction></xs:simpleType></xs:element>"
      "</xs:sequence></xs:complexType></xs:schema>");
  Instance f1 = faceted.model("F").create();
  // odd is attached to a test-double Java class whose calls fail, so the out_of_memory and java
  // cases come from the Java side itself.
  VLXKDMReplica odd;
  corvexa_test::AttachNew(odd, "com/velmora/tessara/testdoubles/ThrowingReplica");
  const Replica throwing(odd);
  // The document is taken while the sample is still small and valid; the limit and cancel cases
  // read it again.
  const std::string document = s.replica.xml();
  // gone is created and removed at once, so setting a value on it is the "deleted" state error.
  Instance gone = s.model.create();
  s.model.remove(gone);
  using K = ErrorKind;
  const struct {
    ErrorKind kind;
    std::string fragment;
    std::function<void()> misuse;
  } cases[] = {
      {K::not_found, "class 'Sample' has no attribute 'nope'", [&] { (void)s.a.get<int>("nope"); }},
      {K::not_found, "class 'Sample' has no attribute 'nope'", [&] { s.a.set("nope", 1); }},
      {K::not_found, "model of class 'Sample' has no attribute 'nope'", [&] { s.model.create_index("nope"); }},
      {K::not_found, "the attribute 'd' has no value", [&] { (void)s.a.get<double>("d"); }},
      {K::not_found, "the replica has no class 'Nope'", [&] { (void)s.replica.model("Nope"); }},
      {K::not_found, "the class 'Sample' has no attribute 'nope'",
       [&] { (void)s.replica.class_def("Sample").attribute("nope"); }},
      {K::not_found, "position 2 is out of range (size 2)", [&] { (void)s.model.instances()[2]; }},
      {K::invalid_argument, "an empty Instance handle cannot be a value of 'r'", [&] { s.a.set("r", Instance()); }},
      {K::invalid_argument, "offset 0 of the text is not valid UTF-8", [&] { s.a.set("s", "\xFF"); }},
      {K::invalid_argument, "offset 2 of the text is not valid UTF-8", [&] { (void)s.model.find("ab\xC3"); }},
      {K::invalid_argument, "offset 2 of the text is not valid UTF-8", [&] { (void)s.replica.find("ab\xC3"); }},
      {K::invalid_argument, "is looked for with String, not Integer", [&] { (void)s.model.select("s", 1); }},
      {K::invalid_argument, "takes String, not Double", [&] { s.a.set("s", 1.5); }},
      {K::invalid_argument, "the type 9 is not a corvexa::Type",
       [&] { s.replica.define(ClassDeclaration("Odd").attribute("x", static_cast<Type>(9))); }},
      {K::type_mismatch, "the attribute 'i' holds int, not double", [&] { (void)s.a.get<double>("i"); }},
      {K::type_mismatch, "holds int, not std::vector<int>", [&] { (void)s.a.try_get<std::vector<int>>("i"); }},
      {K::constraint, "holds at most 3 characters", [&] { r1.set("code", "abcd"); }},
      {K::constraint, "attribute 'F.status' cannot hold 'sent': allowed are 'open', 'paid'", [&] { f1.set("status", "sent"); }},
      {K::constraint, "already has a live instance with identifier \"x\"", [&] { r2.set_id("x"); }},
      {K::constraint, "commit of replica 'ruled' refused: 2 violations; ", [&] { ruled.commit(); }},
      {K::document, "the XML string", [&] { (void)Replica::read_xml_string("<nope"); }},
      {K::document, "binary replica:",
       [&] {
         (void)Replica::from_binary(B({1, 2, 3}));
       }},
      {K::io, "cannot read XML file '/nonexistent/x.xml': it does not exist",
       [&] { (void)Replica::read_xml_file("/nonexistent/x.xml"); }},
      {K::io, "cannot read binary file '/nonexistent/x.bin': it does not exist",
       [&] { (void)Replica::read_binary_file("/nonexistent/x.bin"); }},
      {K::io, "cannot write binary file '/nonexistent/x.bin': the directory '/nonexistent' does not exist",
       [&] { s.replica.write_binary_file("/nonexistent/x.bin"); }},
      {K::io, "it is not a regular file", [&] { (void)Replica::read_xml_file("/"); }},
      {K::limit, "past the limit maxDocumentSize = 10",
       [&] {
         // The limit of 10 is far below the document's size, and the Limited destructor restores
         // the old limit when the lambda ends.
         const Limited low("maxDocumentSize", 10);
         (void)Replica::read_xml_string(document);
       }},
      {K::cancelled, "stopped by the progress handler",
       [&] {
         const Stopping stop;
         (void)Replica::read_xml_string(document);
       }},
      {K::state, "Replica::name: the handle refers to nothing", [&] { (void)Replica().name(); }},
      {K::state, "Model::create: the handle refers to nothing", [&] { (void)Model().create(); }},
      {K::state, "is deleted: it cannot be changed", [&] { gone.set("i", 1); }},
      {K::out_of_memory, "Replica::xsd: the Java side ran out of memory: Java heap space",
       [&] { (void)throwing.xsd(); }},
      {K::java, "Replica::xml failed: no documents here", [&] { (void)throwing.xml(); }},
  };
  // The distinct kinds seen are collected, so the count at the end proves the table reaches each
  // of them.
  std::set<ErrorKind> kinds;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fragment);
    try {
      c.misuse();
      ADD_FAILURE() << "no exception";
    } catch (const Error& e) {
      const std::string what = e.what(), detail = e.detail();
      EXPECT_EQ(to_string(c.kind), std::string(to_string(e.kind()))) << detail;
      EXPECT_NE(what.find(c.fragment), std::string::npos) << what;
      // The readable message must not carry C++ signature fragments, Java class names or line
      // breaks; those belong only in detail().
      for (const char* leak : {"&)", "\")", "java.", "com.velmora", "\n"})  // no signature or class
        EXPECT_EQ(what.find(leak), std::string::npos) << what;
      EXPECT_LT(e.code(), 0);
      // Each error carries an id and at least one parameter next to its sentence.
      EXPECT_FALSE(e.id().empty() || e.parameters().empty()) << detail;
      // detail() must begin with the operation name, followed by the chain of causes.
      EXPECT_EQ(0u, detail.find(e.operation()));  // the full chain: the operation first, then the cause
      kinds.insert(e.kind());
    }
  }
  // The table covers 11 kinds: not_found, invalid_argument, type_mismatch, constraint, document,
  // io, limit, cancelled, state, out_of_memory and java.
  EXPECT_EQ(11u, kinds.size());
}

TEST(ModernIteration, EmptyAndLargeSetsInOrder)
{
  Sample s;
  Replica r = Replica::create();
  r.define(ClassDeclaration("Empty").attribute("n", Type::integer));
  std::size_t seen = 0;
  // A loop over an empty model runs no body; bool(in) would count any empty handle it yielded.
  for (Instance in : r.model("Empty").instances()) seen += bool(in);
  EXPECT_EQ(0u, seen);
  EXPECT_TRUE(r.model("Empty").instances().empty());

  // 20,000 instances must come back in creation order, each holding its own index.
  const int n = 20'000;
  Model m = r.model("Empty");
  for (int i = 0; i < n; ++i) m.create().set("n", i);
  int expected = 0;
  for (Instance in : m.instances()) EXPECT_EQ(expected++, in.get<int>("n"));
  EXPECT_EQ(n, expected);
  EXPECT_EQ(std::size_t(n), m.instances().size());
}

TEST(ModernSchema, DeclaredClassesAndLayouts)
{
  Replica r = Replica::create("shop");
  r.define(
      ClassDeclaration("Supplier").attribute(AttributeDeclaration("name", Type::text).mandatory().unique().length(40)));
  r.define(ClassDeclaration("Part")
               .abstract()
               .comment("stock")
               .attribute("number", Type::text)
               .attribute(AttributeDeclaration("supplier", Type::reference).target("Supplier")));
  r.define(ClassDeclaration("Bolt").extends("Part").attribute(
      AttributeDeclaration("lengths", Type::integer).multi_valued()));
  std::vector<std::string> layouts;
  // Each layout lists inherited attributes before the class's own, so Bolt gives "number supplier
  // lengths".
  for (const ClassDef& c : r.classes()) {
    std::string line = c.name() + ":";
    for (const AttributeDef& a : c.attributes()) line += " " + a.name();
    layouts.push_back(line);
  }
  EXPECT_EQ((std::vector<std::string>{"Supplier: name", "Part: number supplier", "Bolt: number supplier lengths"}),
            layouts);
  const AttributeDef name = r.class_def("Supplier").attribute("name");
  EXPECT_TRUE(name.mandatory() && name.unique() && !name.multi_valued());
  EXPECT_EQ(40, name.length());
  EXPECT_EQ(Type::text, name.type());
  EXPECT_EQ(std::vector<std::string>{"Supplier"}, r.class_def("Bolt").attribute("supplier").targets());
  EXPECT_TRUE(r.class_def("Bolt").attribute("lengths").multi_valued());
  // own_attributes excludes inherited ones, leaving only "lengths".
  EXPECT_EQ(1u, r.class_def("Bolt").own_attributes().size());
  EXPECT_EQ("Part", r.model("Bolt").class_def().super_name());
  EXPECT_TRUE(r.class_def("Part").is_abstract());
  EXPECT_EQ("stock", r.class_def("Part").comment());
  // A mandatory value missing: commit refuses, naming it.
  r.model("Supplier").create().set_id("S1");
  try {
    r.commit();
    ADD_FAILURE() << "committed";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("name"), std::string::npos) << e.what();
  }
}

TEST(ModernDocuments, FilesStringsLookupsAndStates)
{
  Replica inv = Replica::read_xml_file(CORVEXA_EXAMPLES_DIR "/inventory.xml");
  EXPECT_EQ("inventory", inv.name());
  Model parts = inv.model("Part");
  EXPECT_EQ("P-1001", parts.find("P-1001")->get<std::string>("number"));
  EXPECT_FALSE(parts.find("nope").has_value());
  EXPECT_EQ("Acme Fasteners", inv.find("SUP-ACME")->get<std::string>("name"));
  // The list is matched as given, and one part carries it.
  EXPECT_EQ(1u, parts.select("tags", std::vector<std::string>{"hinge", "brass"}).size());
  // One part numbered "P-1001" plus one Bolt whose "stainless" is false make 2.
  EXPECT_EQ(2u, parts.select("number", "P-1001").size() + inv.model("Bolt").select("stainless", false).size());
  EXPECT_EQ(3u, parts.select("quantity", 1000, true).size() + parts.select("weight", 0.35).size() +
                    inv.model("Bolt").select("lengths", std::vector<int>{10, 20, 30}).size());
  EXPECT_EQ(1u, parts.select_without_value("weight").size());
  // The result taken before the index exists is compared with the result through the index, so
  // both paths must agree.
  const auto scanned = parts.select("quantity", 1000, true);
  parts.create_index("quantity");
  EXPECT_TRUE(parts.has_index("quantity") && !parts.has_index("weight"));
  EXPECT_FALSE(scanned.empty());
  EXPECT_EQ(scanned, parts.select("quantity", 1000, true));
  parts.drop_index("quantity");
  EXPECT_FALSE(parts.has_index("quantity"));
  Instance made = parts.create();
  // A byte identifier makes bytes_id() answer while the text id() stays empty.
  made.set_id(B({9, 9}));
  EXPECT_TRUE(made.is_created() && !made.is_deleted() && made.bytes_id() == B({9, 9}) && !made.id());
  EXPECT_EQ(made, *parts.find(B({9, 9})));
  parts.remove(made);
  EXPECT_EQ("Part", parts.find("P-1002")->class_name());

  const std::string dir = ::testing::TempDir();
  for (Compression c : {Compression::off, Compression::on}) {
    inv.write_binary_file(dir + "/modern.bin", c);
    // Each binary form is read back and compared through its XML text, which must match exactly.
    EXPECT_EQ(inv.xml(), Replica::read_binary_file(dir + "/modern.bin").xml());
    EXPECT_EQ(inv.xml(), Replica::from_binary(inv.binary(c)).xml());
  }
  inv.write_xml_file(dir + "/modern.xml");
  EXPECT_EQ(inv.xml(), Replica::read_xml_file(dir + "/modern.xml").xml());
  inv.write_xsd_file(dir + "/modern.xsd");
  Replica schema = Replica::create();
  schema.insert_schema_file(dir + "/modern.xsd");
  // The replica is rebuilt from the written XSD and then filled from the XML, so the schema file
  // must describe the classes well enough to hold every Part.
  schema.populate_from_xml_string(inv.xml(false));
  EXPECT_EQ(parts.instances().size(), schema.model("Part").instances().size());
  // The string round trip is checked as well; files are removed at the end so reruns start clean.
  EXPECT_EQ(inv.xml(), Replica::read_xml_string(inv.xml()).xml());
  std::remove((dir + "/modern.bin").c_str());
  std::remove((dir + "/modern.xml").c_str());
  std::remove((dir + "/modern.xsd").c_str());
}

// One creation with identifiers and links hands back the instances in row order; texts cross
// exactly (empty, NUL, 4-byte UTF-8), malformed ones and duplicate identifiers are refused whole.
// Text identifiers cross as their bytes: NUL and 4-byte characters kept, each lookup following the
// identifier's changes and the instance's removal.
TEST(ModernDocuments, LookupsByTextFollowIdentifiersAndRemovals)
{
  Sample s;
  // The identifiers include an embedded zero byte, a 4-byte UTF-8 sequence, an empty text and a
  // plain text.
  const std::string ids[] = {std::string("a\0b", 3), "\xF0\x9F\x98\x80", "", "row-1"};
  std::vector<Instance> made;
  for (const std::string& id : ids) {
    made.push_back(s.model.create());
    made.back().set_id(id);
  }
  for (std::size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(made[i], s.model.find(ids[i]).value_or(Instance())) << i;
    EXPECT_EQ(made[i], s.replica.find(ids[i]).value_or(Instance())) << i;
  }
  // "a" must not find "a\0b", so lookups use every byte. A 4-byte text that differs only in its
  // last byte finds nothing.
  EXPECT_FALSE(s.model.find("a") || s.model.find("\xF0\x9F\x98\x81") || s.replica.find("a"));
  made[3].set_id("row-2");
  // After the rename, the old identifier finds nothing.
  EXPECT_FALSE(s.model.find("row-1"));
  EXPECT_EQ(made[3], *s.model.find("row-2"));
  s.model.remove(made[0]);
  // A removed instance is gone from both the model's lookup and the replica's.
  EXPECT_FALSE(s.model.find(ids[0]) || s.replica.find(ids[0]));
  made[1].set("i", 7), made[2].set("i", 7);
  // select answers in creation order.
  EXPECT_EQ((std::vector<Instance>{made[1], made[2]}), s.model.select("i", 7));
}

TEST(ModernColumns, CreationCarriesIdentifiersAndLinksAndAnswersHandles)
{
  Sample s;
  s.a.set_id("a");
  const std::vector<std::string> texts = {"", std::string("x\0y", 3), "\xF0\x9F\x98\x80"};
  Columns batch(3);
  const std::size_t t = batch.add_column("s", Type::text), r = batch.add_column("r", Type::reference);
  // Row 1 gets the empty text as its identifier; rows 0 and 2 get "n" plus their text, so row 0's
  // is plain "n".
  for (std::size_t row = 0; row < 3; ++row) batch.set(t, row, texts[row]), batch.set_id(row, row == 1 ? "" : "n" + texts[row]);
  // Row 0 refers to row 2, row 1 to the existing instance "a", and row 2 back to row 0. Links
  // between rows of the same batch resolve within the one creation.
  batch.link_row(r, 0, 2), batch.link_id(r, 1, "a"), batch.link_row(r, 2, 0);
  const std::vector<Instance> made = batch.create_in(s.model);
  ASSERT_EQ(3u, made.size());
  // Each instance's "r" must hold the instance its row was linked to, in row order.
  EXPECT_EQ((std::vector<Instance>{made[2], s.a, made[0]}),
            (std::vector<Instance>{made[0].get<Instance>("r"), made[1].get<Instance>("r"), made[2].get<Instance>("r")}));
  Columns read;
  read.add_column("s"), read.add_id_column();
  read.read(std::vector<Instance>(made));
  EXPECT_EQ(texts, read.column<std::string>(0));
  // ids() lists row 1's empty identifier as "", and id(1) reports it as having none.
  EXPECT_EQ((std::vector<std::string>{"n", "", "n" + texts[2]}), read.ids());
  EXPECT_FALSE(read.id(1).has_value());

  const std::size_t before = s.model.instances().size();
  // The bad stages are: invalid UTF-8 text, an identifier ("a") already in use, the same new
  // identifier on both rows, and a link to row 5 of a 2-row batch.
  for (const auto& stage : std::vector<std::function<void(Columns&)>>{
           [](Columns& c) { c.set(0, 1, std::string_view("\xC3")); }, [](Columns& c) { c.set_id(0, "a"); },
           [](Columns& c) { c.set_id(0, "z"), c.set_id(1, "z"); }, [](Columns& c) { c.link_row(1, 0, 5); }}) {
    Columns bad(2);
    bad.add_column("s", Type::text), bad.add_column("r", Type::reference);
    stage(bad);
    EXPECT_THROW(bad.create_in(s.model), Error);
  }
  // The instance count is unchanged, so a refused batch creates no row at all.
  EXPECT_EQ(before, s.model.instances().size());
}

TEST(ModernColumns, BatchesWriteAndReadByType)
{
  Sample s;
  const std::string nul("a\0b", 3);
  Columns batch(2);
  const std::size_t i = batch.add_column("i", Type::integer), ss = batch.add_column("ss", Type::text, true),
                    t = batch.add_column("t", Type::date), r = batch.add_column("r", Type::reference);
  batch.set(i, 0, INT_MIN);
  batch.set(ss, 0, std::vector<std::string>{"x", nul});
  batch.set(t, 1, Ms(-1));
  batch.set(r, 1, s.a);
  // The model already holds a and b, so the batch's rows are read back as rows 2 and 3.
  batch.create_in(s.model);
  Columns read;
  for (const char* name : {"i", "ss", "t", "r"}) read.add_column(name);
  read.read(s.model);
  ASSERT_EQ(4u, read.rows());
  EXPECT_EQ(INT_MIN, read.get<int>(i, 2));
  EXPECT_EQ((std::vector<std::string>{"x", nul}), read.get<std::vector<std::string>>(ss, 2));
  EXPECT_EQ(Ms(-1), read.get<time_point>(t, 3));
  EXPECT_EQ(s.a, *read.try_get<Instance>(r, 3));
  // Row 3 was never given "i", so try_get is empty there.
  EXPECT_FALSE(read.try_get<int>(i, 3).has_value());
  // Whole columns read as row by row do, T{} where a row has none; another type is refused.
  const auto byRow = [&](auto none, std::size_t c) {
    std::vector<decltype(none)> out;
    for (std::size_t row = 0; row < read.rows(); ++row) out.push_back(read.try_get<decltype(none)>(c, row).value_or(none));
    return out;
  };
  EXPECT_EQ(byRow(0, i), read.column<int>(i));
  EXPECT_EQ(byRow(time_point{}, t), read.column<time_point>(t));
  EXPECT_EQ(byRow(Instance{}, r), read.column<Instance>(r));
  // An integer column is not read as doubles.
  EXPECT_THROW((void)read.column<double>(i), Error);
  for (const auto& misuse :
       std::vector<std::function<void()>>{[&] { (void)read.get<int>(i, 3); }, [&] { (void)read.get<double>(i, 2); },
                                          [&] { batch.set(i, 9, 1); }, [&] { batch.set(i, 0, 1.5); }})
    EXPECT_THROW(misuse(), Error);

  // The other types, written to an instance and read back from it.
  Columns other(1);
  const std::size_t d = other.add_column("d", Type::floating), b = other.add_column("b", Type::boolean),
                    y = other.add_column("y", Type::bytes), is = other.add_column("is", Type::integer, true),
                    ds = other.add_column("ds", Type::floating, true), bs = other.add_column("bs", Type::boolean, true),
                    ys = other.add_column("ys", Type::bytes, true), rs = other.add_column("rs", Type::reference, true);
  other.set(d, 0, -0.0), other.set(b, 0, true), other.set(y, 0, B({0, 255})), other.set(is, 0, std::vector<int>{1, 2});
  other.set(ds, 0, std::vector<double>{0.5}), other.set(bs, 0, std::vector<bool>{true, false});
  other.set(ys, 0, std::vector<bytes>{B({7}), {}}), other.set(rs, 0, std::vector<Instance>{s.b, s.a});
  // write_to sets each column's value on the given instance, row by row.
  other.write_to({s.a});
  Columns back;
  for (const char* name : {"d", "b", "y", "is", "ds", "bs", "ys", "rs"}) back.add_column(name);
  back.read(std::vector<Instance>{s.a});
  EXPECT_TRUE(Same(-0.0, back.get<double>(d, 0)));
  EXPECT_TRUE(back.get<bool>(b, 0));
  EXPECT_EQ(B({0, 255}), back.get<bytes>(y, 0));
  EXPECT_EQ((std::vector<int>{1, 2}), back.get<std::vector<int>>(is, 0));
  EXPECT_EQ((std::vector<double>{0.5}), back.get<std::vector<double>>(ds, 0));
  // A whole column comes back as one entry per row, here a single row.
  EXPECT_EQ((std::vector<bytes>{B({0, 255})}), back.column<bytes>(y));
  EXPECT_EQ((std::vector<bool>{true}), back.column<bool>(b));
  EXPECT_EQ((std::vector<std::vector<int>>{{1, 2}}), back.column<std::vector<int>>(is));
  EXPECT_EQ((std::vector<std::vector<double>>{{0.5}}), back.column<std::vector<double>>(ds));
  EXPECT_EQ((std::vector<bool>{true, false}), back.get<std::vector<bool>>(bs, 0));
  EXPECT_EQ((std::vector<bytes>{B({7}), {}}), back.get<std::vector<bytes>>(ys, 0));
  EXPECT_EQ((std::vector<Instance>{s.b, s.a}), back.get<std::vector<Instance>>(rs, 0));
  // A one-row batch has no instance to write to in an empty list, so the call is refused.
  EXPECT_THROW(other.write_to({}), Error);
}

TEST(ModernExchange, ReplicaToJavaAndBack)
{
  Replica r = Replica::create("exchanged");
  JavaVM* vm = VLXJBXJNIUtilities::GetJavaVM();
  ASSERT_NE(nullptr, vm);
  JNIEnv* env = nullptr;
  // The test thread is already attached to the JVM, so GetEnv answers JNI_OK without attaching it.
  ASSERT_EQ(JNI_OK, vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_8));
  const jobject java = r.to_java(env);
  EXPECT_EQ("exchanged", Replica::from_java(env, java).name());
  // to_java answers a local reference, which the caller deletes.
  env->DeleteLocalRef(java);
}

// What the corvexa tool reads through this layer besides values: a summary, a composition, a batch's
// columns and a list of dates from it (to the millisecond), features and the progress handler.
TEST(ModernReplica, SummaryCompositionDateListsFeaturesAndProgress)
{
  Sample s;
  EXPECT_NE(std::string::npos, s.replica.to_string().find("sample")) << s.replica.to_string();
  const AttributeDef r = s.replica.class_def("Sample").attribute("r");
  EXPECT_FALSE(r.composition());
  // The change is made through the proxy, and the AttributeDef read earlier sees it, so its
  // accessors read the live definition.
  VLXKDMAttributeDef def(r.proxy());
  ASSERT_EQ(VLX_S_OK, def.SetAggregationType(VLXKDMAggregationType::Composition));
  EXPECT_TRUE(r.composition());
  s.a.set("ts", std::vector<time_point>{Ms(1500), Ms(-2000)});
  Columns batch;
  batch.add_column("ts");
  // Before read() a column added by name has no type and no multiplicity yet.
  EXPECT_FALSE(batch.type(0) || batch.multi_valued(0));  // known once read
  batch.read(std::vector<Instance>{s.a});
  EXPECT_TRUE(batch.attribute(0) == "ts" && batch.type(0) == Type::date && batch.multi_valued(0));
  EXPECT_EQ((std::vector<time_point>{Ms(1500), Ms(-2000)}), batch.get<std::vector<time_point>>(0, 0));

  const std::string xml = s.replica.xml();
  // The feature is global; it is set back to true right after, so later XML output in this test,
  // and in later tests, is indented.
  Replica::set_feature("indent", false);
  const std::string flat = s.replica.xml();
  EXPECT_LT(std::count(flat.begin(), flat.end(), '\n'), 3) << flat;
  Replica::set_feature("indent", true);
  long long heard = 0;
  const struct {
    Replica::ProgressHandler handler;
    bool stops;
  } handlers[] = {{[&](long long done, long long) { return (heard = done) >= 0; }, false},
                  {[](long long, long long) { return false; }, true},
                  {[](long long, long long) -> bool { throw std::runtime_error("no"); }, true},
                  {{}, false}};
  for (const auto& h : handlers) {
    Replica::set_progress_handler(h.handler);
    try {
      (void)Replica::read_xml_string(xml);
      EXPECT_FALSE(h.stops);
    } catch (const Error& e) {
      EXPECT_TRUE(h.stops && e.kind() == ErrorKind::cancelled) << e.detail();
    }
  }
  // The first handler must have been called with positive progress.
  EXPECT_GT(heard, 0);
  try {
    Replica::set_feature("nope", true);
    ADD_FAILURE() << "an unknown feature was taken";
  } catch (const Error& e) {
    EXPECT_EQ(ErrorKind::invalid_argument, e.kind()) << e.detail();
  }
}

// Dates of any year the replica holds come back as stored on every way out: get, lists, batches
// both ways and whole columns, select with and without an index, XML and binary documents.
TEST(ModernDates, EveryPathGivesBackTheStoredDate)
{
  const time_point dates[] = {
      Ms(-62'135'596'800'000), Ms(-62'135'596'800'001),  // 0001-01-01, and the millisecond before (year 0)
      Ms(-31'536'000'000),     Ms(-1),                    // 1969: its first and last millisecond
      Ms(0),                   Ms(1),                     // 1970
      Ms(253'402'300'799'999), Ms(253'402'300'800'000),   // 9999's last millisecond, then year 10000
      time_point::min(),       time_point::max()};        // the ends of 64-bit milliseconds
  for (const time_point& date : dates) {
    SCOPED_TRACE(date.time_since_epoch().count());
    Sample s;
    // The list repeats the date to check that duplicates and order are kept.
    const std::vector<time_point> list = {date, Ms(7), date};
    s.a.set("t", date), s.a.set("ts", list);
    EXPECT_EQ(date, s.a.get<time_point>("t"));
    EXPECT_EQ(list, s.a.get<std::vector<time_point>>("ts"));
    Columns batch(2);
    const std::size_t t = batch.add_column("t", Type::date), ts = batch.add_column("ts", Type::date, true);
    batch.set(t, 1, date), batch.set(ts, 1, list);
    // Only row 1 is set, so row 0 is created with no dates.
    const Instance made = batch.create_in(s.model).at(1);
    for (const std::vector<Instance>& from : {std::vector<Instance>{made, s.a}, std::vector<Instance>{s.b}}) {
      Columns read;
      read.add_column("t"), read.add_column("ts");
      read.read(from);
      // s.b never gets a date, so its read gives one default time_point and empty try_gets.
      const bool has = from[0] != s.b;
      EXPECT_EQ((has ? std::vector<time_point>{date, date} : std::vector<time_point>(1)), read.column<time_point>(0));
      EXPECT_EQ(has, read.try_get<time_point>(0, 0) == date);
      EXPECT_EQ(has, read.try_get<std::vector<time_point>>(1, 0) == list);
    }
    for (bool indexed : {false, true}) {
      if (indexed) s.model.create_index("t"), s.model.create_index("ts");
      // Both holders are found, in creation order, with and without the indexes.
      EXPECT_EQ((std::vector<Instance>{s.a, made}), s.model.select("t", date)) << indexed;
      EXPECT_EQ((std::vector<Instance>{s.a, made}), s.model.select("ts", list)) << indexed;
      // A one-element list matches no instance: list selection compares whole lists, not single
      // elements.
      EXPECT_EQ(std::vector<Instance>{}, s.model.select("ts", std::vector<time_point>{date})) << indexed;
    }
    // Validation is on only for this read, so the XML written for each year must pass as
    // xs:dateTime.
    Replica::set_feature("validate", true);  // the XML's dates are valid xs:dateTime, whatever the year
    const Replica validated = Replica::read_xml_string(s.replica.xml());
    Replica::set_feature("validate", false);
    for (const Replica& back : {validated, Replica::from_binary(s.replica.binary()),
                                Replica::from_binary(s.replica.binary(Compression::on))}) {
      // The first instance of the read-back replica is s.a, the one holding the dates.
      const Instance first = back.model("Sample").instances()[0];
      EXPECT_EQ(date, first.get<time_point>("t"));
      EXPECT_EQ(list, first.get<std::vector<time_point>>("ts"));
    }
  }
}

// Time points of other durations are floored to the millisecond (toward the past, before 1970 too)
// by set, a batch and select alike; one whose milliseconds 64 bits cannot count is refused, never
// wrapped into another date.
TEST(ModernDates, OtherDurationsAreFlooredOrRefused)
{
  using namespace std::chrono;
  using std::chrono::time_point;
  Sample s;
  Columns batch(1);
  batch.add_column("t", Type::date);
  // The comma operator sets the value, then answers what get reads back.
  const auto viaSet = [&](auto when) { return s.a.set("t", when), s.a.get<corvexa::time_point>("t"); };
  const auto viaBatch = [&](auto when) { return batch.set(0, 0, when), batch.get<corvexa::time_point>(0, 0); };
  const struct {
    corvexa::time_point expected, bySet, byBatch;
  } floored[] = {
      {Ms(-1), viaSet(system_clock::time_point(nanoseconds(-1))), viaBatch(system_clock::time_point(nanoseconds(-1)))},
      {Ms(-2), viaSet(time_point<system_clock, microseconds>(microseconds(-1001))),
       viaBatch(time_point<system_clock, duration<int, std::micro>>(duration<int, std::micro>(-1001)))},
      {Ms(1), viaSet(system_clock::time_point(nanoseconds(1'999'999))),
       viaBatch(time_point<system_clock, duration<long long, std::milli>>(duration<long long, std::milli>(1)))},
      {Ms(-62'135'596'800'000), viaSet(time_point<system_clock, seconds>(seconds(-62'135'596'800))),
       viaBatch(time_point<system_clock, hours>(hours(-17'259'888)))},
      {Ms(18'446'744'073'709'551), viaSet(time_point<system_clock, duration<unsigned long long, std::micro>>(
                                        duration<unsigned long long, std::micro>(ULLONG_MAX))),
       viaBatch(time_point<system_clock, duration<unsigned long long, std::micro>>(
           duration<unsigned long long, std::micro>(ULLONG_MAX)))},
  };
  for (const auto& f : floored) EXPECT_TRUE(f.expected == f.bySet && f.expected == f.byBatch) << f.expected.time_since_epoch().count();
  s.a.set("t", Ms(-1));
  EXPECT_EQ(std::vector<Instance>{s.a}, s.model.select("t", system_clock::time_point(nanoseconds(-1))));
  // LLONG_MAX / 100 seconds, times 1,000, overflows 64-bit milliseconds. ULLONG_MAX seconds and
  // hours::min() overflow too.
  const time_point<system_clock, seconds> far(seconds(LLONG_MAX / 100));
  const time_point<system_clock, duration<unsigned long long>> wide(duration<unsigned long long>(ULLONG_MAX));
  for (const auto& refused : std::vector<std::function<void()>>{
           [&] { s.a.set("t", far); }, [&] { s.a.set("t", wide); }, [&] { batch.set(0, 0, far); },
           [&] { (void)s.model.select("t", time_point<system_clock, hours>(hours::min())); }}) {
    try {
      refused();
      ADD_FAILURE() << "a time point beyond 64-bit milliseconds was taken";
    } catch (const Error& e) {
      EXPECT_EQ(ErrorKind::invalid_argument, e.kind()) << e.detail();
      EXPECT_NE(std::string::npos, std::string(e.what()).find("beyond what a date holds")) << e.what();
    }
  }
  // The refused set left the earlier value in place.
  EXPECT_EQ(Ms(-1), s.a.get<corvexa::time_point>("t"));
  // The refused batch set left the cell holding the last floored value.
  EXPECT_EQ(Ms(18'446'744'073'709'551), batch.get<corvexa::time_point>(0, 0));
}

TEST(ProxyAdditions, BoolSettersAndListIteration)
{
  Sample s;
  VLXKDMInstance proxy(s.a.proxy());
  // The bool setters take a name or a position.
  ASSERT_EQ(VLX_S_OK, proxy.SetValue(VLXUnicodeString("b"), true));
  EXPECT_TRUE(s.a.get<bool>("b"));
  ASSERT_EQ(VLX_S_OK, proxy.SetValue(4, false));  // "b" is at position 4
  EXPECT_FALSE(s.a.get<bool>("b"));

  VLXRawCollint ints;
  for (int i = 1; i <= 4; ++i) ints.Append(i);
  // The raw collection's iterators work with standard algorithms: 1 + 2 + 3 + 4 is 10.
  EXPECT_EQ(10, std::accumulate(ints.begin(), ints.end(), 0));
  VLXListValVLXKDMInstance list;
  list.Append(s.a.proxy());
  list.Append(s.b.proxy());
  // Iterating the list of instance proxies builds Instance handles directly.
  std::vector<Instance> out(list.begin(), list.end());
  EXPECT_EQ((std::vector<Instance>{s.a, s.b}), out);
  // The const iterators subtract to give the element count.
  EXPECT_EQ(2, std::as_const(list).end() - std::as_const(list).begin());
}

}  // namespace
