// corvexa::Instance: typed values read straight from the Java object the attribute holds (one call
// frame, no value holder), and written through the call frame as their Java form.
#include <climits>
#include <cstring>
#include <limits>

#include "ModernSupport.h"

namespace corvexa {

namespace {

using Helper = VLXJBXJNIHelper;


// What a read lands in: the value, whether there was one, and what names the read in a refusal.
template <class T>
struct Typed {
  // Refers to the caller's variable. It is written only once a conversion has fully succeeded: a
  // narrowed number after its range check, a date once no Java exception is pending, and a list
  // swapped in whole at the end. A refused read therefore leaves the caller's value as it was.
  T& value;
  // Names the read in refusals, for example "corvexa::Instance::get<int>", as CORVEXA_READ builds
  // it.
  const char* operation;
  // Refers to the caller's text. It is read only while Read runs, both for messages and for the
  // getValueNamed call.
  std::string_view attribute;
  // The C++ type name that ends a mismatch message, as in "holds std::string, not int".
  const char* wanted;
  // Set by ResultOf::Land to whether getValue answered an object. Read returns it, so false means
  // the attribute had no value and value was not touched.
  bool has = false;
  // Read passes ErrorKind::type_mismatch to Throw only when Mismatch has set this, so a range
  // refusal from Narrow keeps the kind its error gives.
  bool mismatch = false;  // the attribute holds another type than wanted
};

// True when object is an instance of the Java class that the binding table holds at slot cls.
bool Is(JNIEnv* env, jobject object, Slot cls)
{
  return Helper::IsInstanceOf(env, object, FrameAccess::Table()->Class(cls));
}

// A Java date's milliseconds as a time_point (which holds every one).
long ReadDate(JNIEnv* env, jobject date, time_point& out)
{
  // Unbox reads the epoch milliseconds from the Java date object. A pending Java exception is
  // checked before out is written, so a failed read leaves out unchanged.
  const long long ms = Unbox<VLXTime>(env, *FrameAccess::Table(), date);
  if (Helper::ExceptionCheck(env)) return VLX_E_FAIL;
  out = TimeOf(ms);
  return VLX_S_OK;
}

// The Java class of the values get<T> reads.
template <class T>
constexpr Slot HeldClass()
{
  // Through<T>::type is the native form that get<T> converts through. The Java class of that form
  // is the class the attribute's object must have.
  return JavaClassOf<typename Through<T>::type>();
}

// The type of get<T> that reads what object holds, for a refusal.
const char* Held(JNIEnv* env, jobject object)
{
  // Holds one entry for each of the 18 types that CORVEXA_READ defines. The first entry whose
  // class matches names the type, so when two entries share a Java class, the earlier one is the
  // one named.
  static constexpr std::pair<Slot, const char*> kTypes[] = {
      {HeldClass<int>(), "int"},
      {HeldClass<std::int64_t>(), "std::int64_t"},
      {HeldClass<std::vector<std::int64_t>>(), "std::vector<std::int64_t>"},
      {HeldClass<double>(), "double"},
      {HeldClass<bool>(), "bool"},
      {HeldClass<std::string>(), "std::string"},
      {HeldClass<time_point>(), "time_point"},
      {HeldClass<bytes>(), "bytes"},
      {HeldClass<Instance>(), "Instance"},
      {HeldClass<std::vector<int>>(), "std::vector<int>"},
      {HeldClass<std::vector<double>>(), "std::vector<double>"},
      {HeldClass<std::vector<bool>>(), "std::vector<bool>"},
      {HeldClass<std::vector<std::string>>(), "std::vector<std::string>"},
      {HeldClass<std::vector<time_point>>(), "std::vector<time_point>"},
      {HeldClass<std::vector<bytes>>(), "std::vector<bytes>"},
      {HeldClass<std::vector<Instance>>(), "std::vector<Instance>"},
      {HeldClass<decimal>(), "decimal"},
      {HeldClass<std::vector<decimal>>(), "std::vector<decimal>"}};
  // Each test is one IsInstanceOf call, so naming an unreadable object costs up to 18 JNI calls.
  // This runs only on the refusal path.
  for (const auto& [cls, type] : kTypes)
    if (Is(env, object, cls)) return type;
  // Used when no entry's class matches, for example an object of a class that no get<T> converts.
  return "a value that get<T> cannot read";
}

template <class T>
long Mismatch(JNIEnv* env, jobject object, Typed<T>& out)
{
  // The flag is set before the refusal is raised so that Read can report type_mismatch. An example
  // message is "the attribute 'age' holds std::string, not int".
  out.mismatch = true;
  return RejectValue(out.operation, "the attribute '" + std::string(out.attribute) + "' holds " + Held(env, object) +
                                        ", not " + out.wanted);
}

// The integer types get<T> reads both Integers and Longs as (lists as lists of either).
template <class T>
constexpr bool kWholeRead = std::is_same_v<T, int> || std::is_same_v<T, std::int64_t> ||
                            std::is_same_v<T, std::vector<int>> || std::is_same_v<T, std::vector<std::int64_t>>;

// One whole number read into E, or refused (invalid_argument) when E cannot hold it.
template <class E, class T>
long Narrow(long long v, E& to, Typed<T>& out)
{
  // The comparison is done in long long. For E = int and v = 3000000000 the value exceeds INT_MAX
  // and is refused. For E = std::int64_t every long long passes.
  if (v < std::numeric_limits<E>::min() || v > std::numeric_limits<E>::max())
    return RejectValue(out.operation, "the attribute '" + std::string(out.attribute) + "' holds " + std::to_string(v) +
                                          ", which " + out.wanted + " cannot hold");
  // Reached only after the range check, so the cast never truncates.
  to = static_cast<E>(v);
  return VLX_S_OK;
}

// An Integer or a Long (a list of either) in the Native form of its Java object, then as T.
template <class Native, class T>
long ReadWhole(JNIEnv* env, jobject object, Typed<T>& out)
{
  // Native is int or long long for a single number, or the raw Integer or Long collection for a
  // list.
  Native read{};
  // Converts the Java Integer or Long, or the list of either, into read. A negative status returns
  // before anything is narrowed.
  long status = Values::BuildFromJavaType(env, object, read);
  if (status < 0) return status;
  if constexpr (std::is_integral_v<T>) {
    return Narrow(read, out.value, out);
  } else {
    // The result is sized to the Java list and filled by index. It is swapped into out.value only
    // after every element fits. Reading Longs [1, 5000000000] into std::vector<int> refuses the
    // second element and leaves the caller's vector unchanged.
    T values(static_cast<std::size_t>(read.Size()));
    std::size_t i = 0;
    for (const auto v : read)
      if ((status = Narrow(v, values[i++], out)) < 0) return status;
    out.value.swap(values);
    return VLX_S_OK;
  }
}

// The conversion from the attribute's Java object (not null) to the native value: a Java object of
// another class than the value's is refused, naming the attribute.
template <class T>
long Convert(JNIEnv* env, jobject object, Typed<T>& out)
{
  using Native = typename Through<T>::type;
  // The whole-number types accept both an Integer and a Long. Integer is tried first, and each is
  // narrowed to T's range, so a Long holding 7 still reads as int.
  if constexpr (kWholeRead<T>) {
    using Ints = std::conditional_t<std::is_integral_v<T>, int, VLXRawCollint>;
    using Longs = std::conditional_t<std::is_integral_v<T>, long long, VLXRawColllonglong>;
    // Ints is int for a scalar T and VLXRawCollint for a list T, so one path serves both.
    if (Is(env, object, JavaClassOf<Ints>())) return ReadWhole<Ints>(env, object, out);
    if (Is(env, object, JavaClassOf<Longs>())) return ReadWhole<Longs>(env, object, out);
    // An object that is neither an Integer nor a Long, nor a list of either, is refused as a
    // mismatch.
    return Mismatch(env, object, out);
  } else if (!Is(env, object, JavaClassOf<Native>())) {
    // Every remaining type needs the exact Java class of its native form before any conversion is
    // tried.
    return Mismatch(env, object, out);
  } else if constexpr (std::is_same_v<T, time_point>) {
    // A single date is read straight to its milliseconds, without a value holder.
    return ReadDate(env, object, out.value);
  } else if constexpr (std::is_same_v<T, std::vector<time_point>>) {
    // The class check above has passed, so the object is read as an array of Java dates.
    const auto array = static_cast<jobjectArray>(object);
    std::vector<time_point> read(static_cast<std::size_t>(Helper::GetArrayLength(env, array)));
    for (std::size_t i = 0; i < read.size(); ++i) {
      // LocalRef frees each element's local reference at the end of its iteration, so a long array
      // does not pile up local references.
      const LocalRef date(env, Helper::GetObjectArrayElement(env, array, static_cast<jsize>(i)));
      // A null element cannot become a time_point. The whole read is refused, and out.value stays
      // untouched.
      if (!date.get())
        return RejectValue(out.operation, "a date of the attribute '" + std::string(out.attribute) + "' is null");
      const long status = ReadDate(env, date.get(), read[i]);
      if (status < 0) return status;
    }
    // The dates are swapped in only after every element has been read.
    out.value.swap(read);
    return VLX_S_OK;
  } else {
    Native read{};
    const long status = Values::BuildFromJavaType(env, object, read);
    // Assign runs only on a non-negative status, so a failed conversion leaves out.value
    // unchanged.
    if (status >= 0) Assign(read, out.value);
    return status;
  }
}

}  // namespace

// "getValue" answers the attribute's Java object, or null when it has none.
template <class T>
struct ResultOf<Typed<T>> {
  using Raw = jobject;
  // Takes ownership of getValue's local reference. A null answer sets has to false and passes the
  // call's status through. Otherwise Convert's status alone is returned.
  static long Land(JNIEnv* env, jobject result, Typed<T>& out, long status)
  {
    const LocalRef owned(env, result);
    out.has = result != nullptr;
    return result ? Convert(env, result, out) : status;
  }
};

// Boxes arg.ms into a Java date object. The call fails when Box answers null or leaves a Java
// exception pending, and the caller then owns the local reference in out.
long ArgOf<Millis>::To(JNIEnv* env, const Millis& arg, J& out)
{
  const ReplicaStubs* st = FrameAccess::Table();
  out = Box<VLXTime>(env, *st, static_cast<jlong>(arg.ms));
  return out && !Helper::ExceptionCheck(env) ? VLX_S_OK : VLX_E_FAIL;
}

long ArgOf<MillisList>::To(JNIEnv* env, const MillisList& arg, J& out)
{
  const ReplicaStubs* st = FrameAccess::Table();
  // Creates an array of the date class with null elements, one slot for each time_point.
  LocalRef array(env, Helper::NewObjectArray(env, static_cast<jsize>(arg.dates.size()),
                                             st->Class(ValueRowOf<VLXTime>().single), nullptr));
  if (!array.get()) return VLX_E_FAIL;
  for (std::size_t i = 0; i < arg.dates.size(); ++i) {
    jobject date = nullptr;
    // Each time_point goes through the same boxing as a single date. On failure, array's LocalRef
    // frees the partly filled array.
    if (ArgOf<Millis>::To(env, Millis{MillisecondsOf(arg.dates[i])}, date) < 0) return VLX_E_FAIL;
    // The element's local reference is freed after it is stored, so one extra local reference is
    // live at a time.
    const LocalRef owned(env, date);
    Helper::SetObjectArrayElement(env, static_cast<jobjectArray>(array.get()), static_cast<jsize>(i), date);
    if (Helper::ExceptionCheck(env)) return VLX_E_FAIL;
  }
  // release hands the array's local reference to out without freeing it.
  out = array.release();
  return VLX_S_OK;
}

// ---- Reads ------------------------------------------------------------------------------------

namespace {

// Calls getValueNamed with the attribute text, and ResultOf<Typed<T>>::Land converts the answer. A
// negative status throws with an operation such as corvexa::Instance::get<int>("age"). Without a
// Java value, false is returned and value is untouched.
template <class T>
bool Read(const VLXKDMInstance& proxy, std::string_view attribute, T& value, const char* operation, const char* wanted)
{
  // Aggregate initialisation follows the member order of Typed: value, operation, attribute,
  // wanted. has and mismatch start false.
  Typed<T> out{value, operation, attribute, wanted};
  const long status = Call(proxy, operation, slot<Slot::Instance_getValueNamed>).with(Text(attribute)).returning(out);
  if (status < 0)
    Throw(status, Named(operation, attribute), out.mismatch ? std::optional(ErrorKind::type_mismatch) : std::nullopt);
  return out.has;
}

}  // namespace

// Adjacent string literals build the operation name, so wanted "int" gives
// "corvexa::Instance::get<int>".
#define CORVEXA_READ(T, wanted)                                                          \
  bool Instance::read(std::string_view attribute, T& value) const                        \
  {                                                                                      \
    return Read(_proxy, attribute, value, "corvexa::Instance::get<" wanted ">", wanted); \
  }
// The 18 overloads here are the types that Held can name in a refusal.
CORVEXA_READ(int, "int")
CORVEXA_READ(std::int64_t, "std::int64_t")
CORVEXA_READ(std::vector<std::int64_t>, "std::vector<std::int64_t>")
CORVEXA_READ(double, "double")
CORVEXA_READ(bool, "bool")
CORVEXA_READ(std::string, "std::string")
CORVEXA_READ(time_point, "time_point")
CORVEXA_READ(bytes, "bytes")
CORVEXA_READ(Instance, "Instance")
CORVEXA_READ(std::vector<int>, "std::vector<int>")
CORVEXA_READ(std::vector<double>, "std::vector<double>")
CORVEXA_READ(std::vector<bool>, "std::vector<bool>")
CORVEXA_READ(std::vector<std::string>, "std::vector<std::string>")
CORVEXA_READ(std::vector<time_point>, "std::vector<time_point>")
CORVEXA_READ(std::vector<bytes>, "std::vector<bytes>")
CORVEXA_READ(std::vector<Instance>, "std::vector<Instance>")
CORVEXA_READ(decimal, "decimal")
CORVEXA_READ(std::vector<decimal>, "std::vector<decimal>")
#undef CORVEXA_READ

void Instance::no_value(std::string_view attribute) const
{
  // Refuse throws, so this never returns. The refusal is reported as not_found.
  Refuse("corvexa::Instance::get", attribute, "the attribute '" + std::string(attribute) + "' has no value",
         ErrorKind::not_found);
}

bool Instance::has_value(std::string_view attribute) const
{
  VLXBoolean valuated = 0;
  // Asks whether the attribute is valuated, without reading or converting the value.
  Check(_proxy.IsValuated(Text(attribute), valuated), "corvexa::Instance::has_value", attribute);
  return valuated != 0;
}

// ---- Writes -----------------------------------------------------------------------------------

namespace {

template <class Arg>
void Write(VLXKDMInstance& proxy, std::string_view attribute, const Arg& arg, const char* operation)
{
  // Check turns a negative status into an exception whose operation names the attribute.
  Check(Call(proxy, operation, slot<Slot::Instance_setValueNamed>).with(Text(attribute), arg).run(), operation,
        attribute);
}

// An instance value must refer to an instance: an empty handle is refused here.
void Referring(const Instance& value, const char* operation, std::string_view attribute)
{
  // An empty handle is refused before any Java call, so nothing is written.
  if (!value)
    Refuse(operation, attribute, "an empty Instance handle cannot be a value of '" + std::string(attribute) + "'");
}

}  // namespace

void Instance::set(std::string_view attribute, int value)
{
  // The int widens to std::int64_t and crosses through the same slot as a 64-bit write. Only the
  // operation name differs.
  set_whole(attribute, value, "corvexa::Instance::set(int)");
}
void Instance::set_whole(std::string_view attribute, std::int64_t value, const char* operation)
{
  // Uses the setValueWhole slot with a long long argument rather than a boxed Java value.
  Check(Call(_proxy, operation, slot<Slot::Instance_setValueWhole>)
            .with(Text(attribute), static_cast<long long>(value))
            .run(),
        operation, attribute);
}
void Instance::set(std::string_view attribute, double value)
{
  Write(_proxy, attribute, AsJava(value), "corvexa::Instance::set(double)");
}
void Instance::set(std::string_view attribute, bool value)
{
  // The bool crosses as a VLXBoolean of 1 or 0.
  const VLXBoolean flag = value ? 1 : 0;
  Write(_proxy, attribute, AsJava(flag), "corvexa::Instance::set(bool)");
}
void Instance::set(std::string_view attribute, std::string_view value)
{
  Write(_proxy, attribute, AsJava(Text(value)), "corvexa::Instance::set(std::string)");
}
int detail::to_int(long long value, const char* operation)
{
  // 2147483648 is above INT_MAX and is refused. Refuse throws, so the cast below runs only for
  // values in range.
  if (value < INT_MIN || value > INT_MAX)
    Refuse(operation, {}, "the integer " + std::to_string(value) + " does not fit an Integer (32 bits)");
  return static_cast<int>(value);
}

int detail::to_int(unsigned long long value, const char* operation)
{
  // An unsigned value can only overflow upward, so only INT_MAX is checked.
  if (value > static_cast<unsigned long long>(INT_MAX))
    Refuse(operation, {}, "the integer " + std::to_string(value) + " does not fit an Integer (32 bits)");
  return static_cast<int>(value);
}

std::int64_t detail::to_long(unsigned long long value, const char* operation)
{
  // 2^63 and above are refused. Anything below fits std::int64_t exactly.
  if (value > static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()))
    Refuse(operation, {}, "the integer " + std::to_string(value) + " does not fit a Long (64 bits)");
  return static_cast<std::int64_t>(value);
}

