/*
 * Proxy methods for a replica forward to Java in three forms: Construct for Build, Call for
 * operations on this replica, and CallStatic for class-wide settings and for readers that fill a
 * replica given as an out parameter. Progress reports reach C++ through a handler pointer and a
 * context passed to Java as integers. Java gives them back through the native method that
 * RegisterProgressNative installs. The final group converts this proxy to and from a Java replica
 * or a Java holder. Each of those conversions sets exchangedWithJava and ends with the bridge's
 * Java error handling.
 */
#include "VLXKDMReplica.h"

#include <cstdint>

#include "CallFrame.h"
#include "ProxyMembers.h"
#include "VLXJBXJNIUtilities.h"

using namespace corvexa;

VLXKDM_PROXY_DEFINITIONS(VLXKDMReplica)

long VLXKDMReplica::Build() { return Construct(*this, "VLXKDMReplica::Build()", slot<Slot::Replica_new>).construct(); }

long VLXKDMReplica::Build(const VLXUnicodeString& name)
{
  return Construct(*this, "VLXKDMReplica::Build(const VLXUnicodeString&)", slot<Slot::Replica_new_name>)
      .with(name)
      .construct();
}

long VLXKDMReplica::GetName(VLXUnicodeString& name) const
{
  return Call(*this, "VLXKDMReplica::GetName(VLXUnicodeString&)", slot<Slot::Replica_getName>).returning(name);
}

long VLXKDMReplica::SetName(const VLXUnicodeString& name)
{
  // SetName, like ModelSet::Includes, asks the builder for rawConversionCode before adding its
  // argument.
  return Call(*this, "VLXKDMReplica::SetName(const VLXUnicodeString&)", slot<Slot::Replica_setName>)
      .rawConversionCode()
      .with(name)
      .run();
}

long VLXKDMReplica::ToString(VLXUnicodeString& text) const
{
  return Call(*this, "VLXKDMReplica::ToString(VLXUnicodeString&)", slot<Slot::Replica_toString>).returning(text);
}

// Commit and Rollback take no arguments and report only their status.
long VLXKDMReplica::Commit() { return Call(*this, "VLXKDMReplica::Commit()", slot<Slot::Replica_commit>).run(); }

long VLXKDMReplica::Rollback() { return Call(*this, "VLXKDMReplica::Rollback()", slot<Slot::Replica_rollback>).run(); }

long VLXKDMReplica::GetChanges(VLXListValVLXKDMInstance& created, VLXListValVLXKDMInstance& modified,
                               VLXListValVLXKDMInstance& removed) const
{
  // ChangeLists bundles the three out lists so that one Java call fills created, modified and
  // removed together.
  return Call(*this,
              "VLXKDMReplica::GetChanges(VLXListValVLXKDMInstance&, VLXListValVLXKDMInstance&, "
              "VLXListValVLXKDMInstance&)",
              slot<Slot::Replica_getChangeArrays>)
      .returning(ChangeLists{created, modified, removed});
}

long VLXKDMReplica::GetChangedAttributes(const VLXKDMInstance& instance, VLXListValVLXUnicodeString& names) const
{
  return Call(*this, "VLXKDMReplica::GetChangedAttributes(const VLXKDMInstance&, VLXListValVLXUnicodeString&)",
              slot<Slot::Replica_getChangedAttributes>)
      .with(instance)
      .returning(names);
}

long VLXKDMReplica::GetModels(VLXKDMModelSet& models) const
{
  return Call(*this, "VLXKDMReplica::GetModels(VLXKDMModelSet&)", slot<Slot::Replica_getModels>).returning(models);
}

long VLXKDMReplica::GetClassDef(const VLXUnicodeString& className, VLXKDMClassDef& classDef) const
{
  return Call(*this, "VLXKDMReplica::GetClassDef(const VLXUnicodeString&, VLXKDMClassDef&)",
              slot<Slot::Replica_getClassDef>)
      .with(className)
      .returning(classDef);
}

long VLXKDMReplica::GetAttributeDef(const VLXUnicodeString& attributeName, VLXKDMAttributeDef& attributeDef) const
{
  return Call(*this, "VLXKDMReplica::GetAttributeDef(const VLXUnicodeString&, VLXKDMAttributeDef&)",
              slot<Slot::Replica_getAttributeDef>)
      .with(attributeName)
      .returning(attributeDef);
}

