// The value converters of the proxy base: boxed scalars, dates, instances, and lists of dates,
// byte buffers and instances, between their native form and Java objects.
//
// Every local reference made here is owned by a LocalRef, so no path leaves one behind; a Java
// object handed to the caller is released from its holder only once the whole conversion has
// succeeded. No Java call is made with an exception pending or on a null object.
#include <climits>
#include <ctime>
#include <string>
#include <type_traits>

#include "CallFrame.h"
#include "VLXKDMInstance.h"
#include "VLXJBXJNIUtilities.h"
#include "VLXListValVLXBinary.h"
#include "VLXListValVLXKDMInstance.h"
#include "VLXListValVLXKDMDecimal.h"
#include "VLXListValVLXTime.h"
#include "VLXTime.h"

using namespace corvexa;

namespace {

using H = VLXJBXJNIHelper;

// The unit whose path the converters' precondition reports carry.
// Fixed report path (and lines): callers and their tests match on them; keep them as they are.
const char* const kSource = "Tessara\\Corvexa.m\\src\\VLXKDMJavaObject.cpp";
const int kLineUnattachedInstance = 157;
const int kLineUnattachedElement = 192;

const char* const kBuildBoolean = "VLXKDMJavaObject::BuildFromJavaType(JNIEnv*, jobject, VLXBoolean&)";
const char* const kBuildInt = "VLXKDMJavaObject::BuildFromJavaType(JNIEnv*, jobject, int&)";
const char* const kBuildLong = "VLXKDMJavaObject::BuildFromJavaType(JNIEnv*, jobject, long long&)";
const char* const kBuildDouble = "VLXKDMJavaObject::BuildFromJavaType(JNIEnv*, jobject, double&)";
const char* const kBuildTime = "VLXKDMJavaObject::BuildFromJavaType(JNIEnv*, jobject, VLXTime&)";
const char* const kBuildInstance = "VLXKDMJavaObject::BuildFromJavaType(JNIEnv*, jobject, VLXKDMInstance&)";
const char* const kBuildTimes = "VLXKDMJavaObject::BuildFromJavaType(JNIEnv*, jobject, VLXListOfVLXTime&)";
const char* const kBuildBinaries = "VLXKDMJavaObject::BuildFromJavaType(JNIEnv*, jobject, VLXListOfVLXBinary&)";
const char* const kBuildInstances = "VLXKDMJavaObject::BuildFromJavaType(JNIEnv*, jobject, VLXListOfVLXKDMInstance&)";
const char* const kConvertInt = "VLXKDMJavaObject::ConvertToJavaType(JNIEnv*, int, jobject&)";
const char* const kConvertLong = "VLXKDMJavaObject::ConvertToJavaType(JNIEnv*, long long, jobject&)";
const char* const kConvertDouble = "VLXKDMJavaObject::ConvertToJavaType(JNIEnv*, double, jobject&)";
const char* const kConvertBoolean = "VLXKDMJavaObject::ConvertToJavaType(JNIEnv*, VLXBoolean, jobject&)";
const char* const kConvertTime = "VLXKDMJavaObject::ConvertToJavaType(JNIEnv*, const VLXTime&, jobject&)";
const char* const kConvertInstance = "VLXKDMJavaObject::ConvertToJavaType(JNIEnv*, const VLXKDMInstance&, jobject&)";
const char* const kConvertTimes = "VLXKDMJavaObject::ConvertToJavaType(JNIEnv*, const VLXListOfVLXTime&, jobject&)";
const char* const kConvertInstances =
    "VLXKDMJavaObject::ConvertToJavaType(JNIEnv*, const VLXListOfVLXKDMInstance&, jobject&)";
const char* const kBuildDecimal = "VLXKDMJavaObject::BuildFromJavaType(JNIEnv*, jobject, VLXKDMDecimal&)";
const char* const kBuildDecimals = "VLXKDMJavaObject::BuildFromJavaType(JNIEnv*, jobject, VLXListOfVLXKDMDecimal&)";
const char* const kConvertDecimal = "VLXKDMJavaObject::ConvertToJavaType(JNIEnv*, const VLXKDMDecimal&, jobject&)";
const char* const kConvertDecimals =
    "VLXKDMJavaObject::ConvertToJavaType(JNIEnv*, const VLXListOfVLXKDMDecimal&, jobject&)";
const char* const kConvertBinaries =
    "VLXKDMJavaObject::ConvertToJavaType(JNIEnv*, const VLXListOfVLXBinary&, jobject&)";

// A converter reports under the name of the operation that called it, or its own when called directly.
long Translate(JNIEnv* env, long status, const char* name)
{
  return VLXKDMJavaObject::HandleReplicaError(env, status, Running::Name(name));
}

// The binding table when it can be used. Otherwise null, with status VLX_E_FAIL when there is no
// table (no error is translated) or the unbound failure when the table could not be bound.
const ReplicaStubs* TableFor(const char* name, long& status)
{
  const ReplicaStubs* st = FrameAccess::Table();
  if (!st) {
    status = VLX_E_FAIL;
    return nullptr;
  }
  if (!st->IsBound()) {
    status = st->ReportUnbound(name);
    return nullptr;
  }
  return st;
}

// The start of a converter from Java: the bound table, with input checked to be of the class in slot
// cls (a null input passes when nullable). Otherwise null, with the converter's result in status:
// VLX_E_INVALIDARG, as it is, for an object of another class.
const ReplicaStubs* Start(JNIEnv* env, jobject input, Slot cls, bool nullable, const char* name, long& status)
{
  const ReplicaStubs* st = TableFor(name, status);
  if (!st || (nullable && !input)) return st;
  status = CheckClass(env, *st, input, cls, name);
  if (!input) status = Translate(env, status, name);  // a null object fails as it always has
  return status >= 0 ? st : nullptr;
}

long RejectTime(JNIEnv* env, const VLXTime& time, const char* name)
{
  const std::string why =
      "the time " + std::to_string(static_cast<long long>(time.Gettime_t())) + " s is beyond the range of a Java date";
  return Translate(env, RejectValue(name, why), name);
}

// Java to a native scalar or date: input must be of its row's class, whose accessor reads it; output
// is written only when the accessor threw nothing.
template <class Native>
long BuildScalar(JNIEnv* env, jobject input, Native& output, const char* name)
{
  long status = VLX_S_OK;
  const ReplicaStubs* st = Start(env, input, JavaClassOf<Native>(), false, name, status);
  if (!st) return status;
  const auto value = Unbox<Native>(env, *st, input);
  if (H::ExceptionCheck(env)) return Translate(env, status, name);
  if constexpr (std::is_same_v<Native, VLXTime>)
    output.Settime_t(Seconds(value));
  else
    output = static_cast<Native>(value);
  return VLX_S_OK;
}

// A native scalar or date (its JNI value) to a new Java object of its row's class.
template <class Native, class Java>
long ConvertScalar(JNIEnv* env, Java value, jobject& output, const char* name)
{
  long status = VLX_S_OK;
  const ReplicaStubs* st = TableFor(name, status);
  if (!st) return status;
  const jobject object = Box<Native>(env, *st, value);
  if (H::ExceptionCheck(env)) return Translate(env, status, name);
  output = object;
  return VLX_S_OK;
}

// The plain text of a BigDecimal (not null, of that class) into output; the caller translates.
long DecimalText(JNIEnv* env, const ReplicaStubs& st, jobject input, VLXKDMDecimal& output)
{
  LocalRef text(env, H::CallObjectMethod(env, input, st.Method(Slot::BigDecimal_toPlainString)));
  if (H::ExceptionCheck(env)) return VLX_E_FAIL;
  VLXUnicodeString plain;
  const long status = VLXJBXJNIConverter::BuildFromJavaString(env, static_cast<jstring>(text.get()), plain);
  if (status >= 0) output.SetText(plain);
  return status;
}

// A new BigDecimal of a decimal's text (a local reference), or null: a text that is not a decimal
// is refused, naming it and where it stands (where: "" or "element 3 of the list: "); the caller
// translates.
jobject NewDecimal(JNIEnv* env, const ReplicaStubs& st, const VLXKDMDecimal& input, const char* name,
                   const std::string& where, long& status)
{
  if (!input.IsWellFormed()) {
    status = RejectValue(name, where + "the text '" + std::string(input.GetText().c_str(), input.GetText().GetLengthInByte())
                                   + "' is not a decimal (a sign, digits with at most one point, no exponent)");
    return nullptr;
  }
  jstring text = nullptr;
  status = VLXJBXJNIConverter::ConvertToJavaString(env, input.GetText(), text);
  if (status < 0) return nullptr;
  LocalRef owned(env, text);
  jobject made = H::NewObject(env, st.Class(Slot::BigDecimal), st.Method(Slot::BigDecimal_new), text);
  status = H::ExceptionCheck(env) ? VLX_E_FAIL : VLX_S_OK;
  return made;
}

// A list of dates or decimals to a new Java array of its element's class: element i (from 1) made
// by make(table, i, status) as a local reference; a refusal (null, status negative and translated)
// or a Java exception ends it, leaving output alone.
template <class List, class Make>
long ConvertObjects(JNIEnv* env, const List& input, jobject& output, const char* name, Make make)
{
  using Element = std::decay_t<decltype(input[1])>;
  long status = VLX_S_OK;
  const ReplicaStubs* st = TableFor(name, status);
  if (!st) return status;
  const int n = input.Size();
  LocalRef array(env, H::NewObjectArray(env, n, st->Class(ValueRowOf<Element>().single), nullptr));
  if (H::ExceptionCheck(env)) return Translate(env, VLX_E_FAIL, name);
  for (int i = 1; i <= n; ++i) {
    LocalRef element(env, make(*st, i, status));
    if (status < 0) return status;
    if (H::ExceptionCheck(env)) return Translate(env, VLX_E_FAIL, name);
    H::SetObjectArrayElement(env, static_cast<jobjectArray>(array.get()), i - 1, element.get());
    if (H::ExceptionCheck(env)) return Translate(env, VLX_E_FAIL, name);
  }
  output = array.release();
  return Translate(env, status, name);
}

}  // namespace

