// The schema enumerations: every enumerator set and read back, null answers, values out of range.
#include <functional>
#include "TestSupport.h"

using namespace corvexa_test;

namespace {

// Test doubles that stand in for real Java definitions; the tests below read their int field
// setterCalls to see whether any setter reached Java.
const char* const kNullAttributeDef = "com/velmora/tessara/testdoubles/NullSchema$AttributeDef";
const char* const kNullClassDef = "com/velmora/tessara/testdoubles/NullSchema$ClassDefinition";

// Sets each enumerator through the setter and reads it back through the getter.
template <class E, class Proxy>
void RoundTrip(Proxy& proxy, int count, long (Proxy::*set)(E), long (Proxy::*get)(E&) const)
{
  // Each value from 0 to count - 1 is cast straight to E, so the enumerators must be numbered
  // densely from 0.
  for (int value = 0; value < count; ++value) {
    SCOPED_TRACE(value);
    ASSERT_EQ(VLX_S_OK, (proxy.*set)(static_cast<E>(value)));
    // The out-parameter starts at the mirrored enumerator, so the getter has to write it. With
    // count 2, value 0 starts as 1 and value 1 starts as 0, so an untouched out-parameter fails
    // the check.
    E back = static_cast<E>(count - 1 - value);
    ASSERT_EQ(VLX_S_OK, (proxy.*get)(back));
    EXPECT_EQ(value, static_cast<int>(back));
  }
}

TEST(Enumerations, EveryEnumeratorCrossesBothWays)
{
  VLXKDMAttributeDef attribute;
  ASSERT_EQ(VLX_S_OK, attribute.Build(U("weight"), VLXKDMAttributeType::Double));
  // These counts (3 access modes, 2 aggregation types, 3 visibilities) set where the out-of-range
  // values below begin.
  RoundTrip<VLXKDMAccessMode::Mode>(attribute, 3, &VLXKDMAttributeDef::SetAccessMode,
                                    &VLXKDMAttributeDef::GetAccessMode);
  RoundTrip<VLXKDMAggregationType::Type>(attribute, 2, &VLXKDMAttributeDef::SetAggregationType,
                                         &VLXKDMAttributeDef::GetAggregationType);
  RoundTrip<VLXKDMVisibility::Mode>(attribute, 3, &VLXKDMAttributeDef::SetSoftwareVisibility,
                                    &VLXKDMAttributeDef::GetSoftwareVisibility);

  VLXKDMClassDef classDef;
  ASSERT_EQ(VLX_S_OK, classDef.Build(U("Part")));
  RoundTrip<VLXKDMClassType::Type>(classDef, 2, &VLXKDMClassDef::SetClassType, &VLXKDMClassDef::GetClassType);
  RoundTrip<VLXKDMVisibility::Mode>(classDef, 3, &VLXKDMClassDef::SetSoftwareVisibility,
                                    &VLXKDMClassDef::GetSoftwareVisibility);

  // The attribute type is fixed when the definition is built.
  for (int type = 0; type <= VLXKDMAttributeType::Long; ++type) {
    SCOPED_TRACE(type);
    VLXKDMAttributeDef typed;
    ASSERT_EQ(VLX_S_OK, typed.Build(VLXUnicodeString("a"), static_cast<VLXKDMAttributeType::Type>(type)));
    // The out-parameter starts at an enumerator other than the one being tested: Relationship, or
    // Integer when Relationship is tested. A getter that writes nothing is then caught.
    VLXKDMAttributeType::Type back = VLXKDMAttributeType::Relationship;
    if (type == VLXKDMAttributeType::Relationship) back = VLXKDMAttributeType::Integer;
    ASSERT_EQ(VLX_S_OK, typed.GetAttributeType(back));
    EXPECT_EQ(type, back);
  }
}

// Answers a getter writes into a sentinel.
template <class E, class Proxy>
int Got(Proxy& proxy, long (Proxy::*get)(E&) const, int sentinel)
{
  // The sentinel is cast into E as the starting value. Callers pick one that differs from the
  // answer they expect, so a getter that writes nothing shows up.
  E value = static_cast<E>(sentinel);
  EXPECT_EQ(VLX_S_OK, (proxy.*get)(value));
  return value;
}

// Null answers give the defaults, but leave the aggregation alone.
TEST(Enumerations, NullAnswersGiveTheDefaultsButLeaveTheAggregationAlone)
{
  VLXKDMAttributeDef attribute;
  VLXKDMClassDef classDef;
  AttachNew(attribute, kNullAttributeDef);
  AttachNew(classDef, kNullClassDef);
  // The first five checks expect a default that differs from its sentinel. For example, String is
  // expected from a sentinel of 5.
  EXPECT_EQ(VLXKDMAttributeType::String, Got(attribute, &VLXKDMAttributeDef::GetAttributeType, 5));
  EXPECT_EQ(VLXKDMAccessMode::Read, Got(attribute, &VLXKDMAttributeDef::GetAccessMode, 2));
  EXPECT_EQ(VLXKDMVisibility::Public, Got(attribute, &VLXKDMAttributeDef::GetSoftwareVisibility, 2));
  // Going by the test's name, the aggregation has no default for a null answer and the value
  // already held must survive. The expected value is therefore the one the sentinel 1 starts the
  // variable at.
  EXPECT_EQ(VLXKDMAggregationType::Shared, Got(attribute, &VLXKDMAttributeDef::GetAggregationType, 1));
  EXPECT_EQ(VLXKDMClassType::Class, Got(classDef, &VLXKDMClassDef::GetClassType, 1));
  EXPECT_EQ(VLXKDMVisibility::Public, Got(classDef, &VLXKDMClassDef::GetSoftwareVisibility, 1));
}

// One out-of-range case: what labels the trace, call makes the library call, and message is the
// fatal report expected from it.
struct OutOfRange {
  const char* what;
  std::function<long()> call;
  const char* message;
};

TEST(Enumerations, ValuesOutOfRangeAreReportedAndNeverReachJava)
{
  VLXKDMAttributeDef attribute;
  AttachNew(attribute, kNullAttributeDef);
  VLXKDMClassDef classDef;
  AttachNew(classDef, kNullClassDef);
  VLXKDMAttributeDef built;
  // Each value lies just outside the range that RoundTrip covers. Access mode 3 is one past 0..2,
  // aggregation -1 is below 0, class type 2 is past 0..1, visibility 3 and 7 are past 0..2, and
  // attribute type 9 is past the types.
  const std::vector<OutOfRange> cases = {
      {"SetAccessMode(3)", [&] { return attribute.SetAccessMode(static_cast<VLXKDMAccessMode::Mode>(3)); },
       "AssertionFailed:mode != NULL"},
      {"SetAggregationType(-1)",
       [&] { return attribute.SetAggregationType(static_cast<VLXKDMAggregationType::Type>(-1)); },
       "AssertionFailed:agg != NULL"},
      {"AttributeDef SetSoftwareVisibility(3)",
       [&] { return attribute.SetSoftwareVisibility(static_cast<VLXKDMVisibility::Mode>(3)); },
       "AssertionFailed:vis != NULL"},
      {"SetClassType(2)", [&] { return classDef.SetClassType(static_cast<VLXKDMClassType::Type>(2)); },
       "AssertionFailed:type != NULL"},
      {"ClassDef SetSoftwareVisibility(7)",
       [&] { return classDef.SetSoftwareVisibility(static_cast<VLXKDMVisibility::Mode>(7)); },
       "AssertionFailed:vis != NULL"},
      {"Build(name, 9)", [&] { return built.Build(U("x"), static_cast<VLXKDMAttributeType::Type>(9)); },
       "AssertionFailed:type != NULL"},
  };
  for (const OutOfRange& c : cases) {
    SCOPED_TRACE(c.what);
    // The recorder is made inside the loop, so Reports() holds only the current call's reports.
    // Exactly one is expected.
    FatalRecorder recorder;
    const long rc = c.call();
    EXPECT_LT(rc, 0);
    ASSERT_EQ(1u, FatalRecorder::Reports().size());
    EXPECT_EQ(c.message, FatalRecorder::Reports()[0].message);
    EXPECT_NE(std::string::npos, PeekLastError().text.find("none of its enumerators")) << PeekLastError().text;
  }
  // A setterCalls of 0 shows that every bad value was stopped before any Java setter ran. The
  // failed Build left built without a handle.
  EXPECT_EQ(0, IntField(attribute.GetHandle(), "setterCalls"));
  EXPECT_EQ(0, IntField(classDef.GetHandle(), "setterCalls"));
  EXPECT_EQ(nullptr, built.GetHandle());

  // The type is mapped before the name is converted: a bad type is reported even with a bad name.
  FatalRecorder recorder;
  // The name ends in an incomplete UTF-8 sequence, and the type is still out of range.
  const long raw = built.Build(VLXUnicodeString("bad \xC3"), static_cast<VLXKDMAttributeType::Type>(9));
  // A single report shows the type check failed first, before the name was converted.
  EXPECT_EQ(1u, FatalRecorder::Reports().size());
  EXPECT_LT(raw, 0);
}

}  // namespace
