/*
 * Forwards each VLXKDMInstance method to a Java method on the object whose handle the instance
 * holds. A Call is built from the instance, a signature text and a method slot; arguments are
 * added with with(), and the chain ends in run() or in returning(), which lands the Java result in
 * out-parameters. For GetID and GetValue, that landing goes through the two ResultOf
 * specializations defined here. Typed setters convert their value in their own frame and forward
 * the resulting Java object to SetObject, which makes the setValue call in that same frame. The
 * variadic setters gather their arguments into a list and then call the list setter.
 */
#include "VLXKDMInstance.h"

#include <cstdarg>
#include <string>

#include "CallFrame.h"
#include "ProxyMembers.h"
#include "Variadic.h"
#include "VLXKDMInstanceValue.h"
#include "VLXJBXJNIUtilities.h"
#include "VLXListValVLXKDMInstance.h"

using namespace corvexa;

namespace corvexa {

// The four out-parameters of GetID.
struct IdentifierOut {
  // Set to 1 when getID answers null, and then the other three are left as the caller passed them.
  VLXBoolean& noID;
  // Written only when an identifier came back: 1 for text, 0 for bytes.
  VLXBoolean& isText;
  // Only the member that matches isText is written; the other keeps its previous contents.
  VLXUnicodeString& text;
  VLXBinary& bytes;
};

// An identifier that is neither a text nor bytes: records a last error naming its Java class and
// returns VLX_E_FAIL.
inline long RejectIdentifier(JNIEnv* env, jobject identifier, const char* name)
{
  // The name given is GetID's signature text, so the recorded error is reported under GetID.
  return VLXJBXException::Raise(
      VLX_E_FAIL, VLXJBXMessages::ConversionFailed,
      {name, "the identifier is " + ClassText(env, identifier) + ", neither a java.lang.String nor a byte array"},
      __FILE__, __LINE__);
}

// "getID" answers null, a Java string or a Java byte array; the class is compared by identity.
template <>
struct ResultOf<IdentifierOut> {
  using Raw = jobject;
  // The status on entry is the call's own. Null passes it through unchanged. A String or
  // byte-array result replaces it with the conversion's status, and any other class replaces it
  // with RejectIdentifier's VLX_E_FAIL.
  static long Land(JNIEnv* env, jobject result, IdentifierOut& out, long status)
  {
    // Wrapping the result in a LocalRef covers every exit from Land, including the early return
    // for null.
    LocalRef owned(env, result);
    if (!result) {
      out.noID = 1;
      return status;
    }
    out.noID = 0;
    // The stub table supplies the String and byte-array classes that the result's class is
    // compared with.
    const ReplicaStubs* st = FrameAccess::Table();
    const LocalRef cls(env, VLXJBXJNIHelper::GetObjectClass(env, result));
    if (VLXJBXJNIHelper::IsSameObject(env, cls.get(), st->Class(Slot::String))) {
      status = VLXJBXJNIConverter::BuildFromJavaType(env, result, out.text);
      // isText is set after the conversion whatever its status, so it reads 1 even when
      // BuildFromJavaType failed.
      out.isText = 1;
    } else if (VLXJBXJNIHelper::IsSameObject(env, cls.get(), st->Class(Slot::ByteArray))) {
      status = VLXJBXJNIConverter::BuildFromJavaType(env, result, out.bytes);
      out.isText = 0;
    } else {
      status = RejectIdentifier(env, result,
                                "VLXKDMInstance::GetID(VLXBoolean&, VLXBoolean&, VLXUnicodeString&, VLXBinary&)");
    }
    return status;
  }
};

// GetValue's out-parameter, with what names the attribute when it has no value.
template <class Attribute>
struct ValueOut {
  // Filled only when getValue answers non-null.
  VLXKDMInstanceValue& value;
  const VLXKDMInstance& instance;
  // A name or a position; used only to word the failure.
  const Attribute& attribute;
  // The public method's signature text, reused as the operation the failure is reported under.
  const char* operation;
};

// Words the attribute for the message: the name Color gives 'Color' in single quotes, and position
// 3 gives "at position 3".
inline std::string AttributeText(const VLXUnicodeString& name) { return "'" + std::string(name.view()) + "'"; }
inline std::string AttributeText(int position) { return "at position " + std::to_string(position); }

// "getValue" answers the attribute's Java value, or null when it has none: the holder is then left
// as it was, and the failure names the attribute and the instance.
template <class Attribute>
struct ResultOf<ValueOut<Attribute>> {
  using Raw = jobject;
  // The incoming status is ignored. A non-null result returns whatever Read reports, and a null
  // one returns RejectValue's result.
  static long Land(JNIEnv* env, jobject result, ValueOut<Attribute>& out, long)
  {
    LocalRef owned(env, result);
    if (result) return FrameAccess::Read(out.value, env, result);
    // The instance is described by its own Java toString, a second Java call made after getValue
    // has returned null.
    VLXUnicodeString instance;
    const LocalRef text(env, VLXJBXJNIHelper::CallObjectMethod(env, out.instance.GetHandle(),
                                                               FrameAccess::Table()->Method(Slot::Instance_toString)));
    // A pending Java exception or a failed conversion is cleared and replaced by the fixed words
    // "the instance", so the message is still built and no exception stays pending.
    if (VLXJBXJNIHelper::ExceptionCheck(env) ||
        VLXJBXJNIConverter::BuildFromJavaString(env, static_cast<jstring>(text.get()), instance) < 0) {
      VLXJBXJNIHelper::ExceptionClear(env);
      instance = VLXUnicodeString("the instance");
    }
    // For example, the name Color on an instance printing as Item#4 yields "the attribute 'Color'
    // of Item#4 has no value".
    return RejectValue(out.operation,
                       "the attribute " + AttributeText(out.attribute) + " of " + std::string(instance.view()) + " has no value");
  }
};

}  // namespace corvexa

