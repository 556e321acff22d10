// corvexa::Replica, Model, Instances, ClassDef, AttributeDef and Error over the proxies.
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "ModernSupport.h"
#include "VLXError.h"
#include "VLXJBXException.h"

namespace corvexa {

// ---- Errors -----------------------------------------------------------------------------------

const char* to_string(ErrorKind kind) noexcept
{
  // Each enumerator maps to its own name.
  switch (kind) {
    case ErrorKind::not_found:
      return "not_found";
    case ErrorKind::invalid_argument:
      return "invalid_argument";
    case ErrorKind::type_mismatch:
      return "type_mismatch";
    case ErrorKind::constraint:
      return "constraint";
    case ErrorKind::document:
      return "document";
    case ErrorKind::io:
      return "io";
    case ErrorKind::limit:
      return "limit";
    case ErrorKind::cancelled:
      return "cancelled";
    case ErrorKind::state:
      return "state";
    case ErrorKind::out_of_memory:
      return "out_of_memory";
    case ErrorKind::java:
      return "java";
  }
  // Reached only for a value outside the enumerators, such as an integer cast to ErrorKind.
  return "unknown";
}

// what() answers the cause. chain holds the last error's whole message text as ThrowWith passes
// it.
Error::Error(ErrorKind kind, long code, std::string operation, std::string cause, std::string id,
             std::vector<std::string> parameters, std::string chain)
    : std::runtime_error(cause),
      _kind(kind),
      _code(code),
      _operation(std::move(operation)),
      _cause(std::move(cause)),
      _id(std::move(id)),
      _parameters(std::move(parameters)),
      _chain(std::move(chain))
{
}

std::string Error::detail() const
{
  // Produces, for example, "corvexa::Replica::commit [constraint]: <text>". The whole message is
  // used when there is one, otherwise the cause, and a message id is appended in brackets when
  // present.
  return _operation + " [" + to_string(_kind) + "]: " + (_chain.empty() ? _cause : _chain) +
         (_id.empty() ? std::string() : " [" + _id + "]");
}

namespace {

// The Java exceptions whose class says what went wrong; any other is ErrorKind::java. The
// replica's messages name the object and the value; a lead introduces the JDK's terse ones.
struct JavaKind {
  // The fully qualified Java class, compared with parameter 2 of a JavaException message.
  std::string_view name;
  ErrorKind kind;
  // A prefix placed before the message. Null means the message already says enough.
  const char* lead;
};
#define CORVEXA_KDM "com.velmora.tessara.kdmreplica."
// Account scans every entry without stopping. The names are distinct, so at most one entry
// matches.
constexpr JavaKind kJavaKinds[] = {
    {CORVEXA_KDM "UnknownNameException", ErrorKind::not_found, nullptr},
    {"java.lang.IndexOutOfBoundsException", ErrorKind::not_found, nullptr},
    {"java.lang.NoClassDefFoundError", ErrorKind::not_found, "no Java class "},
    {"java.lang.IllegalArgumentException", ErrorKind::invalid_argument, nullptr},
    {CORVEXA_KDM "ValueRefusedException", ErrorKind::constraint, nullptr},
    {CORVEXA_KDM "ReplicaCommitException", ErrorKind::constraint, nullptr},
    {CORVEXA_KDM "XmlDocumentException", ErrorKind::document, nullptr},
    {CORVEXA_KDM "ReplicaBinaryException", ErrorKind::document, nullptr},
    {CORVEXA_KDM "ReplicaFileException", ErrorKind::io, nullptr},
    {"java.io.UncheckedIOException", ErrorKind::io, nullptr},
    {CORVEXA_KDM "LimitExceededException", ErrorKind::limit, nullptr},
    {CORVEXA_KDM "Progress$Stopped", ErrorKind::cancelled, nullptr},
    {"java.lang.IllegalStateException", ErrorKind::state, nullptr},
    {"java.lang.OutOfMemoryError", ErrorKind::out_of_memory, "the Java side ran out of memory: "},
};
#undef CORVEXA_KDM

// The parameter at position (from 1), or empty.
const std::string& Parameter(const std::vector<std::string>& parameters, std::size_t position)
{
  // Counts positions from 1: for parameters {"a", "b"}, position 2 is "b" and position 3 is the
  // shared empty string. Returning the static avoids a dangling reference.
  static const std::string kNone;
  return position <= parameters.size() ? parameters[position - 1] : kNone;
}

// "Replica::name" of "corvexa::Replica::name(\"x\")": the operation as a reader knows it.
std::string Short(const std::string& operation)
{
  // rfind with start 0 is a prefix test, and 9 is the length of "corvexa::". A name without '(' is
  // kept whole.
  std::string out = operation.rfind("corvexa::", 0) == 0 ? operation.substr(9) : operation;
  return out.substr(0, out.find('('));
}

// A message of several lines (a commit's violations, one a line) as one: "a; b; c".
std::string OneLine(std::string text)
{
  // Each "\n - " becomes "; " and any other newline becomes a space. The search resumes where the
  // replacement starts. "x\n - a\n - b" becomes "x; a; b".
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) {
    const bool item = text.compare(at, 4, "\n - ") == 0;
    text.replace(at, item ? 4 : 1, item ? "; " : " ");
  }
  return text;
}

// The kind and the sentence of a failure, from its last error's message id and parameters (for a
// Java exception, its class); text is the last error's whole message.
std::pair<ErrorKind, std::string> Account(long code, const std::string& operation, const std::string& id,
                                          const std::vector<std::string>& p, const std::string& text)
{
  namespace M = VLXJBXMessages;
  // The kind for generic failures: out_of_memory only when the result code is VLX_E_OUTOFMEMORY.
  const ErrorKind scarce = code == VLX_E_OUTOFMEMORY ? ErrorKind::out_of_memory : ErrorKind::java;
  // For a Java exception, parameter 2 is its class and parameter 3 its message.
  if (id == M::JavaException) {
    const JavaKind* known = nullptr;
    for (const JavaKind& k : kJavaKinds)
      if (k.name == Parameter(p, 2)) known = &k;
    const ErrorKind kind = known ? known->kind : ErrorKind::java;
    const std::string& message = Parameter(p, 3);
    // "(no message)" is treated the same as an empty message.
    if (message.empty() || message == "(no message)")
      return {kind, Short(operation) + " failed: the Java side gave no reason"};
    // A message that may not say what was being done gets the operation.
    if (known && known->lead) return {kind, Short(operation) + ": " + known->lead + message};
    // A known class's message stands alone on one line. An unknown class gets "<operation> failed:
    // " before it.
    return {kind, known ? OneLine(message) : Short(operation) + " failed: " + OneLine(message)};
  }
  // Parameter 2 is the reason. Refuse raises InvalidArgument with {named, why}, so its reason
  // appears here.
  if (id == M::InvalidArgument || id == M::ConversionFailed) return {ErrorKind::invalid_argument, Parameter(p, 2)};
  // The handle was never attached to a Java object.
  if (id == M::OperationFailed && Parameter(p, 2) == kNotAttached)
    return {ErrorKind::state, Short(operation) + ": the handle refers to nothing (it was default-constructed)"};
  if (id == M::OperationFailed) return {scarce, Short(operation) + " failed: " + Parameter(p, 2)};
  // Here parameter 1 names what was looked up.
  if (id == M::LookupFailed) return {ErrorKind::not_found, Parameter(p, 1) + " could not be found"};
  if (id == M::BindingMissing)
    return {ErrorKind::java, "the Java replica could not be bound: " + Parameter(p, 2) + " is missing"};
  if (id == M::NoEnvironment) return {ErrorKind::java, "the Java side is not available: " + Parameter(p, 2)};
  // With no recorded error, only the result code is left to report.
  if (id.empty()) return {scarce, Short(operation) + " failed with result code " + std::to_string(code)};
  // The other ids name the Java side's own faults (a JVM that cannot start, a pending exception).
  return {scarce, text};
}

// Reads the thread's last operation error and releases it, derives a kind and a sentence, and
// throws Error. A given kind overrides the derived one, and a given cause overrides the sentence.
[[noreturn]] void ThrowWith(long code, const std::string& operation, const std::string* cause,
                            std::optional<ErrorKind> kind)
{
  std::string text, id;
  std::vector<std::string> parameters;
  // May answer null. id then stays empty and Account falls back to the result code.
  if (VLXError* error = VLXError::VLXGetOperationError()) {
    id = error->GetId();
    text = std::string(error->GetMessageText().view());
    // NLS parameters are counted from 1.
    for (int i = 1; i <= error->GetNLSParameterCount(); ++i) parameters.push_back(std::string(error->GetNLSParameter(i).view()));
    // Released only after its id, message and parameters have been copied.
    error->Release();
  }
  auto [found, sentence] = Account(code, operation, id, parameters, text);
  throw Error(kind.value_or(found), code, operation, cause ? *cause : sentence, id, parameters, text);
}

}  // namespace

