// How attribute values cross in the frame: the value converters as one overload set, a native
// value sent as its Java object (AsJava), a value holder sent after BuildRemote (Remote), and a
// returned value read into a holder.
#pragma once

#include <climits>
#include <ctime>

#include "Crossings.h"
#include "VLXTime.h"
#include "VLXKDMInstance.h"
#include "VLXKDMDecimal.h"
#include "VLXKDMInstanceValue.h"
#include "VLXListValVLXBinary.h"
#include "VLXListValVLXBoolean.h"
#include "VLXListValVLXKDMDecimal.h"
#include "VLXListValVLXTime.h"
#include "VLXRawColldouble.h"
#include "VLXRawCollint.h"
#include "VLXRawColllonglong.h"

namespace corvexa {

// ---- Dates ------------------------------------------------------------------------------------

// A Java date's milliseconds as the nearest whole second, halves rounded up: floor((ms + 500) / 1000),
// computed without overflow at the ends of the 64-bit range. Every whole second comes back as it was.
inline time_t Seconds(jlong ms)
{
  long long seconds = ms / 1000;  // rounded toward zero
  long long rest = ms % 1000;     // same sign as ms
  if (rest < 0) {                 // floor division
    seconds -= 1;
    rest += 1000;
  }
  return static_cast<time_t>(rest >= 500 ? seconds + 1 : seconds);
}

// A time's seconds as a Java date's milliseconds; false when they do not fit in 64 bits.
inline bool Milliseconds(const VLXTime& time, jlong& ms)
{
  const long long seconds = static_cast<long long>(time.Gettime_t());
  if (seconds > LLONG_MAX / 1000 || seconds < LLONG_MIN / 1000) return false;
  ms = static_cast<jlong>(seconds * 1000);
  return true;
}

// ---- The value table ---------------------------------------------------------------------------
// One row per attribute value type, in the order of VLXKDMInstanceValue::Type: its Java class, single
// and as a list, and for a boxed scalar or a date the accessor that reads it and the constructor
// that makes it, with the JNI type they carry (a date: its milliseconds since the epoch). The value
// converters, the value holder and the modern layer read it; a new type is one row here and one
// line per native form in ValueOf, plus what is new about it.
struct ValueRow {
  Slot single;
  Slot list;
  Slot accessor;     // Slot::SlotCount: none (texts, byte buffers and instances cross otherwise)
  Slot constructor;  // the same
};
inline constexpr Slot kNoSlot = Slot::SlotCount;
inline constexpr ValueRow kValueRows[] = {
    /* IntegerType  */ {Slot::Integer, Slot::IntArray, Slot::Integer_intValue, Slot::Integer_new},
    /* DoubleType   */ {Slot::Double, Slot::DoubleArray, Slot::Double_doubleValue, Slot::Double_new},
    /* StringType   */ {Slot::String, Slot::StringArray, kNoSlot, kNoSlot},
    /* DateType     */ {Slot::Date, Slot::DateArray, Slot::Date_getTime, Slot::Date_new},
    /* BooleanType  */ {Slot::Boolean, Slot::BooleanArray, Slot::Boolean_booleanValue, Slot::Boolean_new},
    /* BinaryType   */ {Slot::ByteArray, Slot::ByteArrayArray, kNoSlot, kNoSlot},
    /* InstanceType */ {Slot::Instance, Slot::InstanceArray, kNoSlot, kNoSlot},
    /* LongType     */ {Slot::Long, Slot::LongArray, Slot::Long_longValue, Slot::Long_new},
    /* DecimalType  */ {Slot::BigDecimal, Slot::BigDecimalArray, kNoSlot, kNoSlot},  // as its plain text
};
static_assert(sizeof(kValueRows) / sizeof(kValueRows[0]) == VLXKDMInstanceValue::DecimalType + 1, "one row per type");

// ---- Columns of a batch ------------------------------------------------------------------------
// How a column of each type crosses in a batch of columns (VLXKDMColumns): its items go as one Java
// array (kArray) of JNI elements (Element), one per row for a single-valued scalar; texts (UTF-8)
// and binaries as bytes with offsets (kSpans: a span per row even single-valued); lists as items
// with offsets. The batch's buffers and transfers read these rows, never a list of their own.
template <VLXKDMInstanceValue::Type>
struct ColumnItems;
#define CORVEXA_COLUMN_ITEMS(type, Element_, array, spans)           \
  template <>                                                         \
  struct ColumnItems<VLXKDMInstanceValue::type> {                     \
    using Element = Element_;                                         \
    static constexpr Slot kArray = Slot::array;                       \
    static constexpr bool kSpans = spans;                             \
  };
CORVEXA_COLUMN_ITEMS(IntegerType, jint, IntArray, false)
CORVEXA_COLUMN_ITEMS(DoubleType, jdouble, DoubleArray, false)
CORVEXA_COLUMN_ITEMS(StringType, jbyte, ByteArray, true)  // UTF-8
CORVEXA_COLUMN_ITEMS(DateType, jlong, LongArray, false)   // milliseconds since 1970
CORVEXA_COLUMN_ITEMS(BooleanType, jboolean, BooleanArray, false)
CORVEXA_COLUMN_ITEMS(BinaryType, jbyte, ByteArray, true)
CORVEXA_COLUMN_ITEMS(InstanceType, jobject, InstanceArray, false)
CORVEXA_COLUMN_ITEMS(LongType, jlong, LongArray, false)
CORVEXA_COLUMN_ITEMS(DecimalType, jbyte, ByteArray, true)  // the plain texts, UTF-8
#undef CORVEXA_COLUMN_ITEMS

// Calls f(ColumnItems<type>{}) for a value type; false (f not called) for a number that is none.
template <class F>
bool ForColumnType(int type, F&& f)
{
  using V = VLXKDMInstanceValue;
  static_assert(V::DecimalType == 8, "one case per value type");
  switch (type) {
    case V::IntegerType: return f(ColumnItems<V::IntegerType>{}), true;
    case V::DoubleType: return f(ColumnItems<V::DoubleType>{}), true;
    case V::StringType: return f(ColumnItems<V::StringType>{}), true;
    case V::DateType: return f(ColumnItems<V::DateType>{}), true;
    case V::BooleanType: return f(ColumnItems<V::BooleanType>{}), true;
    case V::BinaryType: return f(ColumnItems<V::BinaryType>{}), true;
    case V::InstanceType: return f(ColumnItems<V::InstanceType>{}), true;
    case V::LongType: return f(ColumnItems<V::LongType>{}), true;
    case V::DecimalType: return f(ColumnItems<V::DecimalType>{}), true;
    default: return false;
  }
}

// The value type and kind of each native form (the modern layer adds its own forms).
template <class Native>
struct ValueOf;
#define CORVEXA_VALUE_OF(Native, type, list)                                      \
  template <>                                                                     \
  struct ValueOf<Native> {                                                        \
    static constexpr VLXKDMInstanceValue::Type kType = VLXKDMInstanceValue::type; \
    static constexpr bool kList = list;                                           \
  };
CORVEXA_VALUE_OF(int, IntegerType, false)
CORVEXA_VALUE_OF(long long, LongType, false)
CORVEXA_VALUE_OF(double, DoubleType, false)
CORVEXA_VALUE_OF(VLXBoolean, BooleanType, false)
CORVEXA_VALUE_OF(VLXUnicodeString, StringType, false)
CORVEXA_VALUE_OF(VLXTime, DateType, false)
CORVEXA_VALUE_OF(VLXBinary, BinaryType, false)
CORVEXA_VALUE_OF(VLXKDMInstance, InstanceType, false)
CORVEXA_VALUE_OF(VLXKDMDecimal, DecimalType, false)
CORVEXA_VALUE_OF(VLXRawCollint, IntegerType, true)
CORVEXA_VALUE_OF(VLXRawColllonglong, LongType, true)
CORVEXA_VALUE_OF(VLXRawColldouble, DoubleType, true)
CORVEXA_VALUE_OF(VLXListValVLXBoolean, BooleanType, true)
CORVEXA_VALUE_OF(VLXListValVLXUnicodeString, StringType, true)
CORVEXA_VALUE_OF(VLXListValVLXTime, DateType, true)
CORVEXA_VALUE_OF(VLXListValVLXBinary, BinaryType, true)
CORVEXA_VALUE_OF(VLXListValVLXKDMInstance, InstanceType, true)
CORVEXA_VALUE_OF(VLXListValVLXKDMDecimal, DecimalType, true)

// The row of a native form, and the Java class of its values.
template <class Native>
constexpr const ValueRow& ValueRowOf()
{
  return kValueRows[ValueOf<Native>::kType];
}
template <class Native>
constexpr Slot JavaClassOf()
{
  return ValueOf<Native>::kList ? ValueRowOf<Native>().list : ValueRowOf<Native>().single;
}

// The JNI value of a boxed scalar or date (not null, of the row's class), read by the row's
// accessor; the caller checks for an exception. (jlong is long, not long long, on LP64.)
template <class Native, class J = std::conditional_t<ValueOf<Native>::kType == VLXKDMInstanceValue::DateType ||
                                                         ValueOf<Native>::kType == VLXKDMInstanceValue::LongType,
                                                     jlong, Native>>
J Unbox(JNIEnv* env, const ReplicaStubs& st, jobject object)
{
  using H = VLXJBXJNIHelper;
  const jmethodID accessor = st.Method(ValueRowOf<Native>().accessor);
  if constexpr (std::is_same_v<J, jlong>)
    return H::CallLongMethod(env, object, accessor);
  else if constexpr (std::is_same_v<J, double>)
    return H::CallDoubleMethod(env, object, accessor);
  else if constexpr (std::is_same_v<J, int>)
    return H::CallIntMethod(env, object, accessor);
  else
    return H::CallBooleanMethod(env, object, accessor);
}
// A new boxed scalar or date of the row of Native holding value (a local reference, or null with an
// exception pending).
template <class Native, class J>
jobject Box(JNIEnv* env, const ReplicaStubs& st, J value)
{
  const ValueRow& row = ValueRowOf<Native>();
  return VLXJBXJNIHelper::NewObject(env, st.Class(row.single), st.Method(row.constructor), value);
}

// ---- Attribute values -------------------------------------------------------------------------
// The value converters, the value holder and how attribute values cross in the frame.

// The value converters of the proxy base and the platform's, as one public overload set, for the
// frame and the value holder, which convert only once the Java side is started with no exception
// pending: a text then goes without that check.
struct Values : VLXKDMJavaObject {
  using VLXKDMJavaObject::BuildFromJavaType;
  using VLXKDMJavaObject::ConvertToJavaType;
  static long ConvertToJavaType(JNIEnv* env, const VLXUnicodeString& input, jobject& output)
  {
    jstring text = nullptr;
    const long status = VLXJBXJNIConverter::ConvertToJavaString(env, input, text);
    if (status >= 0) output = text;
    return status;
  }
  template <class Native>
  static auto ConvertToJavaType(JNIEnv* env, const Native& input, jobject& output)
      -> decltype(VLXJBXJNIConverter::ConvertToJavaType(env, input, output))
  {
    return VLXJBXJNIConverter::ConvertToJavaType(env, input, output);
  }
  template <class Native>
  static auto BuildFromJavaType(JNIEnv* env, jobject input, Native& output)
      -> decltype(VLXJBXJNIConverter::BuildFromJavaType(env, input, output))
  {
    return VLXJBXJNIConverter::BuildFromJavaType(env, input, output);
  }
};

// A native value sent as its Java object, made by the value converters: .with(name, AsJava(42)).
// The object is released after the call, except a single instance's, which is the proxy's own.
template <class T>
struct JavaForm {
  const T& value;
};
template <class T>
JavaForm<T> AsJava(const T& value)
{
  return JavaForm<T>{value};
}

template <class T>
struct ArgOf<JavaForm<T>> {
  using J = jobject;
  static constexpr bool kOwnsRef = !std::is_same_v<T, VLXKDMInstance>;
  static constexpr bool kEarly = false;
  static long To(JNIEnv* env, const JavaForm<T>& arg, J& out) { return Values::ConvertToJavaType(env, arg.value, out); }
};

// A value holder sent as its Java object: BuildRemote runs first, before any other argument is
// converted, and its failure stops the operation; then the holder's own handle goes to Java.
struct RemoteForm {
  VLXKDMInstanceValue& value;
};
inline RemoteForm Remote(VLXKDMInstanceValue& value) { return RemoteForm{value}; }

template <>
struct ArgOf<RemoteForm> {
  using J = jobject;
  static constexpr bool kOwnsRef = false;
  static constexpr bool kEarly = true;
  static long To(JNIEnv*, const RemoteForm& arg, J& out)
  {
    const long status = arg.value.BuildRemote();
    if (status < 0) return status;
    out = arg.value.GetHandle();
    return VLX_S_OK;
  }
};
// A holder passed bare would go without its Java form: pass Remote(value) instead.
template <>
struct ArgOf<VLXKDMInstanceValue>;

// A returned attribute value read into the holder; a failure, or a null answer (no value), leaves
// the holder exactly as it was. (GetValue lands through its own out-parameter, which also names the
// attribute when it has no value.)
template <>
struct ResultOf<VLXKDMInstanceValue> {
  using Raw = jobject;
  static long Land(JNIEnv* env, jobject result, VLXKDMInstanceValue& out, long)
  {
    LocalRef owned(env, result);
    if (!result) return RejectValue("VLXKDMInstanceValue::BuildLocal()", "the Java method answered no value");
    return FrameAccess::Read(out, env, result);
  }
};

}  // namespace corvexa