VLXKDM_PROXY_DEFINITIONS(VLXKDMInstance)

long VLXKDMInstance::GetClassDef(VLXKDMClassDef& classDef) const
{
  return Call(*this, "VLXKDMInstance::GetClassDef(VLXKDMClassDef&)", slot<Slot::Instance_getClassDef>)
      .returning(classDef);
}

long VLXKDMInstance::GetID(VLXBoolean& noID, VLXBoolean& isText, VLXUnicodeString& text, VLXBinary& bytes) const
{
  // IdentifierOut holds only references, so the specialization above writes straight into the
  // caller's four out-parameters.
  return Call(*this, "VLXKDMInstance::GetID(VLXBoolean&, VLXBoolean&, VLXUnicodeString&, VLXBinary&)",
              slot<Slot::Instance_getID>)
      .returning(IdentifierOut{noID, isText, text, bytes});
}

long VLXKDMInstance::SetID(const VLXUnicodeString& id)
{
  // Text and binary ids share the one setID slot and differ only in the argument passed with
  // with().
  return Call(*this, "VLXKDMInstance::SetID(const VLXUnicodeString&)", slot<Slot::Instance_setID>).with(id).run();
}

long VLXKDMInstance::SetID(const VLXBinary& id)
{
  return Call(*this, "VLXKDMInstance::SetID(const VLXBinary&)", slot<Slot::Instance_setID>).with(id).run();
}

long VLXKDMInstance::IsCreated(VLXBoolean& created) const
{
  // IsCreated, IsModified and IsDeleted add no arguments; each lands the Java answer in its flag
  // through returning().
  return Call(*this, "VLXKDMInstance::IsCreated(VLXBoolean&)", slot<Slot::Instance_isCreated>).returning(created);
}

long VLXKDMInstance::IsModified(VLXBoolean& modified) const
{
  return Call(*this, "VLXKDMInstance::IsModified(VLXBoolean&)", slot<Slot::Instance_isModified>).returning(modified);
}

long VLXKDMInstance::IsDeleted(VLXBoolean& deleted) const
{
  return Call(*this, "VLXKDMInstance::IsDeleted(VLXBoolean&)", slot<Slot::Instance_isDeleted>).returning(deleted);
}