void Throw(long code, const std::string& operation, std::optional<ErrorKind> kind)
{
  // Always throws, since ThrowWith does not return.
  ThrowWith(code, operation, nullptr, kind);
}

std::string Named(const char* operation, std::string_view argument)
{
  // Named("corvexa::Model::find", "a") gives corvexa::Model::find("a").
  return std::string(operation) + "(\"" + std::string(argument) + "\")";
}

void Refuse(const char* operation, std::string_view argument, const std::string& why, ErrorKind kind)
{
  // An empty argument leaves the operation bare, with no quoted argument.
  const std::string named = argument.empty() ? std::string(operation) : Named(operation, argument);
  // Raising records an InvalidArgument error with {named, why}, so the thrown Error carries its id
  // and parameters.
  const long code =
      VLXJBXException::Raise(VLX_E_INVALIDARG, VLXJBXMessages::InvalidArgument, {named, why}, __FILE__, __LINE__);
  // why becomes the cause, and the given kind always overrides what Account would find.
  ThrowWith(code, named, &why, kind);
}

namespace {

// Reads one text property through a member-function pointer, so each ClassDef getter is a single
// line.
std::string Get(const VLXKDMClassDef& proxy, long (VLXKDMClassDef::*getter)(VLXUnicodeString&) const,
                const char* operation)
{
  VLXUnicodeString text;
  Check((proxy.*getter)(text), operation);
  return std::string(text.view());
}

// A flag read by getter from proxy.
template <class Proxy>
bool Flag(const Proxy& proxy, long (Proxy::*getter)(VLXBoolean&) const, const char* operation)
{
  // The flag starts at 0. A failed getter throws through Check before it is returned.
  VLXBoolean flag = 0;
  Check((proxy.*getter)(flag), operation);
  return flag != 0;
}

// The enumeration of the proxy API for a modern type, and back.
VLXKDMAttributeType::Type ProxyType(Type type) { return static_cast<VLXKDMAttributeType::Type>(type); }

}  // namespace