long VLXKDMReplica::FindInstance(const VLXUnicodeString& id, VLXKDMInstance& instance) const
{
  return Call(*this, "VLXKDMReplica::FindInstance(const VLXUnicodeString&, VLXKDMInstance&)",
              slot<Slot::Replica_findInstance>)
      .with(id)
      .returning(instance);
}

long VLXKDMReplica::FindInstance(const VLXBinary& id, VLXKDMInstance& instance) const
{
  // This overload shares the findInstance slot with the string overload; only the key's conversion
  // differs.
  return Call(*this, "VLXKDMReplica::FindInstance(const VLXBinary&, VLXKDMInstance&)", slot<Slot::Replica_findInstance>)
      .with(id)
      .returning(instance);
}

// ---- Documents -------------------------------------------------------------------------------

long VLXKDMReplica::SetSchemaLocation(const VLXUnicodeString& location)
{
  // SetSchemaLocation is a static call while GetSchemaLocation below reads from this replica.
  return CallStatic("VLXKDMReplica::SetSchemaLocation(const VLXUnicodeString&)", slot<Slot::Replica_setSchemaLocation>)
      .with(location)
      .run();
}

long VLXKDMReplica::GetSchemaLocation(VLXUnicodeString& location) const
{
  return Call(*this, "VLXKDMReplica::GetSchemaLocation(VLXUnicodeString&)", slot<Slot::Replica_getSchemaLocation>)
      .returning(location);
}

// Features and limits are set by name through static calls, so they are not tied to any one
// replica object.
long VLXKDMReplica::SetFeature(const VLXUnicodeString& name, VLXBoolean value)
{
  return CallStatic("VLXKDMReplica::SetFeature(const VLXUnicodeString&, VLXBoolean)", slot<Slot::Replica_setFeature>)
      .with(name, value)
      .run();
}

long VLXKDMReplica::SetLimit(const VLXUnicodeString& name, long long value)
{
  return CallStatic("VLXKDMReplica::SetLimit(const VLXUnicodeString&, long long)", slot<Slot::Replica_setLimit>)
      .with(name, value)
      .run();
}

// GetLimit is also static and returns the named limit in value.
long VLXKDMReplica::GetLimit(const VLXUnicodeString& name, long long& value)
{
  return CallStatic("VLXKDMReplica::GetLimit(const VLXUnicodeString&, long long&)", slot<Slot::Replica_getLimit>)
      .with(name)
      .returning(value);
}

// The schema folder is class-wide, set and read with CallStatic.
long VLXKDMReplica::SetSchemaFolder(const VLXUnicodeString& folder)
{
  return CallStatic("VLXKDMReplica::SetSchemaFolder(const VLXUnicodeString&)", slot<Slot::Replica_setSchemaFolder>)
      .with(folder)
      .run();
}

long VLXKDMReplica::GetSchemaFolder(VLXUnicodeString& folder)
{
  return CallStatic("VLXKDMReplica::GetSchemaFolder(VLXUnicodeString&)", slot<Slot::Replica_getSchemaFolder>)
      .returning(folder);
}

// The insert and populate methods load schema or XML into this existing replica, from a file path
// or from text.
long VLXKDMReplica::InsertSchemaFile(const VLXUnicodeString& path)
{
  return Call(*this, "VLXKDMReplica::InsertSchemaFile(const VLXUnicodeString&)", slot<Slot::Replica_insertSchemaFile>)
      .with(path)
      .run();
}

long VLXKDMReplica::InsertSchemaString(const VLXUnicodeString& xsd)
{
  return Call(*this, "VLXKDMReplica::InsertSchemaString(const VLXUnicodeString&)",
              slot<Slot::Replica_insertSchemaString>)
      .with(xsd)
      .run();
}

long VLXKDMReplica::PopulatesFromXmlFile(const VLXUnicodeString& path)
{
  return Call(*this, "VLXKDMReplica::PopulatesFromXmlFile(const VLXUnicodeString&)",
              slot<Slot::Replica_populatesFromXmlFile>)
      .with(path)
      .run();
}

