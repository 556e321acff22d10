// The frame's crossings: how each native argument reaches Java (ArgOf) and how each Java result
// lands in a native out-parameter (ResultOf), for texts, lists, byte buffers, primitives and
// proxies; the frame's access to the proxy base; and the refusals the crossings raise. Schema
// enumerations cross in EnumCrossings.h, attribute values in ValueCrossings.h.
#pragma once

#include <exception>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include <jni.h>

#include "ReplicaStubs.h"
#include "VLXBinary.h"
#include "VLXError.h"
#include "VLXJBXException.h"
#include "VLXJBXJNIConverter.h"
#include "VLXJBXJNIHelper.h"
#include "VLXJBXJNIUtilities.h"
#include "VLXListValVLXKDMInstance.h"
#include "VLXJBXLocalRef.h"
#include "VLXKDMInstanceValue.h"
#include "VLXKDMJavaObject.h"
#include "VLXListValVLXUnicodeString.h"
#include "VLXResult.h"
#include "VLXUnicodeString.h"

class VLXKDMAttributeDef;
class VLXKDMAttributeDefList;
class VLXKDMClassDef;
class VLXKDMInstanceSet;
class VLXKDMModel;
class VLXKDMModelSet;
class VLXKDMReplica;

namespace corvexa {

// The one owner of a local reference (from the bridge).
using LocalRef = VLXJBXLocalRef;

// The Java class of each proxy class: the only class its handle may hold (SetHandle checks it at
// run time), and the class its crossings carry into the frame's signature check at compile time.
template <class P>
struct ProxyClass;
#define CORVEXA_PROXY_CLASS(P, S)          \
  template <>                              \
  struct ProxyClass<P> {                   \
    static constexpr Slot kSlot = Slot::S; \
  };
CORVEXA_PROXY_CLASS(VLXKDMAttributeDef, AttributeDef)
CORVEXA_PROXY_CLASS(VLXKDMAttributeDefList, AttributeDefList)
CORVEXA_PROXY_CLASS(VLXKDMClassDef, ClassDef)
CORVEXA_PROXY_CLASS(VLXKDMInstance, Instance)
CORVEXA_PROXY_CLASS(VLXKDMInstanceSet, InstanceSet)
CORVEXA_PROXY_CLASS(VLXKDMModel, Model)
CORVEXA_PROXY_CLASS(VLXKDMModelSet, ModelSet)
CORVEXA_PROXY_CLASS(VLXKDMReplica, Replica)
#undef CORVEXA_PROXY_CLASS

// The frame's access to the proxy base's start-up and binding table.
class FrameAccess {
 public:
  // Steps 1 to 3: the environment, the start of the Java side and, for a proxy, the built test.
  static long Start(VLXKDMJavaObject* self, JNIEnv*& env, const char* name)
  {
    return self ? self->InitJavaAndTestIsBuilt(env, name) : VLXKDMJavaObject::InitJava(env, name);
  }
  static ReplicaStubs* Table() { return VLXKDMJavaObject::_st.load(std::memory_order_acquire); }
  // The bound table for an object attached outside any operation (the Java side is started if no
  // operation has started it); null with the failure in status.
  static const ReplicaStubs* BoundTable(const char* operation, long& status)
  {
    const ReplicaStubs* st = Table();
    if (!st || !st->IsBound()) {
      JNIEnv* started = nullptr;
      status = VLXKDMJavaObject::InitJava(started, operation);
      if (status < 0) return nullptr;
      st = Table();
      status = !st ? VLX_E_FAIL : !st->IsBound() ? st->ReportUnbound(operation) : VLX_S_OK;
      if (status < 0) return nullptr;
    }
    return st;
  }
  // Attaches proxy to object, whose Java class the binding table's method signature establishes.
  static long Attach(VLXKDMJavaObject& proxy, JNIEnv* env, jobject object)
  {
    return proxy.ReplaceGlobalRef(env, object);
  }
  // Proxies of the instances of an Instance[] (null: an empty list).
  static long Build(VLXListValVLXKDMInstance& list, JNIEnv* env, jobject array)
  {
    return VLXKDMJavaObject::BuildFromJavaType(env, array, list);
  }
  // Attaches value to object (not null) and reads its local form; a failure leaves value as it was.
  static long Read(VLXKDMInstanceValue& value, JNIEnv* env, jobject object) { return value.Read(env, object, true); }