// ---- AttributeDef ----------------------------------------------------------------------------

std::string AttributeDef::name() const
{
  VLXUnicodeString text;
  Check(_proxy.GetAttributeName(text), "corvexa::AttributeDef::name");
  return std::string(text.view());
}

Type AttributeDef::type() const
{
  VLXKDMAttributeType::Type type = VLXKDMAttributeType::String;
  // String is only the starting value. A successful call replaces it, and a failure throws.
  Check(_proxy.GetAttributeType(type), "corvexa::AttributeDef::type");
  return static_cast<Type>(type);
}

bool AttributeDef::multi_valued() const
{
  return Flag(_proxy, &VLXKDMAttributeDef::IsMultiValuated, "corvexa::AttributeDef::multi_valued");
}

bool AttributeDef::mandatory() const
{
  return Flag(_proxy, &VLXKDMAttributeDef::IsMandatory, "corvexa::AttributeDef::mandatory");
}

bool AttributeDef::unique() const
{
  return Flag(_proxy, &VLXKDMAttributeDef::IsUnique, "corvexa::AttributeDef::unique");
}

int AttributeDef::length() const
{
  int length = 0;
  Check(_proxy.GetLength(length), "corvexa::AttributeDef::length");
  // A zero or negative length is answered as 0, so -1 becomes 0.
  return length > 0 ? length : 0;
}

bool AttributeDef::composition() const
{
  VLXKDMAggregationType::Type aggregation = VLXKDMAggregationType::Shared;
  Check(_proxy.GetAggregationType(aggregation), "corvexa::AttributeDef::composition");
  // Only Composition answers true. Shared or any other aggregation answers false.
  return aggregation == VLXKDMAggregationType::Composition;
}

std::vector<std::string> AttributeDef::targets() const
{
  VLXListValVLXUnicodeString names;
  Check(_proxy.GetTargetNames(names), "corvexa::AttributeDef::targets");
  std::vector<std::string> out;
  // The names come back in the proxy's list order.
  for (const VLXUnicodeString& name : names) out.push_back(std::string(name.view()));
  return out;
}

std::string AttributeDef::comment() const
{
  VLXUnicodeString text;
  Check(_proxy.GetQKAComment(text), "corvexa::AttributeDef::comment");
  return std::string(text.view());
}

// ---- ClassDef --------------------------------------------------------------------------------

std::string ClassDef::name() const { return Get(_proxy, &VLXKDMClassDef::GetClassName, "corvexa::ClassDef::name"); }

std::string ClassDef::super_name() const
{
  return Get(_proxy, &VLXKDMClassDef::GetSuperName, "corvexa::ClassDef::super_name");
}

std::string ClassDef::comment() const
{
  return Get(_proxy, &VLXKDMClassDef::GetQKAComment, "corvexa::ClassDef::comment");
}

bool ClassDef::is_abstract() const
{
  // Reads the abstract flag through the same Flag helper as the attribute definitions.
  return Flag(_proxy, &VLXKDMClassDef::IsAbstract, "corvexa::ClassDef::is_abstract");
}

namespace {

// Appends the class's own attribute definitions in list order, reading the count first and then
// each item by index.
void AppendOwn(const VLXKDMClassDef& cls, std::vector<AttributeDef>& out, const char* operation)
{
  VLXKDMAttributeDefList list;
  Check(cls.GetAttributes(list), operation);
  int count = 0;
  Check(list.GetCount(count), operation);
  for (int i = 0; i < count; ++i) {
    VLXKDMAttributeDef item;
    Check(list.GetItem(i, item), operation);
    out.emplace_back(item);
  }
}

}  // namespace

std::vector<AttributeDef> ClassDef::own_attributes() const
{
  std::vector<AttributeDef> out;
  AppendOwn(_proxy, out, "corvexa::ClassDef::own_attributes");
  return out;
}

std::vector<AttributeDef> ClassDef::attributes() const
{
  const char* const operation = "corvexa::ClassDef::attributes";
  // The chain from this class up to its root (a replica refuses chains over 1000 classes).
  std::vector<VLXKDMClassDef> chain{_proxy};
  // Without a replica handle the chain stays at this class alone. The size bound caps it at 1001
  // class defs, so super names that lead back to a class already visited cannot loop forever.
  while (_replica.GetHandle() != nullptr && chain.size() <= 1000) {
    VLXUnicodeString super;
    Check(chain.back().GetSuperName(super), operation);
    // An empty super name marks the root.
    if (super.GetLengthInByte() == 0) break;
    VLXKDMClassDef parent;
    Check(_replica.GetClassDef(super, parent), operation);
    // A super name the replica does not know ends the chain there.
    if (parent.GetHandle() == nullptr) break;
    chain.push_back(parent);
  }
  std::vector<AttributeDef> out;
  // The chain is walked from the root down, so for the chain [C, B, A] the result lists A's
  // attributes, then B's, then C's.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) AppendOwn(*it, out, operation);
  return out;
}

