// Decimal values through the bridge: the proxy setters (typed, list, variadic, holder), the modern
// layer (get/set, lists, select, batches both ways), the documents and the binary forms; the texts
// each path refuses. (The Java replica's own rules for decimals have their own tests there.)
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "TestSupport.h"
#include "corvexa/columns.hpp"
#include "corvexa/corvexa.hpp"

using namespace corvexa;

namespace {

// The canonical text of kThirty is the text as given, with more digits than a double or a 64-bit
// integer can hold, so any path that changes it has lost digits.
const char* const kThirty = "-123456789012345678901234567890.000000000000000000000000000001";

// Class P declares the single decimal "v" first and the multi-valued "vs" second, so the proxy
// calls below reach them at positions 0 and 1.
struct Decimals {
  Replica replica = Replica::create("decimals");
  Model model;
  Instance a, b;
  Decimals()
  {
    replica.define(ClassDeclaration("P")
                       .attribute(AttributeDeclaration("v", Type::decimal))
                       .attribute(AttributeDeclaration("vs", Type::decimal).multi_valued()));
    model = replica.model("P");
    a = model.create();
    b = model.create();
  }
};

// Decimals compare by value, so 1.0 equals 1.00. Comparing their texts is what shows whether a
// path kept the scale.
std::vector<std::string> Texts(const std::vector<decimal>& values)
{
  std::vector<std::string> out;
  for (const decimal& d : values) out.push_back(d.to_string());
  return out;
}

// The text a decimal is given as, and its canonical text.
const std::pair<const char*, const char*> kTexts[] = {
    {"1.10", "1.10"}, {"-0.0", "0.0"}, {"+5", "5"},        {".5", "0.5"}, {"5.", "5"},
    {"007.50", "7.50"}, {kThirty, kThirty}, {"92233720368547758070", "92233720368547758070"}};

}  // namespace

TEST(Decimals, TextsAreKeptWithTheirScaleThroughEveryPathBothWays)
{
  Decimals s;
  // proxy() hands back a const reference, but the proxy setters are non-const.
  VLXKDMInstance& proxy = const_cast<VLXKDMInstance&>(s.a.proxy());
  for (const auto& [given, canonical] : kTexts) {
    SCOPED_TRACE(given);
    const decimal d(given);
    EXPECT_EQ(canonical, d.to_string());
    s.a.set("v", d);  // modern
    EXPECT_EQ(canonical, s.a.get<decimal>("v").to_string());
    // The typed proxy setter gets the text as given, not the canonical one. The getter must still
    // answer canonically: "007.50" reads back as "7.50" and "-0.0" as "0.0".
    ASSERT_EQ(VLX_S_OK, proxy.SetValue(corvexa_test::U("v"), VLXKDMDecimal(given)));  // proxy, typed, as given
    VLXKDMInstanceValue held;
    ASSERT_EQ(VLX_S_OK, proxy.GetValue(0, held));
    ASSERT_EQ(VLXKDMInstanceValue::DecimalType, held.GetType());
    EXPECT_EQ(canonical, std::string(held.GetDecimal().GetText().view()));
    // The holder filled by the getter is reused and refilled with the given text. This proves that
    // setting from a holder canonicalizes as well.
    held.SetDecimal(VLXKDMDecimal(given));  // the holder
    ASSERT_EQ(VLX_S_OK, proxy.SetValue(0, held));
    // Compared as decimals, so this passes only if the holder path kept the value as well as the
    // text checked above.
    EXPECT_EQ(d, s.a.get<decimal>("v"));
  }
  // lists: the list setter, the variadic one by name and by position, the holder, the modern set
  ASSERT_EQ(VLX_S_OK, const_cast<VLXKDMInstance&>(s.b.proxy()).SetValueDecimals(corvexa_test::U("vs"), 3, "0.1", kThirty, "-0"));
  const std::vector<std::string> three = {"0.1", kThirty, "0"};
  EXPECT_EQ(three, Texts(s.b.get<std::vector<decimal>>("vs")));
  // A count of zero leaves "vs" (position 1) as an empty list, and the getter answers with an
  // empty vector.
  ASSERT_EQ(VLX_S_OK, proxy.SetValueDecimals(1, 0));
  EXPECT_TRUE(s.a.get<std::vector<decimal>>("vs").empty());
  VLXKDMInstanceValue list;
  // b's list is read as a holder and then set on a by name, so the list crosses between instances
  // without passing through text.
  ASSERT_EQ(VLX_S_OK, const_cast<VLXKDMInstance&>(s.b.proxy()).GetValue(1, list));
  ASSERT_EQ(3, list.GetListOfDecimal().Size());
  ASSERT_EQ(VLX_S_OK, proxy.SetValue(corvexa_test::U("vs"), list.GetListOfDecimal()));
  EXPECT_EQ(three, Texts(s.a.get<std::vector<decimal>>("vs")));
  // A decimal attribute is not read as text, whether single or multi-valued.
  EXPECT_THROW((void)s.a.get<std::string>("v"), Error);
  EXPECT_THROW((void)s.a.get<std::vector<std::string>>("vs"), Error);

  // documents and binary forms give back the same texts
  s.a.set("v", decimal("0.1"));
  // The replica is read back three ways: from XML, from uncompressed binary and from compressed
  // binary. Each must give the same texts.
  for (const std::function<Replica()>& back :
       {std::function<Replica()>([&] { return Replica::read_xml_string(s.replica.xml()); }),
        std::function<Replica()>([&] { return Replica::from_binary(s.replica.binary()); }),
        std::function<Replica()>([&] { return Replica::from_binary(s.replica.binary(Compression::on)); })}) {
    Replica r = back();
    std::vector<std::string> values;
    for (const Instance& x : r.model("P").instances()) {
      // "-" marks a missing value, so b's empty "v" keeps its place in the compared sequence.
      values.push_back(x.has_value("v") ? x.get<decimal>("v").to_string() : "-");
      for (const std::string& t : Texts(x.get<std::vector<decimal>>("vs"))) values.push_back(t);
    }
    EXPECT_EQ((std::vector<std::string>{"0.1", "0.1", kThirty, "0", "-", "0.1", kThirty, "0"}),
              values);
  }
  // Byte 4 of the binary form is the version byte that the message refers to.
  EXPECT_EQ(std::byte(2), s.replica.binary()[4]) << "a replica with a Decimal is written in version 2";
  // The type is checked on the multi-valued attribute, so list declarations keep Type::decimal
  // through XML as well.
  EXPECT_EQ(Type::decimal, Replica::read_xml_string(s.replica.xml()).class_def("P").attribute("vs").type());
  EXPECT_NE(std::string::npos, s.replica.xsd().find("type=\"xs:decimal\"")) << s.replica.xsd();
}

