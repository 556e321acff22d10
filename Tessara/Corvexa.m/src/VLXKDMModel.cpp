/*
 * Proxy methods for a model forward each call to a Java member through the bridge's call builder
 * and return a long status. Build uses Construct, and every other method uses Call on this object.
 * Each call names a slot and an operation string, adds its arguments with with(), and ends with
 * returning() for an out parameter or run() when there is none. A local conversion lets
 * SelectInstances pass its compared value as Java null when the holder has no type.
 */
#include "VLXKDMModel.h"

#include "CallFrame.h"
#include "ProxyMembers.h"
#include "VLXKDMReplica.h"

using namespace corvexa;

namespace {
// The value a selection compares with: a holder without type stands for no value (Java null).
struct Compared {
  // A reference, not a copy: the caller's value must stay alive until the call has converted it,
  // which holds inside SelectInstances.
  VLXKDMInstanceValue& value;
};
}  // namespace

// Teaches the call builder to turn a Compared argument into a jobject, so SelectInstances can pass
// null where an ordinary value conversion would not.
template <>
struct corvexa::ArgOf<Compared> {
  using J = jobject;
  static constexpr bool kOwnsRef = false;
  static constexpr bool kEarly = true;
  static long To(JNIEnv* env, const Compared& arg, J& out)
  {
    // Only a type of exactly -1 yields null, and the status is still success.
    if (arg.value.GetType() == static_cast<VLXKDMInstanceValue::Type>(-1)) {
      out = nullptr;
      return VLX_S_OK;
    }
    // Any typed value is converted by the RemoteForm conversion.
    return ArgOf<RemoteForm>::To(env, Remote(arg.value), out);
  }
};

VLXKDM_PROXY_DEFINITIONS(VLXKDMModel)

long VLXKDMModel::Build(const VLXKDMClassDef& classDef)
{
  // Construct is used because no Java object exists yet; the class definition is the only
  // constructor argument.
  return Construct(*this, "VLXKDMModel::Build(const VLXKDMClassDef&)", slot<Slot::Model_new_classDef>)
      .with(classDef)
      .construct();
}

long VLXKDMModel::CreateInstance(VLXKDMInstance& instance)
{
  return Call(*this, "VLXKDMModel::CreateInstance(VLXKDMInstance&)", slot<Slot::Model_createInstance>)
      .returning(instance);
}

long VLXKDMModel::GetClassDef(VLXKDMClassDef& classDef) const
{
  return Call(*this, "VLXKDMModel::GetClassDef(VLXKDMClassDef&)", slot<Slot::Model_getClassDef>).returning(classDef);
}

long VLXKDMModel::GetInstances(VLXKDMInstanceSet& instances) const
{
  return Call(*this, "VLXKDMModel::GetInstances(VLXKDMInstanceSet&)", slot<Slot::Model_getInstances>)
      .returning(instances);
}

// Both FindInstance overloads use the same slot; only the converted key differs, a string here and
// binary bytes below.
long VLXKDMModel::FindInstance(const VLXUnicodeString& id, VLXKDMInstance& instance) const
{
  return Call(*this, "VLXKDMModel::FindInstance(const VLXUnicodeString&, VLXKDMInstance&)",
              slot<Slot::Model_findInstance>)
      .with(id)
      .returning(instance);
}

long VLXKDMModel::FindInstance(const VLXBinary& id, VLXKDMInstance& instance) const
{
  return Call(*this, "VLXKDMModel::FindInstance(const VLXBinary&, VLXKDMInstance&)", slot<Slot::Model_findInstance>)
      .with(id)
      .returning(instance);
}

long VLXKDMModel::SelectInstances(const VLXUnicodeString& attribute, VLXKDMInstanceValue& value,
                                  VLXBoolean withSubclasses, VLXListValVLXKDMInstance& instances) const
{
  // The value is wrapped in Compared so the specialization above picks null or the remote form;
  // the attribute and withSubclasses convert in the usual way.
  return Call(*this,
              "VLXKDMModel::SelectInstances(const VLXUnicodeString&, VLXKDMInstanceValue&, VLXBoolean, "
              "VLXListValVLXKDMInstance&)",
              slot<Slot::Model_selectInstances>)
      .with(attribute, Compared{value}, withSubclasses)
      .returning(instances);
}

// CreateIndex and DropIndex produce no result, so they end with run() and report only the status.
long VLXKDMModel::CreateIndex(const VLXUnicodeString& attribute)
{
  return Call(*this, "VLXKDMModel::CreateIndex(const VLXUnicodeString&)", slot<Slot::Model_createIndex>)
      .with(attribute)
      .run();
}

long VLXKDMModel::DropIndex(const VLXUnicodeString& attribute)
{
  return Call(*this, "VLXKDMModel::DropIndex(const VLXUnicodeString&)", slot<Slot::Model_dropIndex>)
      .with(attribute)
      .run();
}

// HasIndex is the read side of CreateIndex and DropIndex, and reports through its out flag.
long VLXKDMModel::HasIndex(const VLXUnicodeString& attribute, VLXBoolean& indexed) const
{
  return Call(*this, "VLXKDMModel::HasIndex(const VLXUnicodeString&, VLXBoolean&)", slot<Slot::Model_hasIndex>)
      .with(attribute)
      .returning(indexed);
}

long VLXKDMModel::GetReplica(VLXKDMReplica& replica) const
{
  return Call(*this, "VLXKDMModel::GetReplica(VLXKDMReplica&)", slot<Slot::Model_getReplica>).returning(replica);
}

long VLXKDMModel::ToString(VLXUnicodeString& text) const
{
  return Call(*this, "VLXKDMModel::ToString(VLXUnicodeString&)", slot<Slot::Model_toString>).returning(text);
}