AttributeDef ClassDef::attribute(std::string_view name) const
{
  // Searches attributes() in order, so when two classes declare the same name, the one nearer the
  // root is answered.
  for (const AttributeDef& a : attributes())
    if (a.name() == name) return a;
  // Refuse throws, so reaching here reports not_found with the class name.
  Refuse("corvexa::ClassDef::attribute", name,
         "the class '" + this->name() + "' has no attribute '" + std::string(name) + "'", ErrorKind::not_found);
}

// ---- Instances and Model ---------------------------------------------------------------------

Instances::Instances(const VLXKDMInstanceSet& proxy) : _proxy(proxy)
{
  int count = 0;
  // The count is read once, and _size keeps it for the bounds check in fill.
  Check(_proxy.GetCount(count), "corvexa::Instances::size");
  _size = static_cast<std::size_t>(count);
}

Instance Instances::at(std::size_t position) const
{
  Instance out;
  fill(position, out);
  return out;
}

void Instances::fill(std::size_t position, Instance& out) const
{
  // Checked against the stored size before any Java call. Position 5 of size 5 is refused as
  // not_found.
  if (position >= _size)
    Refuse("corvexa::Instances::at", std::to_string(position),
           "position " + std::to_string(position) + " is out of range (size " + std::to_string(_size) + ")",
           ErrorKind::not_found);
  // Attaches the caller's Instance in place rather than copying through a temporary.
  Check(_proxy.GetItem(static_cast<int>(position), out._proxy), "corvexa::Instances::at");
}

// The replica is passed with the class so that attributes() can look up super classes.
ClassDef Model::class_def() const
{
  VLXKDMClassDef cls;
  Check(_proxy.GetClassDef(cls), "corvexa::Model::class_def");
  VLXKDMReplica replica;
  Check(_proxy.GetReplica(replica), "corvexa::Model::class_def");
  return ClassDef(cls, replica);
}

std::string Model::name() const
{
  VLXKDMClassDef cls;
  Check(_proxy.GetClassDef(cls), "corvexa::Model::name");
  // Reads the model's class def and answers that class's name.
  return Get(cls, &VLXKDMClassDef::GetClassName, "corvexa::Model::name");
}

Instances Model::instances() const
{
  VLXKDMInstanceSet set;
  Check(_proxy.GetInstances(set), "corvexa::Model::instances");
  return Instances(set);
}

Instance Model::create()
{
  Instance out;
  // The new instance's handle is filled in place.
  Check(_proxy.CreateInstance(out._proxy), "corvexa::Model::create");
  return out;
}

void Model::remove(const Instance& instance)
{
  // An empty handle is refused before the instance set is read.
  if (!instance) Refuse("corvexa::Model::remove", {}, "an empty Instance handle cannot be removed");
  VLXKDMInstanceSet set;
  Check(_proxy.GetInstances(set), "corvexa::Model::remove");
  // The removal goes through the model's instance set.
  Check(set.Remove(instance._proxy), "corvexa::Model::remove");
}

long ArgOf<Utf8Bytes>::To(JNIEnv* env, const Utf8Bytes& arg, jbyteArray& out)
{
  const std::string_view text = arg.text;
  // A jsize is 32 bits, so texts longer than INT_MAX bytes cannot cross.
  if (text.size() > static_cast<std::size_t>(INT_MAX))
    return RejectValue("corvexa", std::to_string(text.size()) + " bytes are more than one text may hold");
  const jsize n = static_cast<jsize>(text.size());
  const char* reason = nullptr;
  // Malformed UTF-8 is refused before a Java array is allocated. The message gives the first bad
  // offset and the reason.
  const int bad = VLXUnicodeString::FirstMalformedOffset(text.data(), n, &reason);
  if (bad >= 0)
    return VLXJBXException::Raise(VLX_E_INVALIDARG, VLXJBXMessages::ConversionFailed,
                                  {Running::Name("corvexa"), "the byte at offset " + std::to_string(bad) +
                                                                 " of the text is not valid UTF-8 (" + reason + ")"},
                                  __FILE__, __LINE__);
  LocalRef bytes(env, env->NewByteArray(n));
  // SetByteArrayRegion is skipped for an empty text, leaving an empty array.
  if (bytes.get() && n > 0)
    env->SetByteArrayRegion(static_cast<jbyteArray>(bytes.get()), 0, n, reinterpret_cast<const jbyte*>(text.data()));
  // Only an OutOfMemoryError can be pending: the frame's translation reports it.
  if (!bytes.get() || env->ExceptionCheck()) return VLX_E_FAIL;
  // The array's local reference passes to out instead of being freed.
  out = static_cast<jbyteArray>(bytes.release());
  return VLX_S_OK;
}

long ResultOf<InstanceHandles>::Land(JNIEnv* env, jobject result, InstanceHandles& to, long status)
{
  // LocalRef frees the answer's local reference when Land returns.
  LocalRef owned(env, result);
  to.out.clear();
  // The callback is given the array length and answers the proxy of a freshly appended Instance to
  // attach. After the first reserve, later reserves of the same n change nothing.
  const long attached = AttachEach(env, result, [&](jsize n) -> VLXKDMInstance& {
    to.out.reserve(static_cast<std::size_t>(n));
    return InstanceHandles::ProxyOf(to.out.emplace_back());
  });
  // An attach failure replaces the call's status. Otherwise the call's status is kept.
  return attached < 0 ? attached : status;
}