void detail::not_held(std::int64_t value, int bits, bool is_signed, const char* operation)
{
  // Always throws. The message is, for example, "the value 300 does not fit the 8-bit unsigned
  // integer type asked for".
  Refuse(operation, {},
         "the value " + std::to_string(value) + " does not fit the " + std::to_string(bits) + "-bit " +
             (is_signed ? "signed" : "unsigned") + " integer type asked for");
}

namespace {

// count * num / den floored, in 128 bits: count is below 2^64 and num below 2^63, so nothing
// overflows on the way.
long long FlooredMilliseconds(__int128 count, long long num, long long den, const char* operation,
                              const std::string& shown)
{
  // The product is formed in 128 bits, so for example a count near 2^63 times num 1000 does not
  // wrap.
  const __int128 product = count * num;
  // Division truncates toward zero here.
  __int128 ms = product / den;
  // A negative inexact quotient is moved down one. Count -1 with num 1 and den 1000 gives product
  // -1, quotient 0, and then -1 ms. A positive 1999 with the same ratio stays at 1.
  if (product % den != 0 && product < 0) --ms;  // toward the past
  // Milliseconds outside long long are refused, with the tick ratio shown as num or num/den.
  if (ms < LLONG_MIN || ms > LLONG_MAX)
    Refuse(operation, {},
           "the time point of " + shown + " ticks of " + std::to_string(num) +
               (den == 1 ? "" : "/" + std::to_string(den)) +
               " ms lies beyond what a date holds (64-bit milliseconds since 1970)");
  return static_cast<long long>(ms);
}

}  // namespace