long VLXKDMInstance::IsValuated(const VLXUnicodeString& name, VLXBoolean& valuated) const
{
  // Among the named and positional pairs, only the named IsValuated and the named GetValue add
  // rawConversionCode() before their argument.
  return Call(*this, "VLXKDMInstance::IsValuated(const VLXUnicodeString&, VLXBoolean&)",
              slot<Slot::Instance_isValuatedNamed>)
      .rawConversionCode()
      .with(name)
      .returning(valuated);
}

long VLXKDMInstance::IsValuated(int position, VLXBoolean& valuated) const
{
  return Call(*this, "VLXKDMInstance::IsValuated(int, VLXBoolean&)", slot<Slot::Instance_isValuatedAt>)
      .with(position)
      .returning(valuated);
}

long VLXKDMInstance::ClearValue(const VLXUnicodeString& name)
{
  return Call(*this, "VLXKDMInstance::ClearValue(const VLXUnicodeString&)", slot<Slot::Instance_clearValueNamed>)
      .with(name)
      .run();
}

long VLXKDMInstance::ClearValue(int position)
{
  return Call(*this, "VLXKDMInstance::ClearValue(int)", slot<Slot::Instance_clearValueAt>).with(position).run();
}

long VLXKDMInstance::ToString(VLXUnicodeString& text) const
{
  return Call(*this, "VLXKDMInstance::ToString(VLXUnicodeString&)", slot<Slot::Instance_toString>).returning(text);
}

long VLXKDMInstance::ToString(VLXBoolean withValues, VLXUnicodeString& text) const
{
  // This overload uses its own slot; the plain ToString's slot is the one GetValue's failure path
  // calls directly to describe the instance.
  return Call(*this, "VLXKDMInstance::ToString(VLXBoolean, VLXUnicodeString&)", slot<Slot::Instance_toStringWithValues>)
      .with(withValues)
      .returning(text);
}

// ---- Values ----------------------------------------------------------------------------------

long VLXKDMInstance::GetValue(const VLXUnicodeString& name, VLXKDMInstanceValue& value) const
{
  // The same text names the Call and travels in ValueOut, so a missing value is reported under
  // this method's signature.
  const char* const text = "VLXKDMInstance::GetValue(const VLXUnicodeString&, VLXKDMInstanceValue&)";
  return Call(*this, text, slot<Slot::Instance_getValueNamed>)
      .rawConversionCode()
      .with(name)
      .returning(ValueOut<VLXUnicodeString>{value, *this, name, text});
}

long VLXKDMInstance::GetValue(int position, VLXKDMInstanceValue& value) const
{
  const char* const text = "VLXKDMInstance::GetValue(int, VLXKDMInstanceValue&)";
  // The position is both the Java argument and, through ValueOut<int>, the "at position N" wording
  // of the failure.
  return Call(*this, text, slot<Slot::Instance_getValueAt>)
      .with(position)
      .returning(ValueOut<int>{value, *this, position, text});
}

long VLXKDMInstance::SetValue(const VLXUnicodeString& name, VLXKDMInstanceValue& value)
{
  // The holder is passed through Remote as the second argument, with no separate conversion frame
  // as the typed setters have.
  return Call(*this, "VLXKDMInstance::SetValue(const VLXUnicodeString&, VLXKDMInstanceValue&)",
              slot<Slot::Instance_setValueNamed>)
      .with(name, Remote(value))
      .run();
}

long VLXKDMInstance::SetValue(int position, VLXKDMInstanceValue& value)
{
  return Call(*this, "VLXKDMInstance::SetValue(int, VLXKDMInstanceValue&)", slot<Slot::Instance_setValueAt>)
      .with(position, Remote(value))
      .run();
}

// Shared by the public jobject setters and SetConverted. kAt picks both the slot and the signature
// text from the attribute type: an int attribute goes to setValueAt and a name goes to
// setValueNamed. The public overloads pass nullptr as started, while SetConverted passes the env
// of its own frame, so that the Java call is made in that frame.
template <class Attribute>
long VLXKDMInstance::SetObject(JNIEnv* started, const Attribute& attribute, jobject object)
{
  constexpr bool kAt = std::is_same_v<Attribute, int>;
  constexpr Slot kSetValue = kAt ? Slot::Instance_setValueAt : Slot::Instance_setValueNamed;
  return Call(*this,
              kAt ? "VLXKDMInstance::SetValue(int, jobject)"
                  : "VLXKDMInstance::SetValue(const VLXUnicodeString&, jobject)",
              slot<kSetValue>)
      .startedOn(started)
      .with(attribute, object)
      .run();
}