namespace {

template <class Owner, class Id>
std::optional<Instance> Find(Owner& owner, const Id& id, const char* operation)
{
  VLXKDMInstance found;
  Check(owner.FindInstance(id, found), operation);
  // A null handle means no instance has that identifier.
  if (found.GetHandle() == nullptr) return std::nullopt;
  return Instance(found);
}

// These overloads turn vector elements into proxy forms. Ints, longs and doubles pass unchanged
// through the template.
VLXBoolean Platform(bool v) { return v ? 1 : 0; }
VLXUnicodeString Platform(const std::string& v) { return Text(v); }
VLXKDMDecimal Platform(const decimal& v) { return Native(v); }
VLXBinary Platform(const bytes& v) { return Binary(v); }
template <class T>
const T& Platform(const T& v)
{
  return v;
}
// A platform value list of the elements of a vector.
template <class List, class T>
List ListOf(const std::vector<T>& values)
{
  List out(static_cast<int>(values.size()));
  // Each element is converted by the Platform overload that matches it, then appended in order.
  for (const auto& v : values) out.Append(Platform(v));
  return out;
}

}  // namespace

// A text identifier crosses as its bytes and the instance lands in the handle returned: no String
// on either side, one global reference.
template <Slot S, class Owner>
std::optional<Instance> FindUtf8(const Owner& owner, std::string_view id, const char* operation)
{
  // An Instance is built in place so the call can attach its proxy directly. If nothing is
  // attached, found is emptied.
  std::optional<Instance> found(std::in_place);
  Check(Call(owner, operation, slot<S>).with(Utf8Bytes{id}).returning(InstanceHandles::ProxyOf(*found)), operation);
  if (!*found) found.reset();
  return found;
}

std::optional<Instance> Model::find(std::string_view id) const
{
  // A text identifier crosses as its UTF-8 bytes through the Utf8 find slot.
  return FindUtf8<Slot::Model_findInstanceUtf8>(_proxy, id, "corvexa::Model::find");
}
std::optional<Instance> Model::find(const bytes& id) const
{
  // A binary identifier goes through the proxy's FindInstance.
  return Find(_proxy, Binary(id), "corvexa::Model::find(bytes)");
}

// Each overload stores its converted form through the named holder setter.
#define CORVEXA_VALUE(Native, Setter, form) \
  Model::Value Model::Value::of(Native v)   \
  {                                         \
    Value value;                            \
    value.holder.Setter(form);              \
    return value;                           \
  }
CORVEXA_VALUE(double, SetDouble, v)
CORVEXA_VALUE(bool, SetBoolean, v ? 1 : 0)
CORVEXA_VALUE(std::string_view, SetString, Text(v))
CORVEXA_VALUE(const bytes&, SetBinary, Binary(v))
CORVEXA_VALUE(const std::vector<int>&, SetListOfInteger, ListOf<VLXRawCollint>(v))
CORVEXA_VALUE(const std::vector<std::int64_t>&, SetListOfLong, ListOf<VLXRawColllonglong>(v))
CORVEXA_VALUE(const std::vector<double>&, SetListOfDouble, ListOf<VLXRawColldouble>(v))
CORVEXA_VALUE(const std::vector<bool>&, SetListOfBoolean, ListOf<VLXListValVLXBoolean>(v))
CORVEXA_VALUE(const std::vector<std::string>&, SetListOfString, ListOf<VLXListValVLXUnicodeString>(v))
CORVEXA_VALUE(const std::vector<bytes>&, SetListOfBinary, ListOf<VLXListValVLXBinary>(v))
CORVEXA_VALUE(const decimal&, SetDecimal, Native(v))
CORVEXA_VALUE(const std::vector<decimal>&, SetListOfDecimal, ListOf<VLXListValVLXKDMDecimal>(v))
#undef CORVEXA_VALUE

Model::Value Model::Value::of(const Instance& v)
{
  // Refused here, so an empty handle never reaches a select.
  if (!v) Refuse("corvexa::Model::select", {}, "an empty Instance handle cannot be a value to select by");
  Value value;
  value.holder.SetInstance(v._proxy);
  return value;
}

Model::Value Model::Value::of(const std::vector<Instance>& v)
{
  Value value;
  VLXListValVLXKDMInstance list(static_cast<int>(v.size()));
  // Each element goes through of(), so one empty handle refuses the whole list with the same
  // message.
  for (const Instance& one : v) list.Append(of(one).holder.GetInstance());
  value.holder.SetListOfInstance(list);
  return value;
}

namespace {

// The live instances a select answers, the value crossing as arg.
template <Slot S, class Arg>
std::vector<Instance> Select(const VLXKDMModel& model, std::string_view attribute, const Arg& arg, bool with_subclasses)
{
  const char* const operation = "corvexa::Model::select";
  std::vector<Instance> found;
  // The answer lands as live Instances through InstanceHandles. A failure names the attribute.
  Check(Call(model, operation, slot<S>)
            .with(Text(attribute), arg, VLXBoolean(with_subclasses ? 1 : 0))
            .returning(InstanceHandles{found}),
        operation, attribute);
  return found;
}

}  // namespace