long long detail::to_milliseconds(long long count, long long num, long long den, const char* operation)
{
  // The signed count converts to __int128 unchanged, and the text shows it as given.
  return FlooredMilliseconds(count, num, den, operation, std::to_string(count));
}

long long detail::to_milliseconds(unsigned long long count, long long num, long long den, const char* operation)
{
  // The unsigned count converts to __int128 without losing its top bit, so counts above LLONG_MAX
  // are still floored exactly.
  return FlooredMilliseconds(count, num, den, operation, std::to_string(count));
}

void Instance::set(std::string_view attribute, time_point value)
{
  // Crosses as a boxed Java date built by ArgOf<Millis>.
  Write(_proxy, attribute, Millis{MillisecondsOf(value)}, "corvexa::Instance::set(time_point)");
}
void Instance::set(std::string_view attribute, const bytes& value)
{
  Write(_proxy, attribute, AsJava(Binary(value)), "corvexa::Instance::set(bytes)");
}
void Instance::set(std::string_view attribute, const Instance& value)
{
  const char* const operation = "corvexa::Instance::set(Instance)";
  // Refused before Write, so an empty handle never reaches the call.
  Referring(value, operation, attribute);
  Write(_proxy, attribute, AsJava(value._proxy), operation);
}
void Instance::set(std::string_view attribute, const std::vector<int>& values)
{
  VLXRawCollint list;
  // Assign takes the vector's data pointer and its length.
  list.Assign(values.data(), Length(values.size()));
  Write(_proxy, attribute, AsJava(list), "corvexa::Instance::set(std::vector<int>)");
}
void Instance::set(std::string_view attribute, const std::vector<std::int64_t>& values)
{
  VLXRawColllonglong list(Length(values.size()));
  // Elements are appended in the vector's order.
  for (const std::int64_t v : values) list.Append(v);
  Write(_proxy, attribute, AsJava(list), "corvexa::Instance::set(std::vector<std::int64_t>)");
}
void Instance::set(std::string_view attribute, const std::vector<double>& values)
{
  VLXRawColldouble list;
  list.Assign(values.data(), Length(values.size()));
  Write(_proxy, attribute, AsJava(list), "corvexa::Instance::set(std::vector<double>)");
}
void Instance::set(std::string_view attribute, const std::vector<bool>& values)
{
  VLXListValVLXBoolean list(static_cast<int>(values.size()));
  // Each bool crosses as a VLXBoolean of 1 or 0.
  for (bool v : values) list.Append(v ? 1 : 0);
  Write(_proxy, attribute, AsJava(list), "corvexa::Instance::set(std::vector<bool>)");
}
void Instance::set(std::string_view attribute, const std::vector<std::string>& values)
{
  VLXListValVLXUnicodeString list(static_cast<int>(values.size()));
  for (const std::string& v : values) list.Append(Text(v));
  Write(_proxy, attribute, AsJava(list), "corvexa::Instance::set(std::vector<std::string>)");
}
void Instance::set(std::string_view attribute, std::initializer_list<const char*> values)
{
  const char* const operation = "corvexa::Instance::set(std::initializer_list<const char*>)";
  VLXListValVLXUnicodeString list(Length(values.size()));
  for (const char* v : values) {
    // A null pointer is refused while the list is being built, before Write, so nothing is
    // written.
    if (!v) Refuse(operation, attribute, "a null pointer cannot be a text of '" + std::string(attribute) + "'");
    list.Append(Text(std::string_view(v)));
  }
  Write(_proxy, attribute, AsJava(list), operation);
}
void Instance::set(std::string_view attribute, const std::vector<time_point>& values)
{
  // The dates cross as a Java array of date objects built by ArgOf<MillisList>.
  Write(_proxy, attribute, MillisList{values}, "corvexa::Instance::set(std::vector<time_point>)");
}
void Instance::set(std::string_view attribute, const std::vector<bytes>& values)
{
  VLXListValVLXBinary list(static_cast<int>(values.size()));
  for (const bytes& v : values) list.Append(Binary(v));
  Write(_proxy, attribute, AsJava(list), "corvexa::Instance::set(std::vector<bytes>)");
}
void Instance::set(std::string_view attribute, const decimal& value)
{
  Write(_proxy, attribute, AsJava(Native(value)), "corvexa::Instance::set(decimal)");
}
void Instance::set(std::string_view attribute, const std::vector<decimal>& values)
{
  VLXListValVLXKDMDecimal list(Length(values.size()));
  for (const decimal& v : values) list.Append(Native(v));
  Write(_proxy, attribute, AsJava(list), "corvexa::Instance::set(std::vector<decimal>)");
}
void Instance::set(std::string_view attribute, const std::vector<Instance>& values)
{
  const char* const operation = "corvexa::Instance::set(std::vector<Instance>)";
  VLXListValVLXKDMInstance list(static_cast<int>(values.size()));
  for (const Instance& v : values) {
    // Every handle is checked before Write, so one empty handle refuses the whole list and nothing
    // is written.
    Referring(v, operation, attribute);
    list.Append(v._proxy);
  }
  Write(_proxy, attribute, AsJava(list), operation);
}