// ---- Java to native --------------------------------------------------------------------------

long VLXKDMJavaObject::BuildFromJavaType(JNIEnv* env, jobject input, VLXBoolean& output)
{
  return BuildScalar(env, input, output, kBuildBoolean);
}

long VLXKDMJavaObject::BuildFromJavaType(JNIEnv* env, jobject input, int& output)
{
  return BuildScalar(env, input, output, kBuildInt);
}

long VLXKDMJavaObject::BuildFromJavaType(JNIEnv* env, jobject input, long long& output)
{
  return BuildScalar(env, input, output, kBuildLong);
}

long VLXKDMJavaObject::BuildFromJavaType(JNIEnv* env, jobject input, double& output)
{
  return BuildScalar(env, input, output, kBuildDouble);
}

long VLXKDMJavaObject::BuildFromJavaType(JNIEnv* env, jobject input, VLXTime& output)
{
  return BuildScalar(env, input, output, kBuildTime);
}

long VLXKDMJavaObject::BuildFromJavaType(JNIEnv* env, jobject input, VLXKDMInstance& output)
{
  long status = VLX_S_OK;
  if (!Start(env, input, JavaClassOf<VLXKDMInstance>(), true, kBuildInstance, status)) return status;
  return Translate(env, output.SetGlobalRef(env, input), kBuildInstance);
}

