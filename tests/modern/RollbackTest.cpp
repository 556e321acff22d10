// Rollback and the pending changes across the bridge: the arrays of one Java call landed whole in
// both layers, a refused rollback's error, handles to instances a rollback removes or restores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VLXError.h"
#include "VLXJBXJNIUtilities.h"
#include "VLXKDMReplica.h"
#include "corvexa/corvexa.hpp"

using namespace corvexa;

namespace {

// Reads the example file anew on every call, so each test starts from its stored contents and not
// from another test's edits.
Replica Inventory() { return Replica::read_xml_file(CORVEXA_EXAMPLES_DIR "/inventory.xml"); }

// Keeps the order of the input; an instance without an id shows as "(none)", so it still appears
// in a comparison instead of dropping out.
std::vector<std::string> Ids(const std::vector<Instance>& xs)
{
  std::vector<std::string> out;
  for (const Instance& x : xs) out.push_back(x.id().value_or("(none)"));
  return out;
}

TEST(Rollback, ChangesLandWholeAndTheRollbackRestoresTheDocument)
{
  Replica r = Inventory();
  // The document serialized as it was read; after the rollback it must serialize to exactly this
  // text.
  const std::string read = r.xml(true, true);
  // Baseline count of global JNI references; the inner block scopes every handle, so the count
  // after it shows whether changes or handles kept any reference.
  const long globals = VLXJBXJNIUtilities::GetGlobalRefCount();
  {
    Model part = r.model("Part");
    Instance made = part.create();
    made.set_id("P-NEW");
    Instance gone = *part.find("P-1002");
    part.remove(gone);
    r.model("Supplier").find("SUP-NORD")->set("name", "Nordisk Stål AS");
    // Only the id changes here, and the check below expects this instance among the modified ones
    // with an empty attribute list.
    r.model("Bolt").find("B-M6")->set_id("B-M6X");

    // Created holds P-NEW, modified lists the supplier before the bolt, and removed holds an
    // instance equal to the handle taken before the removal.
    const Changes c = r.changes();
    EXPECT_EQ(std::vector<std::string>{"P-NEW"}, Ids(c.created));
    ASSERT_EQ(2u, c.modified.size());
    EXPECT_EQ("SUP-NORD", c.modified[0].instance.id().value_or("?"));
    EXPECT_EQ(std::vector<std::string>{"name"}, c.modified[0].attributes);
    EXPECT_EQ("B-M6X", c.modified[1].instance.id().value_or("?"));
    EXPECT_TRUE(c.modified[1].attributes.empty());
    ASSERT_EQ(1u, c.removed.size());
    EXPECT_TRUE(c.removed[0] == gone);

    // Undoes every pending change: the removed instance returns behind the same handle, and the
    // created one becomes deleted and refuses writes with a state error naming its id.
    r.rollback();
    EXPECT_EQ(read, r.xml(true, true));
    EXPECT_TRUE(r.changes().empty());
    EXPECT_FALSE(gone.is_deleted());  // the same Java object is live again
    EXPECT_TRUE(*part.find("P-1002") == gone);
    EXPECT_TRUE(made.is_deleted());
    try {
      made.set("quantity", 1);
      ADD_FAILURE() << "a rolled-back creation took a value";
    } catch (const Error& e) {
      EXPECT_EQ(ErrorKind::state, e.kind());
      EXPECT_NE(std::string::npos, std::string(e.what()).find("P-NEW")) << e.what();
    }
  }
  EXPECT_EQ(globals, VLXJBXJNIUtilities::GetGlobalRefCount());  // the changes and handles held nothing more
}

TEST(Rollback, ProxyListsAndARefusalNamingTheSchemaEdit)
{
  Replica modern = Inventory();
  VLXKDMReplica r(modern.proxy());
  Instance x = *modern.model("Part").find("P-1001");
  x.set("quantity", 7);
  x.set("weight", 0.5);

  // The output lists are replaced by GetChanges, so the placeholder element must not survive in
  // created.
  VLXListValVLXKDMInstance created, modified, removed;
  created.Append(VLXKDMInstance());  // replaced, not appended to
  ASSERT_EQ(VLX_S_OK, r.GetChanges(created, modified, removed));
  EXPECT_EQ(0, created.Size());
  ASSERT_EQ(1, modified.Size());
  EXPECT_EQ(0, removed.Size());
  VLXListValVLXUnicodeString names;
  // Proxy lists count from 1, so the only modified instance is at position 1 and its two attribute
  // names are at 1 and 2.
  ASSERT_EQ(VLX_S_OK, r.GetChangedAttributes(modified[1], names));
  ASSERT_EQ(2, names.Size());
  EXPECT_STREQ("quantity", names[1].c_str());
  EXPECT_STREQ("weight", names[2].c_str());

  VLXKDMClassDef partClass;
  ASSERT_EQ(VLX_S_OK, r.GetClassDef("Part", partClass));
  // A schema edit since the last commit makes Rollback fail; the error text names the class and
  // the edit, and the instance values stay as they were.
  ASSERT_EQ(VLX_S_OK, partClass.SetQKAComment("changed"));
  const long rc = r.Rollback();
  EXPECT_TRUE(VLX_FAILED(rc));
  VLXError* error = VLXError::VLXGetLastError(rc, nullptr);
  ASSERT_NE(nullptr, error);
  const std::string text(error->GetMessageText().c_str());
  error->Release();
  EXPECT_NE(std::string::npos, text.find("class 'Part' changed its comment since the last commit")) << text;
  EXPECT_EQ(7, x.get<int>("quantity"));  // nothing undone

  // The commit clears the schema edit and fixes 7 as the state to return to, so the next rollback
  // succeeds and undoes only the change to 8.
  modern.commit();
  x.set("quantity", 8);
  EXPECT_EQ(VLX_S_OK, r.Rollback());
  EXPECT_EQ(7, x.get<int>("quantity"));
}

}  // namespace