void Instance::clear(std::string_view attribute)
{
  // The attribute name is both sent and shown in a failure.
  Check(_proxy.ClearValue(Text(attribute)), "corvexa::Instance::clear", attribute);
}

// ---- Identifier, states, text -------------------------------------------------------------------

std::optional<std::string> Instance::id() const
{
  // none starts at 1 and isText at 0. Either flag selects nullopt, so a binary identifier answers
  // nullopt here.
  VLXBoolean none = 1, isText = 0;
  VLXUnicodeString text;
  VLXBinary data;
  Check(_proxy.GetID(none, isText, text, data), "corvexa::Instance::id");
  return none || !isText ? std::nullopt : std::optional<std::string>(std::string(text.view()));
}

std::optional<bytes> Instance::bytes_id() const
{
  VLXBoolean none = 1, isText = 0;
  VLXUnicodeString text;
  VLXBinary data;
  Check(_proxy.GetID(none, isText, text, data), "corvexa::Instance::bytes_id");
  // The mirror of id(): only an identifier that exists and is binary is answered.
  if (none || isText) return std::nullopt;
  const auto* begin = reinterpret_cast<const std::byte*>(data.getData());
  // The identifier's bytes are copied into a new bytes value.
  return bytes(begin, begin + data.getLength());
}

