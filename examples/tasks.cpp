// The everyday tasks of the modern interface, one block each: read a file, query, edit, commit,
// save, hand to Java, call Java, fill in bulk. docs/tasks.md shows the blocks between the [name]
// markers, so the page's code is the code built and run here (ctest corvexa_tasks_example), which
// checks what each block did. Usage: corvexa-tasks [folder with inventory.xml]; it writes files in
// the current directory.
#include <corvexa/corvexa.hpp>
#include <corvexa/columns.hpp>
#include <corvexa/java.hpp>

#include <VLXJBXJNIUtilities.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

int failures = 0;

void expect(bool ok, const char* what)
{
  if (!ok) {
    std::cerr << "FAILED: " << what << '\n';
    ++failures;
  }
}

//! [java]
// Inside a native method called from Java: env is the caller's, the result its local reference.
jobject hand_to_java(JNIEnv* env, const corvexa::Replica& inv) { return inv.to_java(env); }

corvexa::Replica take_from_java(JNIEnv* env, jobject replica) { return corvexa::Replica::from_java(env, replica); }
//! [java]

}  // namespace

int main(int argc, char** argv)
try {
  const std::string folder = argc > 1 ? argv[1] : CORVEXA_EXAMPLES_DIR;

  //! [read]
  // Schema and data from one XML file; its schema is found at its schema location.
  corvexa::Replica inv = corvexa::Replica::read_xml_file(folder + "/inventory.xml");
  corvexa::Model parts = inv.model("Part");
  std::cout << parts.instances().size() << " parts\n";
  //! [read]
  expect(parts.instances().size() == 2, "read: two parts");

  //! [query]
  // By identifier (an index: as fast among a million instances as among ten), then by value.
  std::optional<corvexa::Instance> acme = inv.find("SUP-ACME");
  std::vector<corvexa::Instance> from_acme = parts.select("supplier", *acme);
  std::vector<corvexa::Instance> stainless = inv.model("Bolt").select("stainless", true);
  for (const corvexa::Instance& p : parts.instances())
    std::cout << p.get<std::string>("number") << ": " << p.try_get<double>("weight").value_or(0) << " kg\n";
  //! [query]
  expect(acme && from_acme.size() == 1 && stainless.size() == 2, "query: one part from Acme, two stainless bolts");

  //! [edit]
  // Typed values by name; a value of the wrong type throws and changes nothing.
  corvexa::Instance hinge = parts.create();
  hinge.set_id("P-2001");
  hinge.set("number", "P-2001");
  hinge.set("quantity", 12);
  hinge.set("tags", std::vector<std::string>{"hinge", "steel"});
  hinge.set("supplier", *acme);
  for (corvexa::Instance p : parts.instances())
    if (p.get<int>("quantity") < 10) p.set("quantity", 100);
  //! [edit]
  expect(hinge.is_created() && (*inv.find("P-1002")).get<int>("quantity") == 100, "edit");

  //! [commit]
  // Checks every constraint of the schema; a violation throws, listing them all, and changes nothing.
  corvexa::Instance unnamed = parts.create();  // no number, which is mandatory
  try {
    inv.commit();
  } catch (const corvexa::Error& e) {
    std::cout << "refused: " << e.cause() << '\n';
  }
  parts.remove(unnamed);
  inv.commit();  // the pending changes are now permanent
  //! [commit]
  expect(!hinge.is_created() && parts.instances().size() == 3, "commit");

  //! [save]
  // Written to a temporary file beside the target, renamed into place when complete.
  inv.write_xml_file("inventory-out.xml");
  inv.write_binary_file("inventory.bin", corvexa::Compression::on);
  corvexa::Replica back = corvexa::Replica::read_binary_file("inventory.bin");
  //! [save]
  expect(back.model("Part").instances().size() == 3 &&
             corvexa::Replica::read_xml_file("inventory-out.xml").find("P-2001").has_value(),
         "save and read back");

  // In a native method env comes from Java; here the library's own JVM lends it.
  JNIEnv* env = nullptr;
  expect(VLXJBXJNIUtilities::GetJNIEnv(env, {}) == VLX_S_OK, "the thread's Java environment");
  jobject java = hand_to_java(env, inv);
  expect(take_from_java(env, java).find("P-2001").has_value(), "hand to Java and back");
  env->DeleteLocalRef(java);

  //! [call java]
  // A static method of a class on the JVM's class path (an application's own is put there with
  // VLXJBX_CLASSPATH): here public static Replica readFromXmlString(String xml) of the replica's.
  corvexa::Replica copy = corvexa::java::call_static<corvexa::Replica>(
      "com/velmora/tessara/kdmreplica/Replica", "readFromXmlString", inv.xml());
  //! [call java]
  expect(copy.find("P-2001").has_value() && copy.proxy() != inv.proxy(), "call Java");

  //! [bulk]
  // Many instances in one call: one column per attribute, one row per new instance.
  const std::size_t rows = 1000;
  corvexa::Columns batch(rows);
  const std::size_t number = batch.add_column("number", corvexa::Type::text);
  const std::size_t quantity = batch.add_column("quantity", corvexa::Type::integer);
  const std::size_t tags = batch.add_column("tags", corvexa::Type::text, true);
  for (std::size_t r = 0; r < rows; ++r) {
    batch.set(number, r, "Q-" + std::to_string(r));
    batch.set(quantity, r, static_cast<int>(r));
    batch.set(tags, r, std::vector<std::string>{"bulk"});
  }
  batch.create_in(parts);  // all or nothing: a refused value throws, naming its row and attribute

  corvexa::Columns read;  // and back, one row per live instance
  const std::size_t counts = read.add_column("quantity");
  read.read(parts);
  //! [bulk]
  expect(read.rows() == 3 + rows && read.get<int>(counts, 3 + rows - 1) == static_cast<int>(rows) - 1, "bulk");

  std::cout << (failures == 0 ? "every task as expected\n" : "some tasks went wrong\n");
  return failures == 0 ? 0 : 1;
} catch (const corvexa::Error& e) {
  std::cerr << e.what() << '\n';
  return 1;
}