  // The start of an operation that Java code calls with its own environment: env is replaced by
  // the calling thread's. Returns the bound table, or null with the operation's result in result.
  static const ReplicaStubs* StartJavaFacing(JNIEnv*& env, const char* name, long& result)
  {
    result = VLXKDMJavaObject::InitJava(env, name);
    if (result < 0) return nullptr;
    const ReplicaStubs* st = Table();
    if (!st)
      result = VLX_E_FAIL;
    else if (!st->IsBound())
      result = st->ReportUnbound(name);
    return st && st->IsBound() ? st : nullptr;
  }
};

// The native method the Java side calls with progress reports (Progress.callNative), registered
// once the binding table is bound; a failure leaves an exception pending.
long RegisterProgressNative(JNIEnv* env, const ReplicaStubs& table);
// The native method that takes the chunks of a diff (Diff.callNative), registered likewise.
long RegisterDiffNative(JNIEnv* env, const ReplicaStubs& table);
// The native methods that give change events to native handlers and release their contexts
// (NativeChangeListener.deliver and release), registered likewise.
long RegisterChangeNatives(JNIEnv* env, const ReplicaStubs& table);

// ---- How a native argument reaches Java ------------------------------------------------------
// J: the JNI type passed; To: the conversion; kOwnsRef: To makes a local reference that the frame
// releases; kEarly: converted before the other arguments (enumeration constants).

template <class T, class = void>
struct ArgOf;

template <class Native, class Java>
struct ConvertedArg {  // converted by the platform converter into a new local reference
  using J = Java;
  static constexpr bool kOwnsRef = true;
  static constexpr bool kEarly = false;
  static long To(JNIEnv* env, const Native& value, J& out)
  {
    return VLXJBXJNIConverter::ConvertToJavaType(env, value, out);
  }
};

template <class T>
struct PassedArg {  // passed as it is
  using J = T;
  static constexpr bool kOwnsRef = false;
  static constexpr bool kEarly = false;
  static long To(JNIEnv*, T value, J& out)
  {
    out = value;
    return VLX_S_OK;
  }
};

// A text: steps 2 and 3 (or the conversion before it) have found no exception pending.
template <>
struct ArgOf<VLXUnicodeString> {
  using J = jstring;
  static constexpr bool kOwnsRef = true;
  static constexpr bool kEarly = false;
  static long To(JNIEnv* env, const VLXUnicodeString& value, J& out)
  {
    return VLXJBXJNIConverter::ConvertToJavaString(env, value, out);
  }
};
template <>
struct ArgOf<VLXListValVLXUnicodeString> : ConvertedArg<VLXListValVLXUnicodeString, jobjectArray> {
  static constexpr Slot kJavaClass = Slot::StringArray;
};
template <>
struct ArgOf<VLXBinary> : ConvertedArg<VLXBinary, jbyteArray> {
};
template <>
struct ArgOf<int> : PassedArg<jint> {
};
template <>
struct ArgOf<long long> : PassedArg<jlong> {
};
// Any non-zero byte is true: Java sees only 0 or 1.
template <>
struct ArgOf<VLXBoolean> {
  using J = jboolean;
  static constexpr bool kOwnsRef = false;
  static constexpr bool kEarly = false;
  static long To(JNIEnv*, VLXBoolean value, J& out)
  {
    out = value != 0 ? JNI_TRUE : JNI_FALSE;
    return VLX_S_OK;
  }
};
template <>
struct ArgOf<jobject> : PassedArg<jobject> {
};

// A proxy argument goes as its handle, without a built test.
template <class P>
struct ArgOf<P, std::enable_if_t<std::is_base_of_v<VLXKDMJavaObject, P>>> {
  using J = jobject;
  static constexpr Slot kJavaClass = ProxyClass<P>::kSlot;
  static constexpr bool kOwnsRef = false;
  static constexpr bool kEarly = false;
  static long To(JNIEnv*, const P& proxy, J& out)
  {
    out = proxy.GetHandle();
    return VLX_S_OK;
  }
};

// ---- How a Java result lands in a native out-parameter ---------------------------------------
// Raw: the JNI result type, which picks the Call*Method; Land: stores it and gives the new status
// (an object result's local reference is released here).

template <class T, class = void>
struct ResultOf;

template <class Native>
struct ConvertedResult {  // read by the platform converter
  using Raw = jobject;
  static long Land(JNIEnv* env, jobject result, Native& out, long)
  {
    LocalRef owned(env, result);
    return VLXJBXJNIConverter::BuildFromJavaType(env, result, out);
  }
};

template <class Native, class Java>
struct PrimitiveResult {  // written as it came; the status stays
  using Raw = Java;
  static long Land(JNIEnv*, Java result, Native& out, long status)
  {
    out = result;
    return status;
  }
};

// Every method answering a VLXUnicodeString is declared to return a java.lang.String, and step 8
// has found no exception: the text is read without checking either again.
template <>
struct ResultOf<VLXUnicodeString> {
  using Raw = jobject;
  static long Land(JNIEnv* env, jobject result, VLXUnicodeString& out, long)
  {
    LocalRef owned(env, result);
    return VLXJBXJNIConverter::BuildFromJavaString(env, static_cast<jstring>(result), out);
  }
};
template <>
struct ResultOf<VLXListValVLXUnicodeString> : ConvertedResult<VLXListValVLXUnicodeString> {
  static constexpr Slot kJavaClass = Slot::StringArray;
};
template <>
struct ResultOf<VLXBinary> : ConvertedResult<VLXBinary> {
};
// An Instance[] becomes proxies of the same Java objects.
template <>
struct ResultOf<VLXListValVLXKDMInstance> {
  using Raw = jobject;
  static constexpr Slot kJavaClass = Slot::InstanceArray;
  static long Land(JNIEnv* env, jobject result, VLXListValVLXKDMInstance& out, long)
  {
    LocalRef owned(env, result);
    return FrameAccess::Build(out, env, result);
  }
};
// The elements of an Instance[] (null: none) attached each to the proxy next() gives: one global
// reference each and no class check of its own (the array's class is established by the caller: the
// method's Instance[] type, checked when it is bound, or a class test). A null element leaves its
// proxy unattached. Stops at the first failure.
template <class Next>
long AttachEach(JNIEnv* env, jobject array, Next next)
{
  const jsize n = array ? VLXJBXJNIHelper::GetArrayLength(env, static_cast<jarray>(array)) : 0;
  for (jsize i = 0; i < n; ++i) {
    LocalRef element(env, VLXJBXJNIHelper::GetObjectArrayElement(env, static_cast<jobjectArray>(array), i));
    if (VLXJBXJNIHelper::ExceptionCheck(env)) return VLX_E_FAIL;
    const long attached = FrameAccess::Attach(next(n), env, element.get());
    if (attached < 0) return attached;
  }
  return VLX_S_OK;
}

// An Instance[] into a vector of proxies, without a heap copy of a proxy each.
template <>
struct ResultOf<std::vector<VLXKDMInstance>> {
  using Raw = jobject;
  static constexpr Slot kJavaClass = Slot::InstanceArray;
  static long Land(JNIEnv* env, jobject result, std::vector<VLXKDMInstance>& out, long status)
  {
    LocalRef owned(env, result);
    std::vector<VLXKDMInstance> landed;
    const long attached = AttachEach(env, result, [&](jsize n) -> VLXKDMInstance& {
      landed.reserve(static_cast<std::size_t>(n));
      return landed.emplace_back();
    });
    if (attached < 0) return attached;
    out = std::move(landed);
    return status;
  }
};
template <>
struct ResultOf<int> : PrimitiveResult<int, jint> {
};
template <>
struct ResultOf<long long> : PrimitiveResult<long long, jlong> {
};
template <>
struct ResultOf<VLXBoolean> : PrimitiveResult<VLXBoolean, jboolean> {
};

// A returned Java object is attached to the out-proxy, even when it is null; a constructor's new
// object to the proxy given to Construct, whose class the build has checked.
struct Attached {
  using Raw = jobject;
  static long Land(JNIEnv* env, jobject result, VLXKDMJavaObject& out, long)
  {
    LocalRef owned(env, result);
    return FrameAccess::Attach(out, env, result);
  }
};
template <class P>
struct ResultOf<P, std::enable_if_t<std::is_base_of_v<VLXKDMJavaObject, P>>> : Attached {
  static constexpr Slot kJavaClass = ProxyClass<P>::kSlot;
};

// A void method: nothing lands, the status stays.
struct NoResult {};
template <>
struct ResultOf<NoResult> {
  using Raw = void;
};

// An operation that ends in another operation of the library (forwardTo): no Java call of its
// own; the other operation's result is the status.
struct Forwarded {
  using Raw = void;
};

// ---- Refusals ---------------------------------------------------------------------------------

// The cause recorded for an operation on a proxy attached to no Java object: the one text that
// tells that failure from the others of its message id.
inline constexpr char kNotAttached[] =
    "the object is not attached to a Java object (it was never built, or its Java object was released)";

// The Java class of object (not null) for an error text: "a java.lang.Long".
inline std::string ClassText(JNIEnv* env, jobject object)
{
  VLXUnicodeString name;
  return VLXJBXJNIUtilities::GetClassName(env, object, name) < 0 ? std::string("of a class whose name cannot be read")
                                                                 : "a " + std::string(name.view());
}

// The operation the calling thread runs through the frame. The outermost one names the refusals of
// the converters and proxies it calls on the way: its caller knows the operation by that name
// alone, not by SetHandle or BuildFromJavaType. Called directly, those name themselves. A handler
// that Java calls back in the middle of an operation starts afresh (Afresh).
class Running {
 public:
  explicit Running(const char* name) : _outer(_current)
  {
    if (!_current) _current = name;
  }
  ~Running() { _current = _outer; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  // The name a refusal reports: the running operation's, or own outside any.
  static const char* Name(const char* own) { return _current ? _current : own; }

  struct Afresh {
    Afresh() : outer(_current) { _current = nullptr; }
    ~Afresh() { _current = outer; }
    Afresh(const Afresh&) = delete;
    Afresh& operator=(const Afresh&) = delete;
    const char* outer;
  };

 private:
  static inline thread_local const char* _current = nullptr;
  const char* _outer;
};

// Records that operation (or the operation running it) was given a value it cannot take (why says
// which and why) as the thread's last error; returns VLX_E_INVALIDARG.
inline long RejectValue(const char* operation, const std::string& why)
{
  return VLXJBXException::Raise(VLX_E_INVALIDARG, VLXJBXMessages::InvalidArgument, {Running::Name(operation), why},
                                __FILE__, __LINE__);
}

// Records that operation could not be completed because a C++ exception was thrown inside it (to
// be called in a catch handler): std::bad_alloc says that what could not be allocated, any other
// exception its text. Returns VLX_E_OUTOFMEMORY for a failed allocation, else VLX_E_FAIL. Throws
// nothing: when even the error cannot be recorded, the last error is cleared rather than left
// describing an older call.
inline long ReportThrown(const char* operation, const char* what = "the memory it needed") noexcept
{
  long code = VLX_E_FAIL;
  try {
    std::string why;
    try {
      throw;
    } catch (const std::bad_alloc&) {
      code = VLX_E_OUTOFMEMORY;
      why = std::string(what) + " could not be allocated";
    } catch (const std::exception& e) {
      why = std::string("an internal error occurred (") + e.what() + ")";
    } catch (...) {
      why = "an internal error of unknown kind occurred";
    }
    return VLXJBXException::Raise(code, VLXJBXMessages::OperationFailed, {operation, why}, __FILE__, __LINE__);
  } catch (...) {
    VLXError::VLXCleanLastError();
    return code;
  }
}

// Runs body (answering a result code) so that no C++ exception leaves operation: one thrown becomes
// the failure ReportThrown records. For the operations that do not run in the call frame.
template <class Body>
long Guarded(const char* operation, Body&& body) noexcept
{
  try {
    return body();
  } catch (...) {
    return ReportThrown(operation);
  }
}

// VLX_S_OK when object is of the Java class in slot cls (or a subclass); otherwise the refusal of
// operation, naming the expected and the actual class (or a null object). No exception may be
// pending.
long CheckClass(JNIEnv* env, const ReplicaStubs& table, jobject object, Slot cls, const char* operation);

}  // namespace corvexa