std::vector<Instance> Model::select_value(std::string_view attribute, const Value& value,
                                                bool with_subclasses) const
{
  // Works on a copy of the holder, leaving value unchanged.
  VLXKDMInstanceValue holder(value.holder);
  // A value without type goes as null (no value), which the value holder cannot send.
  if (holder.GetType() == static_cast<VLXKDMInstanceValue::Type>(-1))
    return Select<Slot::Model_selectInstances>(_proxy, attribute, jobject(nullptr), with_subclasses);
  // Remote(holder) sends the holder's value in its Java form.
  return Select<Slot::Model_selectInstances>(_proxy, attribute, Remote(holder), with_subclasses);
}

std::vector<Instance> Model::select_whole(std::string_view attribute, std::int64_t value, bool with_subclasses) const
{
  // The value crosses as a long long through the Whole slot.
  return Select<Slot::Model_selectInstancesWhole>(_proxy, attribute, static_cast<long long>(value), with_subclasses);
}

std::vector<Instance> Model::select_dates(std::string_view attribute, const std::vector<time_point>& dates, bool list,
                                          bool with_subclasses) const
{
  // With list set, all dates cross as one Java array. Otherwise only the first is sent, and
  // dates.at(0) throws std::out_of_range for an empty vector.
  if (list) return Select<Slot::Model_selectInstances>(_proxy, attribute, MillisList{dates}, with_subclasses);
  return Select<Slot::Model_selectInstances>(_proxy, attribute, Millis{MillisecondsOf(dates.at(0))}, with_subclasses);
}

std::vector<Instance> Model::select_without_value(std::string_view attribute, bool with_subclasses) const
{
  // A default Value goes through select_value. When its holder has no type, it is sent as null.
  return select_value(attribute, Value{}, with_subclasses);
}

void Model::create_index(std::string_view attribute)
{
  Check(_proxy.CreateIndex(Text(attribute)), "corvexa::Model::create_index", attribute);
}

void Model::drop_index(std::string_view attribute)
{
  Check(_proxy.DropIndex(Text(attribute)), "corvexa::Model::drop_index", attribute);
}

bool Model::has_index(std::string_view attribute) const
{
  VLXBoolean indexed = 0;
  // Answers the proxy's flag as a bool.
  Check(_proxy.HasIndex(Text(attribute), indexed), "corvexa::Model::has_index", attribute);
  return indexed != 0;
}

// ---- Replica ---------------------------------------------------------------------------------

Replica Replica::create(std::string_view name)
{
  Replica out;
  // An empty name builds the replica without one.
  Check(name.empty() ? out._proxy.Build() : out._proxy.Build(Text(name)), "corvexa::Replica::create", name);
  return out;
}

Replica Replica::read_xml_file(const std::string& path)
{
  Replica out;
  // A failure names the path.
  Check(VLXKDMReplica::ReadFromXmlFile(Text(path), out._proxy), "corvexa::Replica::read_xml_file", path);
  return out;
}

Replica Replica::read_xml_string(std::string_view xml)
{
  Replica out;
  Check(VLXKDMReplica::ReadFromXmlString(Text(xml), out._proxy), "corvexa::Replica::read_xml_string");
  return out;
}

Replica Replica::read_binary_file(const std::string& path)
{
  Replica out;
  Check(VLXKDMReplica::ReadBinaryFile(Text(path), out._proxy), "corvexa::Replica::read_binary_file", path);
  return out;
}

Replica Replica::from_binary(const bytes& data)
{
  Replica out;  // deflated or not as the header says
  Check(VLXKDMReplica::GetReplicaFromBinary(Binary(data), out._proxy), "corvexa::Replica::from_binary");
  return out;
}

void Replica::insert_schema_file(const std::string& path)
{
  Check(_proxy.InsertSchemaFile(Text(path)), "corvexa::Replica::insert_schema_file", path);
}
void Replica::insert_schema_string(std::string_view xsd)
{
  Check(_proxy.InsertSchemaString(Text(xsd)), "corvexa::Replica::insert_schema_string");
}
void Replica::populate_from_xml_file(const std::string& path)
{
  Check(_proxy.PopulatesFromXmlFile(Text(path)), "corvexa::Replica::populate_from_xml_file", path);
}
void Replica::populate_from_xml_string(std::string_view xml)
{
  Check(_proxy.PopulatesFromXmlString(Text(xml)), "corvexa::Replica::populate_from_xml_string");
}

std::string Replica::xml(bool with_schema, bool with_state) const
{
  VLXUnicodeString text;
  Check(_proxy.GetXml(with_schema ? 1 : 0, with_state ? 1 : 0, text), "corvexa::Replica::xml");
  return std::string(text.view());
}

std::string Replica::xsd() const
{
  VLXUnicodeString text;
  Check(_proxy.GetXsd(text), "corvexa::Replica::xsd");
  return std::string(text.view());
}

bytes Replica::binary(Compression compression) const
{
  VLXBinary data;
  // Compression::on crosses as 1, and anything else as 0.
  Check(VLXKDMReplica::GetBinaryFromReplica(_proxy, compression == Compression::on ? 1 : 0, data),
        "corvexa::Replica::binary");
  return Bytes(data);
}

// Files are streamed by the Java side into a temporary file renamed into place when complete.
void Replica::write_xml_file(const std::string& path, bool with_schema, bool with_state) const
{
  // Both flags cross as 1 or 0, and a failure names the path.
  Check(_proxy.WriteXmlFile(Text(path), with_schema ? 1 : 0, with_state ? 1 : 0), "corvexa::Replica::write_xml_file",
        path);
}