// nullptr marks that no typed setter's frame is being continued.
long VLXKDMInstance::SetValue(const VLXUnicodeString& name, jobject object) { return SetObject(nullptr, name, object); }

long VLXKDMInstance::SetValue(int position, jobject object) { return SetObject(nullptr, position, object); }

// The typed setter's own frame converts the value; the Java call is the private SetValue's, in the
// same frame.
template <class Attribute, class T>
long VLXKDMInstance::SetConverted(const char* methodName, const Attribute& attribute, const T& value)
{
  // This picks the same slot SetObject will pick, keyed on the attribute type, so the two choices
  // must stay in step.
  constexpr Slot setValue = std::is_same_v<Attribute, int> ? Slot::Instance_setValueAt : Slot::Instance_setValueNamed;
  // AsJava(value) is converted in this frame, under methodName. forwardTo then hands the env and
  // the resulting jobject to SetObject, and the status SetObject returns becomes this call's
  // result.
  return Call(*this, methodName, slot<setValue>).with(AsJava(value)).forwardTo([&](JNIEnv* env, jobject object) {
    return SetObject(env, attribute, object);
  });
}

// ---- Typed setters ---------------------------------------------------------------------------

long VLXKDMInstance::SetValue(const VLXUnicodeString& name, int value)
{
  // Each typed setter below differs only in its signature text and in the value type that AsJava
  // converts.
  return SetConverted("VLXKDMInstance::SetValue(const VLXUnicodeString&, int)", name, value);
}

long VLXKDMInstance::SetValue(int position, int value)
{
  return SetConverted("VLXKDMInstance::SetValue(int, int)", position, value);
}

long VLXKDMInstance::SetValue(const VLXUnicodeString& name, double value)
{
  return SetConverted("VLXKDMInstance::SetValue(const VLXUnicodeString&, double)", name, value);
}

long VLXKDMInstance::SetValue(int position, double value)
{
  return SetConverted("VLXKDMInstance::SetValue(int, double)", position, value);
}

long VLXKDMInstance::SetValue(const VLXUnicodeString& name, VLXBoolean value)
{
  return SetConverted("VLXKDMInstance::SetValue(const VLXUnicodeString&, VLXBoolean)", name, value);
}

long VLXKDMInstance::SetValue(int position, VLXBoolean value)
{
  return SetConverted("VLXKDMInstance::SetValue(int, VLXBoolean)", position, value);
}

long VLXKDMInstance::SetValue(const VLXUnicodeString& name, bool value)
{
  // bool is mapped to VLXBoolean 1 or 0 so it reuses the VLXBoolean conversion: true becomes 1,
  // false becomes 0.
  return SetConverted("VLXKDMInstance::SetValue(const VLXUnicodeString&, bool)", name, VLXBoolean(value ? 1 : 0));
}

long VLXKDMInstance::SetValue(int position, bool value)
{
  return SetConverted("VLXKDMInstance::SetValue(int, bool)", position, VLXBoolean(value ? 1 : 0));
}

long VLXKDMInstance::SetValue(const VLXUnicodeString& name, const VLXUnicodeString& value)
{
  return SetConverted("VLXKDMInstance::SetValue(const VLXUnicodeString&, const VLXUnicodeString&)", name, value);
}

long VLXKDMInstance::SetValue(int position, const VLXUnicodeString& value)
{
  return SetConverted("VLXKDMInstance::SetValue(int, const VLXUnicodeString&)", position, value);
}

long VLXKDMInstance::SetValue(const VLXUnicodeString& name, const VLXTime& value)
{
  return SetConverted("VLXKDMInstance::SetValue(const VLXUnicodeString&, const VLXTime&)", name, value);
}

long VLXKDMInstance::SetValue(int position, const VLXTime& value)
{
  return SetConverted("VLXKDMInstance::SetValue(int, const VLXTime&)", position, value);
}