long VLXKDMReplica::PopulatesFromXmlString(const VLXUnicodeString& xml)
{
  return Call(*this, "VLXKDMReplica::PopulatesFromXmlString(const VLXUnicodeString&)",
              slot<Slot::Replica_populatesFromXmlString>)
      .with(xml)
      .run();
}

// The static readers build a replica from a file or string and return it through the out
// parameter.
long VLXKDMReplica::ReadFromXmlFile(const VLXUnicodeString& path, VLXKDMReplica& replica)
{
  return CallStatic("VLXKDMReplica::ReadFromXmlFile(const VLXUnicodeString&, VLXKDMReplica&)",
                    slot<Slot::Replica_readFromXmlFile>)
      .with(path)
      .returning(replica);
}

long VLXKDMReplica::ReadFromXmlString(const VLXUnicodeString& xml, VLXKDMReplica& replica)
{
  return CallStatic("VLXKDMReplica::ReadFromXmlString(const VLXUnicodeString&, VLXKDMReplica&)",
                    slot<Slot::Replica_readFromXmlString>)
      .with(xml)
      .returning(replica);
}

long VLXKDMReplica::GetXml(VLXBoolean withSchema, VLXUnicodeString& xml) const
{
  return Call(*this, "VLXKDMReplica::GetXml(VLXBoolean, VLXUnicodeString&)", slot<Slot::Replica_getXml>)
      .with(withSchema)
      .returning(xml);
}

// This overload adds withState and uses its own slot; the one above sends only withSchema.
long VLXKDMReplica::GetXml(VLXBoolean withSchema, VLXBoolean withState, VLXUnicodeString& xml) const
{
  return Call(*this, "VLXKDMReplica::GetXml(VLXBoolean, VLXBoolean, VLXUnicodeString&)",
              slot<Slot::Replica_getXmlWithState>)
      .with(withSchema, withState)
      .returning(xml);
}

long VLXKDMReplica::GetXsd(VLXUnicodeString& xsd) const
{
  return Call(*this, "VLXKDMReplica::GetXsd(VLXUnicodeString&)", slot<Slot::Replica_getXsd>).returning(xsd);
}

// The replica is an argument rather than this object because the Java member is static.
long VLXKDMReplica::GetBinaryFromReplica(const VLXKDMReplica& replica, VLXBoolean compressed, VLXBinary& bytes)
{
  return CallStatic("VLXKDMReplica::GetBinaryFromReplica(const VLXKDMReplica&, VLXBoolean, VLXBinary&)",
                    slot<Slot::Replica_getBinaryFromReplica>)
      .with(replica, compressed)
      .returning(bytes);
}

// This overload passes the compressed flag; the one below uses the slot that works without the
// flag.
long VLXKDMReplica::GetReplicaFromBinary(const VLXBinary& bytes, VLXBoolean compressed, VLXKDMReplica& replica)
{
  return CallStatic("VLXKDMReplica::GetReplicaFromBinary(const VLXBinary&, VLXBoolean, VLXKDMReplica&)",
                    slot<Slot::Replica_getReplicaFromBinary>)
      .with(bytes, compressed)
      .returning(replica);
}

long VLXKDMReplica::GetReplicaFromBinary(const VLXBinary& bytes, VLXKDMReplica& replica)
{
  return CallStatic("VLXKDMReplica::GetReplicaFromBinary(const VLXBinary&, VLXKDMReplica&)",
                    slot<Slot::Replica_getReplicaFromBinaryDetected>)
      .with(bytes)
      .returning(replica);
}

// ---- Files ---------------------------------------------------------------------------------------

long VLXKDMReplica::WriteXmlFile(const VLXUnicodeString& path, VLXBoolean withSchema, VLXBoolean withState) const
{
  // The path and both flags are passed in order, as three arguments of a single call.
  return Call(*this, "VLXKDMReplica::WriteXmlFile(const VLXUnicodeString&, VLXBoolean, VLXBoolean)",
              slot<Slot::Replica_writeXmlFile>)
      .with(path, withSchema, withState)
      .run();
}

