// Change handlers: the Java side (NativeChangeListener) keeps each native handler as two numbers, a
// function and a context, and gives every event of its replica to the native method below, on the
// changing thread, after the change. No C++ exception crosses back into Java.
#include <cstdint>
#include <cstdio>
#include <exception>

#include "CallFrame.h"
#include "VLXJBXJNIConverter.h"
#include "VLXJBXJNIHelper.h"
#include "VLXKDMReplica.h"

namespace {

template <class Pointer>
long long AsNumber(Pointer p)
{
  return static_cast<long long>(reinterpret_cast<std::intptr_t>(p));
}

template <class Pointer>
Pointer FromNumber(jlong n)
{
  return reinterpret_cast<Pointer>(static_cast<std::intptr_t>(n));
}

void ReportThrown(const char* what)
{
  std::fprintf(stderr, "corvexa: a change handler threw (%s); the change it heard is complete\n", what);
}

// NativeChangeListener.deliver: one event to one handler. The event's lists are read first; when
// they cannot be (no memory), the Java exception stays pending and Java reports it.
void JNICALL DeliverChange(JNIEnv* env, jclass, jlong function, jlong context, jint kind, jobjectArray instances,
                           jobjectArray attributes)
{
  const corvexa::Running::Afresh afresh;  // the handler's own operations name themselves
  try {
    VLXListValVLXKDMInstance rows;
    VLXListOfVLXUnicodeString names;
    if (corvexa::FrameAccess::Build(rows, env, instances) < 0 ||
        VLXJBXJNIConverter::BuildFromJavaType(env, attributes, names) < 0)
      return;
    const VLXKDMChangeEvent event{static_cast<VLXKDMChangeKind>(kind), &rows, &names};
    FromNumber<VLXKDMChangeHandler>(function)(event, FromNumber<void*>(context));
  } catch (const std::exception& e) {
    ReportThrown(e.what());
  } catch (...) {
    ReportThrown("an exception that is not a std::exception");
  }
}

// NativeChangeListener.release: the context of a removed listener, once no delivery to it runs.
void JNICALL ReleaseContext(JNIEnv*, jclass, jlong releaser, jlong context)
{
  try {
    FromNumber<void (*)(void*)>(releaser)(FromNumber<void*>(context));
  } catch (...) {
    ReportThrown("while its context was released");
  }
}

}  // namespace

long VLXKDMReplica::SetChangeHandler(VLXKDMChangeHandler handler, void* context)
{
  constexpr const char* kName = "VLXKDMReplica::SetChangeHandler(VLXKDMChangeHandler, void*)";
  // The Java member is static (the replica is its argument): the frame's built test is made here.
  JNIEnv* env = nullptr;
  const long built = InitJavaAndTestIsBuilt(env, kName);
  if (built < 0) return built;
  return corvexa::CallStatic(kName, corvexa::slot<corvexa::Slot::NativeChangeListener_set>)
      .with(*this, AsNumber(handler), handler ? AsNumber(context) : 0)
      .run();
}

long corvexa::RegisterChangeNatives(JNIEnv* env, const ReplicaStubs& table)
{
  static const JNINativeMethod methods[] = {
      {const_cast<char*>("deliver"),
       const_cast<char*>("(JJI[Lcom/velmora/tessara/kdmreplica/Instance;[Ljava/lang/String;)V"),
       reinterpret_cast<void*>(&DeliverChange)},
      {const_cast<char*>("release"), const_cast<char*>("(JJ)V"), reinterpret_cast<void*>(&ReleaseContext)},
  };
  return VLXJBXJNIHelper::RegisterNatives(env, table.Class(Slot::NativeChangeListener), methods, 2) == JNI_OK
             ? VLX_S_OK
             : VLX_E_FAIL;
}