long VLXKDMInstance::SetValue(const VLXUnicodeString& name, const VLXBinary& value)
{
  return SetConverted("VLXKDMInstance::SetValue(const VLXUnicodeString&, const VLXBinary&)", name, value);
}

long VLXKDMInstance::SetValue(int position, const VLXBinary& value)
{
  return SetConverted("VLXKDMInstance::SetValue(int, const VLXBinary&)", position, value);
}

long VLXKDMInstance::SetValue(const VLXUnicodeString& name, const VLXKDMInstance& value)
{
  return SetConverted("VLXKDMInstance::SetValue(const VLXUnicodeString&, const VLXKDMInstance&)", name, value);
}

long VLXKDMInstance::SetValue(int position, const VLXKDMInstance& value)
{
  return SetConverted("VLXKDMInstance::SetValue(int, const VLXKDMInstance&)", position, value);
}

long VLXKDMInstance::SetValue(const VLXUnicodeString& name, const VLXListOfInt& value)
{
  return SetConverted("VLXKDMInstance::SetValue(const VLXUnicodeString&, const VLXListOfInt&)", name, value);
}

long VLXKDMInstance::SetValue(int position, const VLXListOfInt& value)
{
  return SetConverted("VLXKDMInstance::SetValue(int, const VLXListOfInt&)", position, value);
}

long VLXKDMInstance::SetValue(const VLXUnicodeString& name, const VLXListOfDouble& value)
{
  return SetConverted("VLXKDMInstance::SetValue(const VLXUnicodeString&, const VLXListOfDouble&)", name, value);
}

long VLXKDMInstance::SetValue(int position, const VLXListOfDouble& value)
{
  return SetConverted("VLXKDMInstance::SetValue(int, const VLXListOfDouble&)", position, value);
}

long VLXKDMInstance::SetValue(const VLXUnicodeString& name, const VLXListOfVLXBoolean& value)
{
  return SetConverted("VLXKDMInstance::SetValue(const VLXUnicodeString&, const VLXListOfVLXBoolean&)", name, value);
}

long VLXKDMInstance::SetValue(int position, const VLXListOfVLXBoolean& value)
{
  return SetConverted("VLXKDMInstance::SetValue(int, const VLXListOfVLXBoolean&)", position, value);
}

long VLXKDMInstance::SetValue(const VLXUnicodeString& name, const VLXListOfVLXUnicodeString& value)
{
  return SetConverted("VLXKDMInstance::SetValue(const VLXUnicodeString&, const VLXListOfVLXUnicodeString&)", name,
                      value);
}

long VLXKDMInstance::SetValue(int position, const VLXListOfVLXUnicodeString& value)
{
  return SetConverted("VLXKDMInstance::SetValue(int, const VLXListOfVLXUnicodeString&)", position, value);
}

long VLXKDMInstance::SetValue(const VLXUnicodeString& name, const VLXListOfVLXTime& value)
{
  return SetConverted("VLXKDMInstance::SetValue(const VLXUnicodeString&, const VLXListOfVLXTime&)", name, value);
}

long VLXKDMInstance::SetValue(int position, const VLXListOfVLXTime& value)
{
  return SetConverted("VLXKDMInstance::SetValue(int, const VLXListOfVLXTime&)", position, value);
}

long VLXKDMInstance::SetValue(const VLXUnicodeString& name, const VLXListOfVLXBinary& value)
{
  return SetConverted("VLXKDMInstance::SetValue(const VLXUnicodeString&, const VLXListOfVLXBinary&)", name, value);
}

long VLXKDMInstance::SetValue(int position, const VLXListOfVLXBinary& value)
{
  return SetConverted("VLXKDMInstance::SetValue(int, const VLXListOfVLXBinary&)", position, value);
}

long VLXKDMInstance::SetValue(const VLXUnicodeString& name, const VLXListOfVLXKDMInstance& value)
{
  return SetConverted("VLXKDMInstance::SetValue(const VLXUnicodeString&, const VLXListOfVLXKDMInstance&)", name, value);
}

long VLXKDMInstance::SetValue(int position, const VLXListOfVLXKDMInstance& value)
{
  return SetConverted("VLXKDMInstance::SetValue(int, const VLXListOfVLXKDMInstance&)", position, value);
}