long VLXKDMReplica::WriteXsdFile(const VLXUnicodeString& path) const
{
  return Call(*this, "VLXKDMReplica::WriteXsdFile(const VLXUnicodeString&)", slot<Slot::Replica_writeXsdFile>)
      .with(path)
      .run();
}

// The compressed flag is passed with the path, as in GetBinaryFromReplica.
long VLXKDMReplica::WriteBinaryFile(const VLXUnicodeString& path, VLXBoolean compressed) const
{
  return Call(*this, "VLXKDMReplica::WriteBinaryFile(const VLXUnicodeString&, VLXBoolean)",
              slot<Slot::Replica_writeBinaryFile>)
      .with(path, compressed)
      .run();
}

// ReadBinaryFile is the static counterpart of WriteBinaryFile and returns a new replica in the out
// parameter.
long VLXKDMReplica::ReadBinaryFile(const VLXUnicodeString& path, VLXKDMReplica& replica)
{
  return CallStatic("VLXKDMReplica::ReadBinaryFile(const VLXUnicodeString&, VLXKDMReplica&)",
                    slot<Slot::Replica_readBinaryFile>)
      .with(path)
      .returning(replica);
}

// ---- Progress ------------------------------------------------------------------------------------
// The handler and its context cross to Java as two numbers, kept per thread on the Java side, which
// gives them back to the native method below with each report.

long VLXKDMReplica::SetProgressHandler(VLXKDMProgressHandler handler, void* context)
{
  // The pointer is cast through intptr_t and widened to long long to fit a jlong;
  // CallProgressHandler reverses the same steps, and a null handler becomes 0.
  const long long function = static_cast<long long>(reinterpret_cast<std::intptr_t>(handler));
  // Clearing the handler also sends a context of 0, so Java never keeps a context without a
  // handler.
  const long long data = handler ? static_cast<long long>(reinterpret_cast<std::intptr_t>(context)) : 0;
  return CallStatic("VLXKDMReplica::SetProgressHandler(VLXKDMProgressHandler, void*)", slot<Slot::Progress_setNative>)
      .with(function, data)
      .run();
}

namespace {

// Progress.callNative: one report to a handler (one that throws stops the operation).
jboolean JNICALL CallProgressHandler(JNIEnv*, jclass, jlong function, jlong context, jlong done, jlong total)
{
  // This reverses the integer encoding made in SetProgressHandler.
  const auto handler = reinterpret_cast<VLXKDMProgressHandler>(static_cast<std::intptr_t>(function));
  const Running::Afresh afresh;  // the handler's own operations name themselves
  // No C++ exception may unwind through the JNI frame, so every exception is caught here.
  try {
    // The handler's bool result is mapped to JNI_TRUE or JNI_FALSE for the Java caller.
    return handler(done, total, reinterpret_cast<void*>(static_cast<std::intptr_t>(context))) ? JNI_TRUE : JNI_FALSE;
  } catch (...) {
    return JNI_FALSE;
  }
}

}  // namespace

long corvexa::RegisterProgressNative(JNIEnv* env, const ReplicaStubs& table)
{
  // The descriptor (JJJJ)Z must match CallProgressHandler after env and class: four longs for
  // function, context, done and total, and a boolean result. The entry is static, so it outlives
  // the registration call.
  static const JNINativeMethod method = {const_cast<char*>("callNative"), const_cast<char*>("(JJJJ)Z"),
                                         reinterpret_cast<void*>(&CallProgressHandler)};
  // Registers exactly one method on the Progress class and maps the JNI result to VLX_S_OK or
  // VLX_E_FAIL.
  return VLXJBXJNIHelper::RegisterNatives(env, table.Class(Slot::Progress), &method, 1) == JNI_OK ? VLX_S_OK
                                                                                                  : VLX_E_FAIL;
}

// ---- Exchange with Java ------------------------------------------------------------------------
// These run on a Java thread that called native code: they end with the bridge's Java error
// handling instead of the error translation, and the references they hand out belong to the
// calling Java frame.

long VLXKDMReplica::BuildFromJavaType(JNIEnv* env, jobject replica)
{
  // The flag is set before the global reference is taken, so it stays set even when SetGlobalRef
  // fails.
  exchangedWithJava = 1;
  return SetGlobalRef(env, replica);
}