void Replica::write_xsd_file(const std::string& path) const
{
  Check(_proxy.WriteXsdFile(Text(path)), "corvexa::Replica::write_xsd_file", path);
}

void Replica::write_binary_file(const std::string& path, Compression compression) const
{
  // Compression::on crosses as 1, and a failure names the path.
  Check(_proxy.WriteBinaryFile(Text(path), compression == Compression::on ? 1 : 0),
        "corvexa::Replica::write_binary_file", path);
}

std::string Replica::name() const
{
  VLXUnicodeString text;
  Check(_proxy.GetName(text), "corvexa::Replica::name");
  return std::string(text.view());
}

void Replica::set_name(std::string_view name) { Check(_proxy.SetName(Text(name)), "corvexa::Replica::set_name", name); }

// Reads the count first, then each model by index, in the set's order.
std::vector<Model> Replica::models() const
{
  VLXKDMModelSet set;
  Check(_proxy.GetModels(set), "corvexa::Replica::models");
  int count = 0;
  Check(set.GetCount(count), "corvexa::Replica::models");
  std::vector<Model> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    VLXKDMModel model;
    Check(set.GetItem(i, model), "corvexa::Replica::models");
    out.emplace_back(model);
  }
  return out;
}

// Answers one ClassDef for each model, in model order, each paired with this replica so
// attributes() can follow super classes.
std::vector<ClassDef> Replica::classes() const
{
  std::vector<ClassDef> out;
  for (const Model& model : models()) {
    VLXKDMClassDef cls;
    Check(model._proxy.GetClassDef(cls), "corvexa::Replica::classes");
    out.emplace_back(cls, _proxy);
  }
  return out;
}

ClassDef Replica::class_def(std::string_view name) const
{
  VLXKDMClassDef cls;
  Check(_proxy.GetClassDef(Text(name), cls), "corvexa::Replica::class_def", name);
  // An unknown name answers a null handle rather than failing, so not_found is raised here.
  if (cls.GetHandle() == nullptr)
    Refuse("corvexa::Replica::class_def", name, "the replica has no class '" + std::string(name) + "'",
           ErrorKind::not_found);
  return ClassDef(cls, _proxy);
}

Model Replica::model(std::string_view class_name) const
{
  VLXKDMModelSet set;
  Check(_proxy.GetModels(set), "corvexa::Replica::model", class_name);
  VLXKDMModel model;
  // The model is looked up by its class name. A null handle means no such class.
  Check(set.GetItem(Text(class_name), model), "corvexa::Replica::model", class_name);
  if (model.GetHandle() == nullptr)
    Refuse("corvexa::Replica::model", class_name, "the replica has no class '" + std::string(class_name) + "'",
           ErrorKind::not_found);
  return Model(model);
}

// Builds the class def with its optional super name, abstract flag and comment, adds each
// attribute definition to the class's list, then wraps the class in a model added to the replica's
// model set. Any failing step throws.
ClassDef Replica::define(const ClassDeclaration& declaration)
{
  const char* const operation = "corvexa::Replica::define";
  const std::string_view name = declaration.name();
  VLXKDMClassDef cls;
  Check(cls.Build(Text(name)), operation, name);
  if (!declaration.super_name().empty()) Check(cls.SetSuperName(Text(declaration.super_name())), operation, name);
  if (declaration.is_abstract()) Check(cls.SetAbstract(1), operation, name);
  if (!declaration.comment_text().empty()) Check(cls.SetQKAComment(Text(declaration.comment_text())), operation, name);
  VLXKDMAttributeDefList list;
  Check(cls.GetAttributes(list), operation, name);
  for (const AttributeDeclaration& a : declaration.attributes()) {
    const std::string named = declaration.name() + "." + a.name();
    // A Type outside integer..decimal, for example one cast from 99, is refused with its number
    // before ProxyType casts it as is.
    if (a.type() < Type::integer || a.type() > Type::decimal)
      Refuse(operation, named, "the type " + std::to_string(static_cast<int>(a.type())) + " is not a corvexa::Type");
    VLXKDMAttributeDef def;
    Check(def.Build(Text(a.name()), ProxyType(a.type())), operation, named);
    if (a.is_multi_valued()) Check(def.SetMultiValuation(1), operation, named);
    if (a.is_mandatory()) Check(def.SetMandatory(1), operation, named);
    if (a.is_unique()) Check(def.SetUnicity(1), operation, named);
    // Only a positive maximum length is set on the definition.
    if (a.max_length() > 0) Check(def.SetLength(a.max_length()), operation, named);
    if (!a.targets().empty()) {
      VLXListValVLXUnicodeString targets;
      for (const std::string& t : a.targets()) targets.Append(Text(t));
      Check(def.SetTargetNames(targets), operation, named);
    }
    if (!a.comment_text().empty()) Check(def.SetQKAComment(Text(a.comment_text())), operation, named);
    Check(list.Add(def), operation, named);
  }
  VLXKDMModel model;
  // The class reaches the replica only through the model added to the model set.
  Check(model.Build(cls), operation, name);
  VLXKDMModelSet set;
  Check(_proxy.GetModels(set), operation, name);
  Check(set.Add(model), operation, name);
  return ClassDef(cls, _proxy);
}