long VLXKDMJavaObject::BuildFromJavaType(JNIEnv* env, jobject input, VLXListValVLXTime& output)
{
  long status = VLX_S_OK;
  const ReplicaStubs* st = Start(env, input, JavaClassOf<VLXListValVLXTime>(), true, kBuildTimes, status);
  if (!st) return status;
  output.RemoveAll(1);
  if (!input) return Translate(env, status, kBuildTimes);
  const jobjectArray array = static_cast<jobjectArray>(input);
  const jsize n = H::GetArrayLength(env, array);
  for (jsize i = 0; i < n; ++i) {
    LocalRef element(env, H::GetObjectArrayElement(env, array, i));
    if (H::ExceptionCheck(env)) break;
    if (!element.get()) {
      status = RejectValue(kBuildTimes, "the date at index " + std::to_string(i) + " of the Java array is null");
      break;
    }
    const jlong ms = Unbox<VLXTime>(env, *st, element.get());
    if (H::ExceptionCheck(env)) break;
    VLXTime time;
    time.Settime_t(Seconds(ms));
    output.Append(time);
  }
  return Translate(env, status, kBuildTimes);
}

long VLXKDMJavaObject::BuildFromJavaType(JNIEnv* env, jobject input, VLXListValVLXBinary& output)
{
  long status = VLX_S_OK;
  if (!Start(env, input, JavaClassOf<VLXListValVLXBinary>(), true, kBuildBinaries, status)) return status;
  output.RemoveAll(1);
  if (!input) return Translate(env, status, kBuildBinaries);
  const jobjectArray array = static_cast<jobjectArray>(input);
  const jsize n = H::GetArrayLength(env, array);
  for (jsize i = 0; i < n; ++i) {
    LocalRef element(env, H::GetObjectArrayElement(env, array, i));
    if (H::ExceptionCheck(env)) break;
    VLXBinary buffer;  // a null element gives an empty buffer
    status = VLXJBXJNIConverter::BuildFromJavaType(env, element.get(), buffer);
    if (status < 0) break;
    output.Append(buffer);
  }
  return Translate(env, status, kBuildBinaries);
}