long VLXKDMReplica::ConvertToJavaType(JNIEnv* env, jobject& replica)
{
  const char* const name = "VLXKDMReplica::ConvertToJavaType(JNIEnv*, jobject&)";
  return Guarded(name, [&]() -> long {
    long status = VLX_S_OK;
    // A failed start leaves its reason in status, which is returned without any Java error
    // handling.
    if (!FrameAccess::StartJavaFacing(env, name, status)) return status;
    exchangedWithJava = 1;
    // The caller receives a new local reference; the handle itself stays with this proxy.
    replica = VLXJBXJNIHelper::NewLocalRef(env, GetHandle());
    return VLXJBXJNIUtilities::HandleJavaError(env, status, name, nullptr, 0);
  });
}

long VLXKDMReplica::BuildFromJavaHolder(JNIEnv* env, jobject holder)
{
  const char* const name = "VLXKDMReplica::BuildFromJavaHolder(JNIEnv*, jobject)";
  return Guarded(name, [&]() -> long {
    long status = VLX_S_OK;
    const ReplicaStubs* st = FrameAccess::StartJavaFacing(env, name, status);
    if (!st) return status;
    // The holder's class is checked before getValue is called, and a negative check result is
    // returned at once.
    const long checked = CheckJavaClass(env, holder, static_cast<int>(Slot::ReplicaHolder), name);
    if (checked < 0) return checked;
    // LocalRef deletes the fetched reference at scope end; SetGlobalRef makes the lasting
    // reference from it.
    const LocalRef replica(env,
                           VLXJBXJNIHelper::CallObjectMethod(env, holder, st->Method(Slot::ReplicaHolder_getValue)));
    // If getValue threw, no global reference is taken and exchangedWithJava is left unchanged.
    if (VLXJBXJNIHelper::ExceptionCheck(env)) {
      status = VLX_E_FAIL;
    } else {
      exchangedWithJava = 1;
      status = SetGlobalRef(env, replica.get());
    }
    return VLXJBXJNIUtilities::HandleJavaError(env, status, name, nullptr, 0);
  });
}

long VLXKDMReplica::ConvertToJavaHolder(JNIEnv* env, jobject& holder)
{
  const char* const name = "VLXKDMReplica::ConvertToJavaHolder(JNIEnv*, jobject&)";
  return Guarded(name, [&]() -> long {
    long status = VLX_S_OK;
    const ReplicaStubs* st = FrameAccess::StartJavaFacing(env, name, status);
    if (!st) return status;
    // A null holder means a new one is created below, so the class is checked only for a holder
    // the caller supplied.
    if (holder) {
      const long checked = CheckJavaClass(env, holder, static_cast<int>(Slot::ReplicaHolder), name);
      if (checked < 0) return checked;
    }

    // A holder made here is handed out only when it holds the replica.
    LocalRef created(env, holder ? nullptr
                                 : VLXJBXJNIHelper::NewObject(env, st->Class(Slot::ReplicaHolder),
                                                              st->Method(Slot::ReplicaHolder_new)));
    const jobject target = holder ? holder : created.get();
    // Reached when NewObject returned null.
    if (!target) return VLXJBXJNIUtilities::HandleJavaError(env, VLX_E_FAIL, name, nullptr, 0);

    // The status stays a failure unless conversion and setValue both succeed.
    status = VLX_E_FAIL;
    jobject replica = nullptr;
    // ConvertToJavaType supplies the local reference; owned deletes it after setValue has passed
    // it to the holder.
    if (ConvertToJavaType(env, replica) >= 0) {
      const LocalRef owned(env, replica);
      VLXJBXJNIHelper::CallVoidMethod(env, target, st->Method(Slot::ReplicaHolder_setValue), replica);
      if (!VLXJBXJNIHelper::ExceptionCheck(env)) {
        // release() keeps the new holder from being deleted at scope end; on any failure it is
        // deleted and holder stays null.
        if (!holder) holder = created.release();
        status = VLX_S_OK;
      }
    }
    return VLXJBXJNIUtilities::HandleJavaError(env, status, name, nullptr, 0);
  });
}