TEST(Decimals, ValuesCompareByValueInSelectIndexesAndNatively)
{
  Decimals s;
  s.a.set("v", decimal("0.30"));
  s.b.set("v", decimal("0.3"));
  s.a.set("vs", std::vector<decimal>{decimal(1), decimal("2.50")});
  for (bool indexed : {false, true}) {
    if (indexed) s.model.create_index("v");
    // "0.30" and "0.3" both equal "0.300" by value, so both instances match. The first round scans
    // and the second uses the new index on "v"; "vs" has no index in either round.
    EXPECT_EQ(2u, s.model.select("v", decimal("0.300")).size());
    // List selection compares element by element by value, so {1, 2.50} matches {1.0, 2.5}.
    EXPECT_EQ(1u, s.model.select("vs", std::vector<decimal>{decimal("1.0"), decimal("2.5")}).size());
    EXPECT_TRUE(s.model.select("v", decimal("0.31")).empty());
  }
  EXPECT_TRUE(decimal("1.0") == decimal("1.00") && decimal("-2") < decimal("-1.5") && decimal("0.1") < decimal("0.10001"));
  EXPECT_TRUE(decimal("-0.0") == decimal(0) && decimal(-5LL) < decimal(4u) && decimal("10") > decimal("9.99"));
  // The most negative 64-bit integer converts exactly, with no overflow from taking its magnitude.
  EXPECT_EQ("-9223372036854775808", decimal(INT64_MIN).to_string());
  EXPECT_EQ(0.5, decimal("0.50").to_double());
  EXPECT_EQ(0.1, decimal("0.1").to_double()) << "the nearest double";
  // -0.0 == 0.0 holds either way, so this line cannot see the sign. The signbit check on the next
  // line is what proves the zero comes out positive.
  EXPECT_EQ(-0.0, decimal("-0").to_double());
  EXPECT_FALSE(std::signbit(decimal("-0").to_double())) << "zero has no sign";
}