long VLXKDMJavaObject::BuildFromJavaType(JNIEnv* env, jobject input, VLXListValVLXKDMInstance& output)
{
  long status = VLX_S_OK;
  if (!Start(env, input, JavaClassOf<VLXListValVLXKDMInstance>(), true, kBuildInstances, status)) return status;
  output.RemoveAll(VLXCollec::FreeMemory);
  const VLXKDMInstance blank;
  status = AttachEach(env, input, [&](jsize) -> VLXKDMInstance& {  // an Instance[]: checked above
    output.Append(blank);
    return output[output.Size()];
  });
  return Translate(env, status, kBuildInstances);
}

long VLXKDMJavaObject::BuildFromJavaType(JNIEnv* env, jobject input, VLXKDMDecimal& output)
{
  long status = VLX_S_OK;
  const ReplicaStubs* st = Start(env, input, JavaClassOf<VLXKDMDecimal>(), false, kBuildDecimal, status);
  if (!st) return status;
  return Translate(env, DecimalText(env, *st, input, output), kBuildDecimal);
}

long VLXKDMJavaObject::BuildFromJavaType(JNIEnv* env, jobject input, VLXListValVLXKDMDecimal& output)
{
  long status = VLX_S_OK;
  const ReplicaStubs* st = Start(env, input, JavaClassOf<VLXListValVLXKDMDecimal>(), true, kBuildDecimals, status);
  if (!st) return status;
  output.RemoveAll(1);
  if (!input) return Translate(env, status, kBuildDecimals);
  const jobjectArray array = static_cast<jobjectArray>(input);
  const jsize n = H::GetArrayLength(env, array);
  for (jsize i = 0; i < n && status >= 0; ++i) {
    LocalRef element(env, H::GetObjectArrayElement(env, array, i));
    if (H::ExceptionCheck(env)) break;
    if (!element.get()) {
      status = RejectValue(kBuildDecimals, "the decimal at index " + std::to_string(i) + " of the Java array is null");
      break;
    }
    VLXKDMDecimal decimal;
    status = DecimalText(env, *st, element.get(), decimal);
    if (status >= 0) output.Append(decimal);
  }
  return Translate(env, status, kBuildDecimals);
}

// ---- Native to Java --------------------------------------------------------------------------

long VLXKDMJavaObject::ConvertToJavaType(JNIEnv* env, int input, jobject& output)
{
  return ConvertScalar<int>(env, static_cast<jint>(input), output, kConvertInt);
}

long VLXKDMJavaObject::ConvertToJavaType(JNIEnv* env, long long input, jobject& output)
{
  return ConvertScalar<long long>(env, static_cast<jlong>(input), output, kConvertLong);
}

long VLXKDMJavaObject::ConvertToJavaType(JNIEnv* env, double input, jobject& output)
{
  return ConvertScalar<double>(env, static_cast<jdouble>(input), output, kConvertDouble);
}

long VLXKDMJavaObject::ConvertToJavaType(JNIEnv* env, VLXBoolean input, jobject& output)
{
  // Any non-zero byte is true: Java sees only 0 or 1.
  return ConvertScalar<VLXBoolean>(env, static_cast<jboolean>(input != 0), output, kConvertBoolean);
}

long VLXKDMJavaObject::ConvertToJavaType(JNIEnv* env, const VLXTime& input, jobject& output)
{
  jlong ms = 0;
  if (!Milliseconds(input, ms)) {
    long status = VLX_S_OK;
    if (!TableFor(kConvertTime, status)) return status;
    return RejectTime(env, input, kConvertTime);
  }
  return ConvertScalar<VLXTime>(env, ms, output, kConvertTime);
}

long VLXKDMJavaObject::ConvertToJavaType(JNIEnv* env, const VLXKDMInstance& input, jobject& output)
{
  if (!input.GetHandle()) {
    VLXFatalError("AssertionFailed:input.GetHandle() != NULL", nullptr, nullptr, nullptr, kSource,
                  kLineUnattachedInstance);
    return Translate(env, RejectValue(kConvertInstance, "the instance is not attached to a Java object"),
                     kConvertInstance);
  }
  output = input.GetHandle();
  return Translate(env, VLX_S_OK, kConvertInstance);
}