long VLXKDMInstance::SetValue(const VLXUnicodeString& name, long long value)
{
  return SetConverted("VLXKDMInstance::SetValue(const VLXUnicodeString&, long long)", name, value);
}

long VLXKDMInstance::SetValue(int position, long long value)
{
  return SetConverted("VLXKDMInstance::SetValue(int, long long)", position, value);
}

long VLXKDMInstance::SetValue(const VLXUnicodeString& name, long value)
{
  // long is widened to long long, which loses nothing, so it reuses the long long conversion; -7
  // stays -7.
  return SetConverted("VLXKDMInstance::SetValue(const VLXUnicodeString&, long)", name, static_cast<long long>(value));
}

long VLXKDMInstance::SetValue(int position, long value)
{
  return SetConverted("VLXKDMInstance::SetValue(int, long)", position, static_cast<long long>(value));
}

long VLXKDMInstance::SetValue(const VLXUnicodeString& name, const VLXListOfLongLong& value)
{
  return SetConverted("VLXKDMInstance::SetValue(const VLXUnicodeString&, const VLXListOfLongLong&)", name, value);
}

long VLXKDMInstance::SetValue(int position, const VLXListOfLongLong& value)
{
  return SetConverted("VLXKDMInstance::SetValue(int, const VLXListOfLongLong&)", position, value);
}

long VLXKDMInstance::SetValue(const VLXUnicodeString& name, const VLXKDMDecimal& value)
{
  return SetConverted("VLXKDMInstance::SetValue(const VLXUnicodeString&, const VLXKDMDecimal&)", name, value);
}

long VLXKDMInstance::SetValue(int position, const VLXKDMDecimal& value)
{
  return SetConverted("VLXKDMInstance::SetValue(int, const VLXKDMDecimal&)", position, value);
}

long VLXKDMInstance::SetValue(const VLXUnicodeString& name, const VLXListOfVLXKDMDecimal& value)
{
  return SetConverted("VLXKDMInstance::SetValue(const VLXUnicodeString&, const VLXListOfVLXKDMDecimal&)", name, value);
}

long VLXKDMInstance::SetValue(int position, const VLXListOfVLXKDMDecimal& value)
{
  return SetConverted("VLXKDMInstance::SetValue(int, const VLXListOfVLXKDMDecimal&)", position, value);
}

// ---- Variadic setters ------------------------------------------------------------------------
// Each gathers its count values, then runs its list twin. A null binary or text pointer gives the
// empty value; a null time, instance or decimal pointer is refused, as a negative count is.

namespace {

// Copies the pointee, or yields a default-constructed T for a null pointer. The true flag given to
// Gather for dates and instances decides whether that null case is reached.
template <class T>
T ValueAt(const T* pointer)
{
  return pointer ? *pointer : T();
}

// The conversions, as lambdas so that the gathering loop inlines them. Any non-zero boolean
// argument is true.
constexpr auto kTruth = [](int b) { return static_cast<VLXBoolean>(b != 0); };
// Passes ints, doubles and long longs through unchanged, since the type read from the argument
// list is already the element type.
constexpr auto kSame = [](auto value) { return value; };

long GatherBinaries(const char* op, int n, va_list a, VLXListValVLXBinary& l)
{
  return Gather<const VLXBinary*>(op, n, a, l, ValueAt<VLXBinary>);
}
long GatherBooleans(const char* op, int n, va_list a, VLXListValVLXBoolean& l)
{
  // Booleans are read as int because smaller integer arguments are promoted to int when passed
  // through an ellipsis, and va_arg must name the promoted type.
  return Gather<int>(op, n, a, l, kTruth);
}
long GatherDates(const char* op, int n, va_list a, VLXListValVLXTime& l)
{
  return Gather<const VLXTime*, true>(op, n, a, l, ValueAt<VLXTime>);
}
// A float argument is promoted to double when passed, so reading double covers both.
long GatherDoubles(const char* op, int n, va_list a, VLXRawColldouble& l) { return Gather<double>(op, n, a, l, kSame); }
long GatherInstances(const char* op, int n, va_list a, VLXListValVLXKDMInstance& l)
{
  return Gather<const VLXKDMInstance*, true>(op, n, a, l, ValueAt<VLXKDMInstance>);
}
long GatherIntegers(const char* op, int n, va_list a, VLXRawCollint& l) { return Gather<int>(op, n, a, l, kSame); }
// Each argument is read as long long, so callers must pass long long values; a plain int literal
// has to be cast first.
long GatherLongs(const char* op, int n, va_list a, VLXRawColllonglong& l)
{
  return Gather<long long>(op, n, a, l, kSame);
}

long GatherDecimals(const char* op, int n, va_list a, VLXListValVLXKDMDecimal& l)
{
  // Each decimal arrives as a C string and is wrapped as given, so "12.50" stays "12.50"; no
  // parsing or IsWellFormed check happens here.
  return Gather<const char*, true>(op, n, a, l, [](const char* s) { return VLXKDMDecimal(s); });
}

}  // namespace