TEST(Decimals, ABatchCarriesDecimalsBothWays)
{
  Decimals s;
  Columns batch(3);
  // The third argument makes "vs" multi-valued. Rows left unset in a column create instances with
  // no value there.
  const std::size_t v = batch.add_column("v", Type::decimal), vs = batch.add_column("vs", Type::decimal, true);
  batch.set(v, 0, decimal("1.10"));
  batch.set(v, 2, decimal(kThirty));
  batch.set(vs, 1, std::vector<decimal>{decimal("-0.5"), decimal(7)});
  const std::vector<Instance> made = batch.create_in(s.model);
  EXPECT_EQ("1.10", made[0].get<decimal>("v").to_string());
  EXPECT_FALSE(made[1].has_value("v"));
  EXPECT_EQ((std::vector<std::string>{"-0.5", "7"}), Texts(made[1].get<std::vector<decimal>>("vs")));
  Columns read;
  // These columns are added without a type; read() learns the type from the instances, as the next
  // check shows.
  read.add_column("v"), read.add_column("vs");
  read.read(made);
  EXPECT_EQ(Type::decimal, read.type(0));
  EXPECT_EQ(kThirty, read.get<decimal>(0, 2).to_string());
  EXPECT_EQ((std::vector<std::string>{"-0.5", "7"}), Texts(read.get<std::vector<decimal>>(1, 1)));
  // Row 1 was never given "v" in the batch, so the read-back column has no value there.
  EXPECT_FALSE(read.has_value(0, 1));
  try {  // a refusal names the decimal column's type
    (void)read.get<int>(0, 0);
    ADD_FAILURE() << "an int read from a decimal column";
  } catch (const corvexa::Error& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("Decimal")) << e.what();
  }
}

TEST(Decimals, WhatIsNoDecimalIsRefusedNamingItAndChangesNothing)
{
  Decimals s;
  s.a.set("v", decimal("4.2"));
  VLXKDMInstance& proxy = const_cast<VLXKDMInstance&>(s.a.proxy());
  // Each call is refused for a different reason: an exponent, a leading space, one bad element in
  // a list, a bad second variadic text, a null text pointer and an empty text.
  const std::vector<std::function<long()>> refused = {
      [&] { return proxy.SetValue(corvexa_test::U("v"), VLXKDMDecimal("1E3")); },
      [&] { return proxy.SetValue(0, VLXKDMDecimal(" 1")); },
      [&] { return proxy.SetValue(1, corvexa_test::ListOf<VLXListValVLXKDMDecimal>({VLXKDMDecimal("1"), VLXKDMDecimal("1E3")})); },
      [&] { return proxy.SetValueDecimals(1, 2, "1", "1E3"); },
      [&] { return proxy.SetValueDecimals(1, 1, nullptr); },
      [&] { return proxy.SetValue(corvexa_test::U("v"), VLXKDMDecimal("")); }};
  for (const auto& call : refused) {
    const long rc = call();
    EXPECT_LT(rc, 0);
    // The error object behind the negative code is fetched, its text copied, and the object
    // released before the checks.
    VLXError* error = VLXError::VLXGetLastError(rc, nullptr);
    ASSERT_NE(nullptr, error);
    const std::string text(error->GetMessageText().view());
    error->Release();
    EXPECT_TRUE(text.find("1E3") != std::string::npos || text.find("' 1'") != std::string::npos ||
                text.find("''") != std::string::npos || text.find("null pointer") != std::string::npos)
        << text;
    // After each refusal "v" still holds its earlier value, so a failed call leaves the single
    // attribute untouched.
    EXPECT_EQ("4.2", s.a.get<decimal>("v").to_string());
  }
  // Direct construction refuses each text with invalid_argument and quotes it in the message; the
  // empty text shows up as ''.
  for (const char* bad : {"1E3", "1e-3", "abc", "", " 1", "1.2.3", "-", "0x10", "NaN"}) {
    try {
      (void)decimal(bad);
      ADD_FAILURE() << bad;
    } catch (const Error& e) {
      EXPECT_EQ(ErrorKind::invalid_argument, e.kind());
      EXPECT_NE(std::string::npos, std::string(e.what()).find(std::string("'") + bad + "'")) << e.what();
    }
  }
  // These are about 1e400 and 1e-401, outside the double range. Either the construction or
  // to_double throws, so neither infinity nor zero comes back.
  for (const std::string& beyond : {"1" + std::string(400, '0'), "0." + std::string(400, '0') + "1"}) {
    EXPECT_THROW((void)decimal(beyond).to_double(), Error);
  }
  // A double is refused even when its value is exact in decimal.
  EXPECT_THROW(s.a.set("v", 0.5), Error) << "a double is no decimal";
}