long VLXKDMJavaObject::ConvertToJavaType(JNIEnv* env, const VLXListValVLXTime& input, jobject& output)
{
  return ConvertObjects(env, input, output, kConvertTimes, [&](const ReplicaStubs& st, int i, long& status) -> jobject {
    jlong ms = 0;
    if (Milliseconds(input[i], ms)) return Box<VLXTime>(env, st, ms);
    status = RejectTime(env, input[i], kConvertTimes);
    return nullptr;
  });
}

long VLXKDMJavaObject::ConvertToJavaType(JNIEnv* env, const VLXListValVLXKDMInstance& input, jobject& output)
{
  long status = VLX_S_OK;
  const ReplicaStubs* st = TableFor(kConvertInstances, status);
  if (!st) return status;
  const int n = input.Size();
  // Every element must be attached before any Java object is made.
  for (int i = 1; i <= n; ++i) {
    if (input[i].GetHandle()) continue;
    VLXFatalError("AssertionFailed:input[i].GetHandle() != NULL", nullptr, nullptr, nullptr, kSource,
                  kLineUnattachedElement);
    const std::string why =
        "the instance at position " + std::to_string(i) + " of the list is not attached to a Java object";
    return Translate(env, RejectValue(kConvertInstances, why), kConvertInstances);
  }
  LocalRef array(env, H::NewObjectArray(env, n, st->Class(ValueRowOf<VLXKDMInstance>().single), nullptr));
  if (H::ExceptionCheck(env)) return Translate(env, VLX_E_FAIL, kConvertInstances);
  for (int i = 1; i <= n; ++i) {
    // The element's own object: no new reference. A proxy of an object that is not an instance
    // makes the store throw.
    H::SetObjectArrayElement(env, static_cast<jobjectArray>(array.get()), i - 1, input[i].GetHandle());
    if (H::ExceptionCheck(env)) return Translate(env, VLX_E_FAIL, kConvertInstances);
  }
  output = array.release();
  return Translate(env, status, kConvertInstances);
}

// This one ends with the bridge's own translation and takes no lock.
long VLXKDMJavaObject::ConvertToJavaType(JNIEnv* env, const VLXListValVLXBinary& input, jobject& output)
{
  long status = VLX_S_OK;
  const ReplicaStubs* st = TableFor(kConvertBinaries, status);
  if (!st) return status;
  const int n = input.Size();
  LocalRef array(env, H::NewObjectArray(env, n, st->Class(ValueRowOf<VLXBinary>().single), nullptr));
  if (!array.get() || H::ExceptionCheck(env))
    return VLXJBXJNIUtilities::HandleJavaError(env, VLX_E_FAIL, kConvertBinaries, nullptr, 0);
  for (int i = 1; i <= n; ++i) {
    jbyteArray bytes = nullptr;
    status = VLXJBXJNIConverter::ConvertToJavaType(env, input[i], bytes);
    if (status < 0) return VLXJBXJNIUtilities::HandleJavaError(env, status, kConvertBinaries, nullptr, 0);
    LocalRef element(env, bytes);
    H::SetObjectArrayElement(env, static_cast<jobjectArray>(array.get()), i - 1, element.get());
    if (H::ExceptionCheck(env))
      return VLXJBXJNIUtilities::HandleJavaError(env, VLX_E_FAIL, kConvertBinaries, nullptr, 0);
  }
  output = array.release();
  return VLXJBXJNIUtilities::HandleJavaError(env, status, kConvertBinaries, nullptr, 0);
}

long VLXKDMJavaObject::ConvertToJavaType(JNIEnv* env, const VLXKDMDecimal& input, jobject& output)
{
  long status = VLX_S_OK;
  const ReplicaStubs* st = TableFor(kConvertDecimal, status);
  if (!st) return status;
  const jobject made = NewDecimal(env, *st, input, kConvertDecimal, "", status);
  if (made) output = made;
  return Translate(env, status, kConvertDecimal);
}

long VLXKDMJavaObject::ConvertToJavaType(JNIEnv* env, const VLXListValVLXKDMDecimal& input, jobject& output)
{
  return ConvertObjects(env, input, output, kConvertDecimals, [&](const ReplicaStubs& st, int i, long& status) {
    const jobject made = NewDecimal(env, st, input[i], kConvertDecimals,
                                    "element " + std::to_string(i) + " of the list: ", status);
    if (status < 0) status = Translate(env, status, kConvertDecimals);
    return made;
  });
}
