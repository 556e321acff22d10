// corvexa::diff across the bridge: records decoded whole (UTF-8, absent texts, positions), chunks
// past the first, the stop, an exception of the caller's function, and calls back into a replica.
#include <gtest/gtest.h>

#include <stdexcept>

#include "VLXJBXJNIUtilities.h"
#include "corvexa/corvexa.hpp"

using namespace corvexa;

namespace {

Replica Inventory() { return Replica::read_xml_file(CORVEXA_EXAMPLES_DIR "/inventory.xml"); }

TEST(Diff, RecordsCrossWhole)
{
  Replica a = Inventory(), b = Inventory();
  const long globals = VLXJBXJNIUtilities::GetGlobalRefCount();
  EXPECT_TRUE(diff(a, b).empty());
  b.model("Supplier").find("SUP-NORD")->set("name", "Nordisk Stål AS");
  b.model("Part").find("P-1002")->clear("quantity");
  const std::vector<Difference> found = diff(a, b);
  ASSERT_EQ(2u, found.size());
  const Difference& name = found[0];
  EXPECT_EQ(Difference::Kind::value_differs, name.kind);
  EXPECT_EQ("Supplier", name.class_name);
  EXPECT_EQ("name", name.attribute);
  EXPECT_EQ(Difference::Match::identifier, name.match);
  EXPECT_EQ("SUP-NORD", name.identifier.value_or("?"));
  EXPECT_EQ(1, name.position_a);
  EXPECT_EQ(1, name.position_b);
  EXPECT_EQ("Nordisk Stål", name.a.value_or("?"));
  EXPECT_EQ("Nordisk Stål AS", name.b.value_or("?"));
  EXPECT_EQ("value differs: Part.quantity id=P-1002: 0 -> (no value)", to_string(found[1]));
  EXPECT_EQ(globals, VLXJBXJNIUtilities::GetGlobalRefCount());
}

TEST(Diff, ManyChunksStopAndTheCallersFunction)
{
  Replica a = Inventory(), b = Inventory();
  Model parts = a.model("Part");
  for (int i = 0; i < 2500; ++i) parts.create().set("number", "N" + std::to_string(i));
  long long next = 2, seen = 0;  // two parts were there: the new ones follow, in order, over several chunks
  EXPECT_TRUE(diff(a, b, [&](const Difference& d) {
    EXPECT_EQ(Difference::Kind::only_in_a, d.kind);
    EXPECT_EQ(Difference::Match::position, d.match);
    EXPECT_FALSE(d.identifier);
    EXPECT_EQ(next++, d.position_a);
    return ++seen > 0;
  }));
  EXPECT_EQ(2502, next);

  seen = 0;
  EXPECT_FALSE(diff(a, b, [&](const Difference&) { return ++seen < 1500; }));
  EXPECT_EQ(1500, seen);
  EXPECT_THROW(diff(a, b, [](const Difference&) -> bool { throw std::logic_error("mine"); }), std::logic_error);

  // A call into a compared replica fails at once instead of waiting for the walk's locks; another
  // replica is free, and both are free again once the walk is over.
  Replica other = Inventory();
  diff(a, b, [&](const Difference&) {
    try {
      (void)parts.create();
      ADD_FAILURE() << "a replica under a diff took a write";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("replica 'inventory' is busy in a diff"), std::string::npos) << e.what();
    }
    (void)other.model("Part").create();
    return false;
  });
  (void)parts.create();
  EXPECT_THROW(diff(a, Replica(), [](const Difference&) { return true; }), Error);
}

}  // namespace