// The text overload sets a text identifier and names it in a failure. The bytes overload sets a
// binary one.
void Instance::set_id(std::string_view id) { Check(_proxy.SetID(Text(id)), "corvexa::Instance::set_id", id); }

void Instance::set_id(const bytes& id) { Check(_proxy.SetID(Binary(id)), "corvexa::Instance::set_id(bytes)"); }

// #member turns the method name into the operation, for example "corvexa::Instance::is_created".
#define CORVEXA_STATE(member, Getter)                           \
  bool Instance::member() const                                 \
  {                                                             \
    VLXBoolean state = 0;                                       \
    Check(_proxy.Getter(state), "corvexa::Instance::" #member); \
    return state != 0;                                          \
  }
CORVEXA_STATE(is_created, IsCreated)
CORVEXA_STATE(is_modified, IsModified)
CORVEXA_STATE(is_deleted, IsDeleted)
#undef CORVEXA_STATE

std::string Instance::class_name() const
{
  VLXKDMClassDef cls;
  // Two proxy calls are needed: the class def first, then its name. Either failure throws under
  // the same operation.
  Check(_proxy.GetClassDef(cls), "corvexa::Instance::class_name");
  VLXUnicodeString name;
  Check(cls.GetClassName(name), "corvexa::Instance::class_name");
  return std::string(name.view());
}

std::string Instance::to_string(bool with_values) const
{
  VLXUnicodeString text;
  // with_values crosses as 1 or 0.
  Check(_proxy.ToString(with_values ? 1 : 0, text), "corvexa::Instance::to_string");
  return std::string(text.view());
}

}  // namespace corvexa