// Defines one variadic setter per use. The operation text comes from stringizing, so SetValueDates
// with int gives "VLXKDMInstance::SetValueDates(int, int, ...)". The lambda passes the gathered
// list to the SetValue overload for that attribute kind and returns that overload's status.
#define VLXKDM_VARIADIC_SETTER(Operation, Attribute, List, gather)                               \
  long VLXKDMInstance::Operation(Attribute attribute, int count, ...)                            \
  {                                                                                              \
    VLXKDM_GATHER_THEN(List, gather, "VLXKDMInstance::" #Operation "(" #Attribute ", int, ...)", \
                       [&](const List& list) { return SetValue(attribute, list); });             \
  }

// Each element kind comes as a named and a positional pair that share one gatherer and one list
// type, so both build the same list before SetValue.
VLXKDM_VARIADIC_SETTER(SetValueBinaries, const VLXUnicodeString&, VLXListValVLXBinary, GatherBinaries)
VLXKDM_VARIADIC_SETTER(SetValueBinaries, int, VLXListValVLXBinary, GatherBinaries)
VLXKDM_VARIADIC_SETTER(SetValueBooleans, const VLXUnicodeString&, VLXListValVLXBoolean, GatherBooleans)
VLXKDM_VARIADIC_SETTER(SetValueBooleans, int, VLXListValVLXBoolean, GatherBooleans)
VLXKDM_VARIADIC_SETTER(SetValueDates, const VLXUnicodeString&, VLXListValVLXTime, GatherDates)
VLXKDM_VARIADIC_SETTER(SetValueDates, int, VLXListValVLXTime, GatherDates)
VLXKDM_VARIADIC_SETTER(SetValueDoubles, const VLXUnicodeString&, VLXRawColldouble, GatherDoubles)
VLXKDM_VARIADIC_SETTER(SetValueDoubles, int, VLXRawColldouble, GatherDoubles)
VLXKDM_VARIADIC_SETTER(SetValueInstances, const VLXUnicodeString&, VLXListValVLXKDMInstance, GatherInstances)
VLXKDM_VARIADIC_SETTER(SetValueInstances, int, VLXListValVLXKDMInstance, GatherInstances)
VLXKDM_VARIADIC_SETTER(SetValueIntegers, const VLXUnicodeString&, VLXRawCollint, GatherIntegers)
VLXKDM_VARIADIC_SETTER(SetValueIntegers, int, VLXRawCollint, GatherIntegers)
VLXKDM_VARIADIC_SETTER(SetValueStrings, const VLXUnicodeString&, VLXListValVLXUnicodeString, GatherTexts)
VLXKDM_VARIADIC_SETTER(SetValueStrings, int, VLXListValVLXUnicodeString, GatherTexts)
VLXKDM_VARIADIC_SETTER(SetValueLongs, const VLXUnicodeString&, VLXRawColllonglong, GatherLongs)
VLXKDM_VARIADIC_SETTER(SetValueLongs, int, VLXRawColllonglong, GatherLongs)
VLXKDM_VARIADIC_SETTER(SetValueDecimals, const VLXUnicodeString&, VLXListValVLXKDMDecimal, GatherDecimals)
VLXKDM_VARIADIC_SETTER(SetValueDecimals, int, VLXListValVLXKDMDecimal, GatherDecimals)

#undef VLXKDM_VARIADIC_SETTER