std::optional<Instance> Replica::find(std::string_view id) const
{
  // A text identifier crosses as UTF-8 bytes through the replica's Utf8 find slot.
  return FindUtf8<Slot::Replica_findInstanceUtf8>(_proxy, id, "corvexa::Replica::find");
}
std::optional<Instance> Replica::find(const bytes& id) const
{
  // A binary identifier goes through the proxy's FindInstance.
  return Find(_proxy, Binary(id), "corvexa::Replica::find(bytes)");
}

void Replica::commit() { Check(_proxy.Commit(), "corvexa::Replica::commit"); }

void Replica::rollback() { Check(_proxy.Rollback(), "corvexa::Replica::rollback"); }

namespace {

// A String[][] (null elements: no names) into lists of texts.
struct NameLists {
  // One list is appended for each array element visited.
  std::vector<std::vector<std::string>>& out;
};

// Replica.getChangeArrays whole: created, modified and removed instances, then the names of each
// modified instance's changed attributes. All or none land.
struct ChangeRecords {
  // Written only once all four parts have landed and agree.
  Changes& out;
};

}  // namespace

template <>
struct ResultOf<NameLists> {
  using Raw = jobject;
  // A null answer lands nothing. After a failed conversion, an empty list is still appended for
  // that element and the loop stops.
  static long Land(JNIEnv* env, jobject result, NameLists& to, long status)
  {
    LocalRef owned(env, result);
    const jsize n = result ? VLXJBXJNIHelper::GetArrayLength(env, static_cast<jarray>(result)) : 0;
    for (jsize i = 0; i < n && status >= 0; ++i) {
      LocalRef element(env, VLXJBXJNIHelper::GetObjectArrayElement(env, static_cast<jobjectArray>(result), i));
      if (VLXJBXJNIHelper::ExceptionCheck(env)) return VLX_E_FAIL;
      VLXListValVLXUnicodeString names;
      // A failed conversion becomes VLX_E_FAIL. Otherwise the earlier status is kept.
      status = VLXJBXJNIConverter::BuildFromJavaType(env, element.get(), names) < 0 ? VLX_E_FAIL : status;
      std::vector<std::string>& landed = to.out.emplace_back();
      for (const VLXUnicodeString& name : names) landed.emplace_back(name.view());
    }
    return status;
  }
};

template <>
struct ResultOf<ChangeRecords> {
  using Raw = jobject;
  static constexpr Slot kJavaClass = Slot::ObjectArray;
  static long Land(JNIEnv* env, jobject result, ChangeRecords& to, long status)
  {
    LocalRef owned(env, result);
    Changes landed;
    std::vector<Instance> modified;
    std::vector<std::vector<std::string>> names;
    // The answer's parts land in this order: created, modified, removed, then the attribute names.
    InstanceHandles created{landed.created}, changed{modified}, removed{landed.removed};
    NameLists attributes{names};
    status = LandEach(env, result, status, created, changed, removed, attributes);
    // Each modified instance needs exactly one list of names, so a count mismatch fails the whole
    // read.
    if (status < 0 || names.size() != modified.size()) return VLX_E_FAIL;
    for (std::size_t i = 0; i < modified.size(); ++i)
      landed.modified.push_back({std::move(modified[i]), std::move(names[i])});
    to.out = std::move(landed);
    return status;
  }
};

Changes Replica::changes() const
{
  const char* const operation = "corvexa::Replica::changes";
  Changes changes;
  // The Replica_getChangeArrays slot is called with no arguments.
  Check(Call(_proxy, operation, slot<Slot::Replica_getChangeArrays>).returning(ChangeRecords{changes}), operation);
  return changes;
}

std::string Replica::to_string() const
{
  VLXUnicodeString text;
  Check(_proxy.ToString(text), "corvexa::Replica::to_string");
  return std::string(text.view());
}

void Replica::set_feature(std::string_view name, bool on)
{
  // A static call, not tied to this replica.
  Check(VLXKDMReplica::SetFeature(Text(name), on ? 1 : 0), "corvexa::Replica::set_feature", name);
}

namespace {

// The calling thread's handler, heard through the proxy API's function and context.
thread_local Replica::ProgressHandler tProgress;

// Answers 1 when the thread's handler returns true and 0 when it returns false. Any exception also
// answers 0.
VLXBoolean HearProgress(long long done, long long total, void*)
{
  try {
    return tProgress(done, total) ? 1 : 0;
  } catch (...) {  // an exception must not cross the Java frames: it stops the operation
    return 0;
  }
}

}  // namespace

void Replica::set_progress_handler(ProgressHandler handler)
{
  const bool on = static_cast<bool>(handler);
  // HearProgress is registered only for a non-empty handler, and an empty one unregisters. The
  // handler is stored after Check, so a failed registration leaves the thread's previous handler
  // in place.
  Check(VLXKDMReplica::SetProgressHandler(on ? &HearProgress : nullptr, nullptr), "corvexa::Replica::set_progress_handler");
  tProgress = std::move(handler);
}

Replica Replica::from_java(JNIEnv* env, jobject replica)
{
  Replica out;
  // Attaches the proxy to the given Java replica object.
  Check(out._proxy.BuildFromJavaType(env, replica), "corvexa::Replica::from_java");
  return out;
}

jobject Replica::to_java(JNIEnv* env) const
{
  jobject out = nullptr;
  // Answers a Java object for this replica through the proxy's conversion.
  Check(_proxy.ConvertToJavaType(env, out), "corvexa::Replica::to_java");
  return out;
}

}  // namespace corvexa
