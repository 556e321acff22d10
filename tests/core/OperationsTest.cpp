// Every exported operation that calls Java, one row each: its name text, a call on built proxies
// that lands (VLX_S_OK and the out-parameters it writes), and the same call on unbuilt proxies,
// which fails naming the operation and writes no out-parameter. The same rows make the leak table.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "TestSupport.h"
#include "VLXKDMColumns.h"

using namespace corvexa_test;

namespace {

// Folder holding the example schema and document files that the schema and XML rows read, such as
// inventory.xsd and inventory.xml; its value comes from the CORVEXA_EXAMPLES_DIR macro.
const std::string kExamples = CORVEXA_EXAMPLES_DIR;

// Reads a whole file into a string. A file that cannot be opened gives an empty text, so the row
// that feeds this text to Java fails there and not in this helper.
std::string FileText(const std::string& path)
{
  std::stringstream text;
  // Inserting the stream buffer copies the file in one step; the temporary ifstream lives until
  // the end of this statement.
  text << std::ifstream(path).rdbuf();
  return text.str();
}

// Built: a replica "world" with Sample and its model, two instances (i has the identifier "id-1"
// and the integer 42, t is a link target) and schema settings other than the out-parameters'
// sentinels; fc, fm and fa belong to no replica. Unbuilt: every proxy an operation runs on is not
// built; the proxies passed as arguments stay built.
struct World {
  // True: the operation's own proxies stay attached. False: the constructor detaches them after
  // building everything.
  bool built;
  VLXKDMReplica r;
  VLXKDMModelSet ms;
  // fm is a model of fc, a class that belongs to no replica. The ModelSet Add row adds it, which
  // takes the count from 1 to 2.
  VLXKDMModel m, fm;
  VLXKDMClassDef c, fc;
  VLXKDMAttributeDefList al;
  // a becomes item 1 of Sample's attributes, which the rows read as "double". fa is an Integer
  // attribute outside Sample; the Add row appends it, taking 14 attributes to 15.
  VLXKDMAttributeDef a, fa;
  VLXKDMInstanceSet is;
  // i carries the integer 42 at position 0 and the identifier "id-1". t is left bare, for use as a
  // link target and as the second member of the instance set.
  VLXKDMInstance i, t;

  // Both kinds of world are built the same way first, so an unbuilt world differs from a built one
  // only in which proxies are detached.
  explicit World(bool isBuilt) : built(isBuilt)
  {
    EXPECT_EQ(VLX_S_OK, r.Build(U("world")));
    // m receives Sample's model; every handle below is reached from it or from r.
    AddClass(r, "Sample", SampleAttributes(), m);
    // A braced list evaluates its calls left to right, and that order matters. ms needs r, c needs
    // m, al needs c, a needs al, is needs m, and the last settings need a and c. The settings are
    // chosen to differ from the Outs sentinels: after them the getter rows expect access=1,
    // aggregation=1, visibility=2 on the attribute, and classType=1, visibility=1 on the class.
    const long rcs[] = {r.GetModels(ms),
                        m.GetClassDef(c),
                        c.GetAttributes(al),
                        al.GetItem(1, a),
                        m.GetInstances(is),
                        m.CreateInstance(i),
                        m.CreateInstance(t),
                        i.SetValue(0, 42),
                        i.SetID(U("id-1")),
                        a.SetAccessMode(VLXKDMAccessMode::Write),
                        a.SetAggregationType(VLXKDMAggregationType::Shared),
                        a.SetSoftwareVisibility(VLXKDMVisibility::Private),
                        a.SetLength(12),
                        c.SetClassType(VLXKDMClassType::Extension),
                        c.SetSoftwareVisibility(VLXKDMVisibility::Protected),
                        fc.Build(U("Free")),
                        fm.Build(fc),
                        fa.Build(U("extra"), VLXKDMAttributeType::Integer)};
    // A failed setup step is reported, but the test goes on; the later rows would then show it as
    // well.
    for (long rc : rcs) EXPECT_EQ(VLX_S_OK, rc);
    // A built world keeps every proxy attached.
    if (built) return;
    // Assigning a default-constructed proxy detaches it. fm, fa and t are kept because rows only
    // pass them as arguments. fc is detached because the SetSuperName row runs on it.
    r = VLXKDMReplica(), ms = VLXKDMModelSet(), m = VLXKDMModel(), c = VLXKDMClassDef(), fc = VLXKDMClassDef();
    al = VLXKDMAttributeDefList(), a = VLXKDMAttributeDef(), is = VLXKDMInstanceSet(), i = VLXKDMInstance();
  }
};

// The out-parameters, each holding a sentinel: proxies attached to another world's objects, a
// value holder with the integer 5 and no Java object.
struct Outs {
  // A second built world whose proxies serve as sentinels. Keeping it inside Outs keeps those Java
  // objects alive while Changes compares handles against them.
  World x{true};
  VLXUnicodeString s{"sentinel"};
  // -7777 is not a value any row expects, so any write to number shows up.
  int n = -7777;
  // 9 is neither 0 nor 1, so a getter that writes either value changes the flag.
  VLXBoolean f = 9, ft = 9;
  // A one-byte binary sentinel; Changes reports only whether it still equals this value.
  VLXBinary b{"\x5A", 1};
  VLXListOfVLXUnicodeString ts = ListOf<VLXListOfVLXUnicodeString>({U("sentinel")});
  // The enumeration sentinels are what Changes compares against: a getter that writes the same
  // value as its sentinel reports no change.
  VLXKDMAttributeType::Type type = VLXKDMAttributeType::Binary;
  VLXKDMAccessMode::Mode acc = VLXKDMAccessMode::ReadWrite;
  VLXKDMAggregationType::Type agg = VLXKDMAggregationType::Composition;
  VLXKDMVisibility::Mode vis = VLXKDMVisibility::Public;
  VLXKDMClassType::Type ct = VLXKDMClassType::Class;
  // A copied proxy refers to the same Java object as x's proxy, so Changes sees the handles as
  // Same until a row attaches the copy elsewhere or detaches it.
  VLXKDMReplica r = x.r;
  VLXKDMModelSet ms = x.ms;
  VLXKDMModel m = x.m;
  VLXKDMClassDef c = x.c;
  VLXKDMAttributeDefList al = x.al;
  VLXKDMAttributeDef a = x.a;
  VLXKDMInstanceSet is = x.is;
  VLXKDMInstance i = x.i;
  // v starts with no Java object; the constructor gives it the integer 5, which Describe shows as
  // "0:5".
  VLXKDMInstanceValue v;
  Outs() { v.SetInteger(5); }
};

// A value holder as "type[L][:integer][+]": L for a list, + when it holds a Java object.
std::string Describe(VLXKDMInstanceValue& v)
{
  // The integer is printed only for a single integer value; lists and other types show just their
  // type number.
  const bool integer = v.GetType() == VLXKDMInstanceValue::IntegerType && !v.IsMultiValuated();
  // For example, a single integer 42 with a Java object gives "0:42+", and a list of doubles with
  // a Java object gives "1L+".
  return std::to_string(v.GetType()) + (v.IsMultiValuated() ? "L" : "") +
         (integer ? ":" + std::to_string(v.GetInteger()) : "") + (v.GetHandle() ? "+" : "");
}

// The out-parameters no longer holding their sentinel, in declaration order: "name=value", or the
// bare name for bytes and proxies ("name=null" for a proxy detached).
std::string Changes(Outs& o)
{
  // Tokens are appended in declaration order, because Matches compares the expected and actual
  // tokens pairwise in order.
  std::string out;
  // Whitespace inside a token becomes '_', so that a text such as "made replica" stays one token
  // when Matches splits on whitespace. Tokens are cut to 60 characters so long ToString or XML
  // texts stay readable in failure messages.
  auto add = [&out](bool changed, std::string token) {
    for (char& ch : token) ch = std::isspace(static_cast<unsigned char>(ch)) ? '_' : ch;
    if (changed) out += (out.empty() ? "" : " ") + token.substr(0, 60);
  };
  // Adds "name=value" only when the value left its sentinel. For example, a flag set to 0 gives
  // "flag=0", and a flag still at 9 adds nothing.
  auto num = [&add](const char* name, long value, long sentinel) {
    add(value != sentinel, std::string(name) + "=" + std::to_string(value));
  };
  // A proxy counts as changed when it no longer refers to the sentinel's Java object. It is
  // reported bare when attached elsewhere and as "name=null" when detached, as after FindInstance
  // with an unknown binary identifier.
  auto proxy = [&add](const char* name, const VLXKDMJavaObject& p, const VLXKDMJavaObject& s) {
    add(!Same(p.GetHandle(), s.GetHandle()), std::string(name) + (p.GetHandle() ? "" : "=null"));
  };
  add(std::string(o.s.view()) != "sentinel", "text=" + std::string(o.s.view()));
  // The commas are comma operators, so the calls run left to right in the order of the token list.
  num("number", o.n, -7777), num("flag", o.f, 9), num("isText", o.ft, 9);
  // Bytes are reported bare, without their content.
  add(!(o.b == VLXBinary("\x5A", 1)), "bytes");
  // The rows expect the list joined by commas, such as "texts=a,b".
  add(Texts(o.ts) != "sentinel", "texts=" + Texts(o.ts));
  num("type", o.type, VLXKDMAttributeType::Binary), num("access", o.acc, VLXKDMAccessMode::ReadWrite);
  num("aggregation", o.agg, VLXKDMAggregationType::Composition), num("visibility", o.vis, VLXKDMVisibility::Public);
  num("classType", o.ct, VLXKDMClassType::Class);
  proxy("replica", o.r, o.x.r), proxy("models", o.ms, o.x.ms), proxy("model", o.m, o.x.m);
  proxy("classDef", o.c, o.x.c), proxy("attributes", o.al, o.x.al), proxy("attribute", o.a, o.x.a);
  proxy("instances", o.is, o.x.is), proxy("instance", o.i, o.x.i);
  // "0:5" is the sentinel v's own description, so v shows only when its type, list state, integer
  // or Java object changed.
  add(Describe(o.v) != "0:5", "value=" + Describe(o.v));
  return out;
}

// Whether the changes are the expected ones: an expected token without "=" stands for any value.
bool Matches(const std::string& expected, const std::string& actual)
{
  // Both strings are read as whitespace-separated tokens, which is why Changes turns spaces into
  // '_'.
  std::istringstream e(expected), a(actual);
  std::string et, at;
  // Each expected token consumes one actual token. A token containing '=' must match exactly. A
  // bare token matches the same word, or any "word=..." form. So "text" accepts "text=world", and
  // "classDef" accepts both "classDef" and "classDef=null".
  while (e >> et)
    if (!(a >> at) || (et != at && (et.find('=') != std::string::npos || at.rfind(et + "=", 0) != 0))) return false;
  // No actual token may be left over, so an empty expectation accepts only no change at all. For
  // example, "text flag=0" matches "text=world flag=0" but not "text=world flag=0 bytes".
  return !(a >> at);
}

// An enumeration getter's answer written into out.
template <class P, class E>
long AsNumber(const P& proxy, long (P::*get)(E&) const, int& out)
{
  // The value is initialised so the local is defined before the getter runs.
  E value = E();
  const long rc = (proxy.*get)(value);
  // out is written only on success, so a failing getter leaves o.n at its sentinel and adds
  // nothing to Changes. A getter answering Read, for instance, gives "number=0".
  if (rc >= 0) out = value;
  return rc;
}

// Exchange with Java: o.n becomes 1 when an object comes out.
long ToJava(World& w, Outs& o, bool holder)
{
  // object starts as null, so o.n is set only when Java actually hands an object back.
  jobject object = nullptr;
  const long rc = holder ? w.r.ConvertToJavaHolder(Env(), object) : w.r.ConvertToJavaType(Env(), object);
  if (object) o.n = 1;
  // The returned reference, or null, goes to Local only after o.n is set.
  Local owned(object);
  return rc;
}
long FromHolder(World& w, Outs& o)
{
  jobject holder = nullptr;
  // FromHolder runs only from a FREE row, so w.r is always built here and the holder must come
  // back.
  EXPECT_EQ(VLX_S_OK, w.r.ConvertToJavaHolder(Env(), holder));
  Local owned(holder);
  // o.r is rebuilt from the holder; the row then expects o.r's name to be "world".
  return o.r.BuildFromJavaHolder(Env(), holder);
}
// o.r attaches to the world replica's own Java object, so its name reads "world".
long FromJava(World& w, Outs& o) { return o.r.BuildFromJavaType(Env(), w.r.GetHandle()); }
// BuildLocal of o.v, attached (in the built world only) to a Java Integer 42.
long ReadLocal(World& w, Outs& o)
{
  // A java.lang.Integer holding 42, created through the support helper New with the constructor
  // signature (I)V.
  Local boxed(New("java/lang/Integer", "(I)V", jint(42)));
  // Only the built world attaches the boxed Integer. In the unbuilt world v stays without a Java
  // object, so BuildLocal is the call that fails and names itself.
  const long attached = w.built ? o.v.SetHandle(Env(), boxed.get()) : VLX_S_OK;
  EXPECT_EQ(VLX_S_OK, attached);
  // The row expects "0:42+": a single integer 42 with a Java object.
  return o.v.BuildLocal();
}
long ReadOwnXml(World& w, Outs& o)
{
  VLXUnicodeString xml;
  // The world replica's XML, produced with the first argument 1, is the input; the row expects o.r
  // to come back named "world".
  EXPECT_EQ(VLX_S_OK, w.r.GetXml(1, xml));
  return VLXKDMReplica::ReadFromXmlString(xml, o.r);
}
long FromBinary(World& w, Outs& o, bool detected = false)
{
  VLXBinary bytes;
  // The bytes come from the world replica. detected picks the GetReplicaFromBinary overload
  // without the VLXBoolean argument; otherwise 1 is passed.
  EXPECT_EQ(VLX_S_OK, VLXKDMReplica::GetBinaryFromReplica(w.r, 1, bytes));
  return detected ? VLXKDMReplica::GetReplicaFromBinary(bytes, o.r)
                  : VLXKDMReplica::GetReplicaFromBinary(bytes, 1, o.r);
}
// A file of the operations' own, in the test's temporary directory.
std::string OwnFile(const char* name)
{
  // The process id in the name keeps test processes that run at the same time apart. The files are
  // removed at the end of the first test.
  return ::testing::TempDir() + "corvexa-operations-" + std::to_string(getpid()) + name;
}
// A binary file of the world's replica, read back.
long FromBinaryFile(World& w, Outs& o)
{
  // Writes with the flag 0, then reads the same file back into o.r.
  EXPECT_EQ(VLX_S_OK, w.r.WriteBinaryFile(U(OwnFile(".bin")), 0));
  return VLXKDMReplica::ReadBinaryFile(U(OwnFile(".bin")), o.r);
}
// A progress handler that answers 1 on every call; the row installs it and then clears it.
VLXBoolean Continue(long long, long long, void*) { return 1; }
// A change handler that does nothing; the row installs it and then clears it.
void Ignore(const VLXKDMChangeEvent&, void*) {}
// The instances whose integer is 42 (o.n: how many).
long Select(World& w, Outs& o)
{
  VLXKDMInstanceValue fortyTwo;
  fortyTwo.SetInteger(42);
  VLXListValVLXKDMInstance found;
  // In the built world only i holds 42 (t has no integer), so found has one member and the row
  // expects "number=1".
  const long rc = w.m.SelectInstances(U("integer"), fortyTwo, 1, found);
  // o.n is written only on success, so in an unbuilt world it keeps its sentinel.
  if (rc >= 0) o.n = found.Size();
  return rc;
}
// Whether "integer" has an index after one was made (in the built world) and dropped (o.f).
long Unindexed(World& w, Outs& o)
{
  // The index is made only in the built world. In the unbuilt world m is detached, so CreateIndex
  // would fail its EXPECT before the named operation ever ran.
  if (w.built) {
    EXPECT_EQ(VLX_S_OK, w.m.CreateIndex(U("integer")));
  }
  const long rc = w.m.DropIndex(U("integer"));
  // HasIndex runs only after DropIndex succeeded, so in the unbuilt world the failure comes from
  // DropIndex, the operation the row is named after. The built world expects "flag=0".
  return rc < 0 ? rc : w.m.HasIndex(U("integer"), o.f);
}
// Whether "integer" has an index after one was made in the built world (o.f).
long Indexed(World& w, Outs& o)
{
  if (w.built) {
    EXPECT_EQ(VLX_S_OK, w.m.CreateIndex(U("integer")));
  }
  // The row expects "flag=1". In the unbuilt world HasIndex itself fails and is named in the
  // error.
  return w.m.HasIndex(U("integer"), o.f);
}
// A batch of one integer column: 0 creates an instance (o.n: how many; 4 without the list), 1 writes 7
// to i, 2 reads the model's rows (o.n: how many), 1 and 3 read i's integer (o.n: it).
long ByColumns(World& w, Outs& o, int which)
{
  VLXKDMColumns b;
  long column = 0, rows = 0;
  int value = 0;
  // A one-member list holding i, for the calls that work on given instances.
  const VLXListValVLXKDMInstance justI = ListOf<VLXListValVLXKDMInstance>({w.i});
  VLXListValVLXKDMInstance made;
  long rc = b.Reset(1);
  // Case 4 creates instances from a freshly reset batch with no columns; its row expects no
  // out-parameter to change.
  if (which == 4) return b.CreateInstances(w.m);
  if (which < 2) {
    // The integer column gets its index in column, which is reused below for the read-back.
    b.AddColumn(U("integer"), VLXKDMAttributeType::Integer, 0, column);
    b.SetInteger(0, 0, 7);
    // Case 0 creates instances from the batch; its row expects "number=1". Case 1 writes the 7 in
    // cell (0, 0) into i.
    rc = which == 0 ? b.CreateInstances(w.m, made) : b.SetValues(justI);
    if (rc >= 0 && which == 0) o.n = made.Size();
    // Creation returns here. A failed SetValues also returns here, so its code reaches the test
    // unchanged.
    if (rc < 0 || which == 0) return rc;
    // Case 1 clears the batch before adding the integer column again to read i back; the row
    // expects "number=7".
    b.Reset(0);
  }
  // This AddColumn overload is given no type; the column is added by name.
  b.AddColumn(U("integer"), column);
  rc = which == 2 ? b.GetValues(w.m) : b.GetValues(justI);
  // Case 2 reads every row of the model. The built world has i and t, so the row expects
  // "number=2".
  if (rc >= 0 && which == 2 && b.GetRowCount(rows) >= 0) o.n = rows;
  // Cases 1 and 3 read i's integer from cell (0, 0): 7 after case 1's write, and 42 in case 3.
  if (rc >= 0 && which != 2 && b.GetInteger(0, 0, value) >= 0) o.n = value;
  return rc;
}
// A limit past 32 bits set and read back (o.n becomes 1 when it came back whole); the default again.
long LimitBack(Outs& o)
{
  long long back = 0;
  // 1LL << 33 is 8589934592, a value that does not fit in 32 bits.
  long rc = VLXKDMReplica::SetLimit(U("maxInflatedSize"), 1LL << 33);
  if (rc >= 0) rc = VLXKDMReplica::GetLimit(U("maxInflatedSize"), back);
  // o.n becomes 1 only if the full 64-bit value came back, which is what the row's "number=1"
  // checks.
  if (back == 1LL << 33) o.n = 1;
  // Set back to 1LL << 30 (1073741824) even when the set or the read failed, so later rows and
  // tests do not inherit 2^33.
  VLXKDMReplica::SetLimit(U("maxInflatedSize"), 1LL << 30);
  return rc;
}
long FolderBack(Outs& o)
{
  // The folder is set to "/" and read back into o.s, which gives the row's "text=/".
  long rc = VLXKDMReplica::SetSchemaFolder(U("/"));
  if (rc >= 0) rc = VLXKDMReplica::GetSchemaFolder(o.s);
  // Reset to the same setting the SetSchemaFolder row uses, even on failure, because the folder
  // applies to the whole process.
  VLXKDMReplica::SetSchemaFolder(U(""));
  return rc;
}
const std::string& DocumentFile()
{
  // A static initialised by a lambda, so the document is written once, on first use. Both
  // Populates rows share the path, and the first test removes the file at its end.
  static const std::string path = [] {
    const std::string p = ::testing::TempDir() + "corvexa-operations-" + std::to_string(getpid()) + ".xml";
    std::ofstream(p)
        << "<replica xmlns=\"urn:corvexa:replica:1\" format=\"1\" name=\"doc\"><Sample key=\"k1\"/></replica>";
    return p;
  }();
  return path;
}

// One row of the table. The first test checks it for landing and failure; the second test repeats
// it to count references.
struct Operation {
  const char* name;
  // Receives a fresh World and Outs each time the first test runs it.
  long (*call)(World&, Outs&);
  const char* landed;  // Changes() after the call on the built world
  bool needsProxy;     // false: a Build, static or exchange operation, which runs on no built proxy
};

// The lambda captures nothing, so it converts to the plain function pointer in Operation. The
// (void) casts let expressions that ignore w or o compile without warnings, and __VA_ARGS__ lets
// the expression contain commas.
#define ROW(proxy, name, landed, ...)                                                              \
  {                                                                                                \
    name, [](World& w, Outs& o) -> long { return (void)w, (void)o, (__VA_ARGS__); }, landed, proxy \
  }
// OP rows also run on an unbuilt world and must fail there.
#define OP(...) ROW(true, __VA_ARGS__)
// FREE rows run only on the built world.
#define FREE(...) ROW(false, __VA_ARGS__)
// b runs only when a succeeded.
#define THEN(a, b)            \
  [&] {                       \
    const long rc = (a);      \
    return rc < 0 ? rc : (b); \
  }()
// Each prefix joins the quoted signature by literal concatenation, giving the full name, such as
// "VLXKDMReplica::GetName(VLXUnicodeString&)", that the first test compares with the last error's
// operation.
#define INST "VLXKDMInstance::"
#define REP "VLXKDMReplica::"
#define CLS "VLXKDMClassDef::"
#define ATL "VLXKDMAttributeDefList::"
#define ATT "VLXKDMAttributeDef::"
#define MSET "VLXKDMModelSet::"
#define MOD "VLXKDMModel::"
#define ISET "VLXKDMInstanceSet::"
#define VAL "VLXKDMInstanceValue::"
// A text property's getter, and its setter read back through the getter.
#define TEXT(prefix, proxy, P, got, value)                             \
  OP(prefix "Get" #P "(VLXUnicodeString&)", got, w.proxy.Get##P(o.s)), \
      OP(prefix "Set" #P "(const VLXUnicodeString&)", "text=" value,   \
         THEN(w.proxy.Set##P(U(value)), w.proxy.Get##P(o.s)))
// An enumeration's getter into out, and its setter read back as a number.
#define ENUM(prefix, proxy, P, T, out, got, value, set)       \
  OP(prefix "Get" #P "(" T "&)", got, w.proxy.Get##P(o.out)), \
      OP(prefix "Set" #P "(" T ")", set,                      \
         THEN(w.proxy.Set##P(value), AsNumber(w.proxy, &std::decay_t<decltype(w.proxy)>::Get##P, o.n)))
// A value setter by attribute name and by position (sig: its value parameter), read back there.
#define SETS(sig, name, position, landed, value)                       \
  OP(INST "SetValue(const VLXUnicodeString&, " sig ")", landed,        \
     THEN(w.i.SetValue(U(name), value), w.i.GetValue(position, o.v))), \
      OP(INST "SetValue(int, " sig ")", landed, THEN(w.i.SetValue(position, value), w.i.GetValue(position, o.v)))
// A list setter by name and by position, from a list and from the variadic setter's arguments.
#define LISTS(T, name, position, landed, list, variadic, ...)                     \
  SETS("const VLXListOf" T "&", name, position, landed, list),                    \
      OP(INST "SetValue(const VLXUnicodeString&, const VLXListOf" T "&)", landed, \
         THEN(w.i.variadic(U(name), __VA_ARGS__), w.i.GetValue(position, o.v))),  \
      OP(INST "SetValue(int, const VLXListOf" T "&)", landed,                     \
         THEN(w.i.variadic(position, __VA_ARGS__), w.i.GetValue(position, o.v)))

// A two-byte binary that no instance carries as an identifier, which is why the FindInstance rows
// expect "instance=null". It also serves as a binary value.
const VLXBinary kAb("ab", 2);
// A time of 60 seconds, used for the date value and the date list rows.
const VLXTime kMinute = Seconds(60);

// Every row starts from a new World and Outs. Settings that apply to the whole process, such as
// limits, folder, features and handlers, are either set and put back inside the row, or set to a
// value no other row depends on.
const Operation kOperations[] = {
    // ---- VLXKDMReplica
    FREE(REP "Build()", "replica", o.r.Build()),
    FREE(REP "Build(const VLXUnicodeString&)", "text=made replica", THEN(o.r.Build(U("made")), o.r.GetName(o.s))),
    OP(REP "GetName(VLXUnicodeString&)", "text=world", w.r.GetName(o.s)),
    OP(REP "SetName(const VLXUnicodeString&)", "text=renamed", THEN(w.r.SetName(U("renamed")), w.r.GetName(o.s))),
    OP(REP "ToString(VLXUnicodeString&)", "text", w.r.ToString(o.s)),
    OP(REP "Commit()", "flag=0", THEN(w.r.Commit(), w.i.IsCreated(o.f))),
    OP(REP "GetModels(VLXKDMModelSet&)", "models", w.r.GetModels(o.ms)),
    OP(REP "GetClassDef(const VLXUnicodeString&, VLXKDMClassDef&)", "classDef", w.r.GetClassDef(U("Sample"), o.c)),
    OP(REP "GetAttributeDef(const VLXUnicodeString&, VLXKDMAttributeDef&)", "attribute",
       w.r.GetAttributeDef(U("Sample.double"), o.a)),
    OP(REP "FindInstance(const VLXUnicodeString&, VLXKDMInstance&)", "text=id-1 flag=0 isText=1 instance",
       THEN(w.r.FindInstance(U("id-1"), o.i), o.i.GetID(o.f, o.ft, o.s, o.b))),
    OP(REP "FindInstance(const VLXBinary&, VLXKDMInstance&)", "instance=null", w.r.FindInstance(kAb, o.i)),
    FREE(REP "SetSchemaLocation(const VLXUnicodeString&)", "", VLXKDMReplica::SetSchemaLocation(U(""))),
    OP(REP "GetSchemaLocation(VLXUnicodeString&)", "text", w.r.GetSchemaLocation(o.s)),
    FREE(REP "SetFeature(const VLXUnicodeString&, VLXBoolean)", "", VLXKDMReplica::SetFeature(U("indent"), 1)),
    FREE(REP "SetLimit(const VLXUnicodeString&, long long)", "", VLXKDMReplica::SetLimit(U("maxElementDepth"), 256)),
    FREE(REP "GetLimit(const VLXUnicodeString&, long long&)", "number=1", LimitBack(o)),
    FREE(REP "SetSchemaFolder(const VLXUnicodeString&)", "", VLXKDMReplica::SetSchemaFolder(U(""))),
    FREE(REP "GetSchemaFolder(VLXUnicodeString&)", "text=/", FolderBack(o)),
    OP(REP "InsertSchemaFile(const VLXUnicodeString&)", "classDef",
       THEN(w.r.InsertSchemaFile(U(kExamples + "/inventory.xsd")), w.r.GetClassDef(U("Bolt"), o.c))),
    OP(REP "InsertSchemaString(const VLXUnicodeString&)", "classDef",
       THEN(w.r.InsertSchemaString(U(FileText(kExamples + "/inventory.xsd"))), w.r.GetClassDef(U("Bolt"), o.c))),
    OP(REP "PopulatesFromXmlFile(const VLXUnicodeString&)", "number=3",
       THEN(w.r.PopulatesFromXmlFile(U(DocumentFile())), w.is.GetCount(o.n))),
    OP(REP "PopulatesFromXmlString(const VLXUnicodeString&)", "number=3",
       THEN(w.r.PopulatesFromXmlString(U(FileText(DocumentFile()))), w.is.GetCount(o.n))),
    FREE(REP "ReadFromXmlFile(const VLXUnicodeString&, VLXKDMReplica&)", "text=inventory replica",
         THEN(VLXKDMReplica::ReadFromXmlFile(U(kExamples + "/inventory.xml"), o.r), o.r.GetName(o.s))),
    FREE(REP "ReadFromXmlString(const VLXUnicodeString&, VLXKDMReplica&)", "text=world replica",
         THEN(ReadOwnXml(w, o), o.r.GetName(o.s))),
    OP(REP "GetXml(VLXBoolean, VLXUnicodeString&)", "text", w.r.GetXml(1, o.s)),
    OP(REP "GetXml(VLXBoolean, VLXBoolean, VLXUnicodeString&)", "text", w.r.GetXml(1, 1, o.s)),
    OP(REP "GetXsd(VLXUnicodeString&)", "text", w.r.GetXsd(o.s)),
    FREE(REP "GetBinaryFromReplica(const VLXKDMReplica&, VLXBoolean, VLXBinary&)", "bytes",
         VLXKDMReplica::GetBinaryFromReplica(w.r, 0, o.b)),
    FREE(REP "GetReplicaFromBinary(const VLXBinary&, VLXBoolean, VLXKDMReplica&)", "text=world replica",
         THEN(FromBinary(w, o), o.r.GetName(o.s))),
    FREE(REP "GetReplicaFromBinary(const VLXBinary&, VLXKDMReplica&)", "text=world replica",
         THEN(FromBinary(w, o, true), o.r.GetName(o.s))),
    OP(REP "WriteXmlFile(const VLXUnicodeString&, VLXBoolean, VLXBoolean)", "",
       w.r.WriteXmlFile(U(OwnFile(".xml")), 1, 1)),
    OP(REP "WriteXsdFile(const VLXUnicodeString&)", "", w.r.WriteXsdFile(U(OwnFile(".xsd")))),
    OP(REP "WriteBinaryFile(const VLXUnicodeString&, VLXBoolean)", "", w.r.WriteBinaryFile(U(OwnFile(".bin")), 1)),
    FREE(REP "ReadBinaryFile(const VLXUnicodeString&, VLXKDMReplica&)", "text=world replica",
         THEN(FromBinaryFile(w, o), o.r.GetName(o.s))),
    FREE(REP "SetProgressHandler(VLXKDMProgressHandler, void*)", "",
         THEN(VLXKDMReplica::SetProgressHandler(&Continue, nullptr),
              VLXKDMReplica::SetProgressHandler(nullptr, nullptr))),
    OP(REP "SetChangeHandler(VLXKDMChangeHandler, void*)", "",
       THEN(w.r.SetChangeHandler(&Ignore, nullptr), w.r.SetChangeHandler(nullptr, nullptr))),
    FREE(REP "BuildFromJavaType(JNIEnv*, jobject)", "text=world replica", THEN(FromJava(w, o), o.r.GetName(o.s))),
    FREE(REP "ConvertToJavaType(JNIEnv*, jobject&)", "number=1", ToJava(w, o, false)),
    FREE(REP "BuildFromJavaHolder(JNIEnv*, jobject)", "text=world replica", THEN(FromHolder(w, o), o.r.GetName(o.s))),
    FREE(REP "ConvertToJavaHolder(JNIEnv*, jobject&)", "number=1", ToJava(w, o, true)),

    // ---- VLXKDMClassDef
    FREE(CLS "Build()", "classDef", o.c.Build()),
    FREE(CLS "Build(const VLXUnicodeString&)", "text=Made classDef", THEN(o.c.Build(U("Made")), o.c.GetClassName(o.s))),
    TEXT(CLS, c, ClassName, "text=Sample", "Renamed"),
    OP(CLS "GetSuperName(VLXUnicodeString&)", "text", w.c.GetSuperName(o.s)),
    OP(CLS "SetSuperName(const VLXUnicodeString&)", "text=Base",
       THEN(w.fc.SetSuperName(U("Base")), w.fc.GetSuperName(o.s))),
    TEXT(CLS, c, Uuid, "text", "u-1"),
    TEXT(CLS, c, QKAComment, "text", "said"),
    TEXT(CLS, c, QKADerivability, "text", "derived"),
    OP(CLS "GetScopeNames(VLXListOfVLXUnicodeString&)", "texts", w.c.GetScopeNames(o.ts)),
    OP(CLS "SetScopeNames(const VLXListOfVLXUnicodeString&)", "texts=a,b",
       THEN(w.c.SetScopeNames(ListOf<VLXListOfVLXUnicodeString>({U("a"), U("b")})), w.c.GetScopeNames(o.ts))),
    OP(CLS "SetScopeNames(const VLXListOfVLXUnicodeString&)", "texts=a,b",
       THEN(w.c.SetScopeNames(2, "a", "b"), w.c.GetScopeNames(o.ts))),
    OP(CLS "IsAbstract(VLXBoolean&)", "flag=0", w.c.IsAbstract(o.f)),
    OP(CLS "SetAbstract(VLXBoolean)", "flag=1", THEN(w.c.SetAbstract(2), w.c.IsAbstract(o.f))),
    OP(CLS "IsExtensible(VLXBoolean&)", "flag", w.c.IsExtensible(o.f)),
    OP(CLS "SetExtensibility(VLXBoolean)", "flag=0", THEN(w.c.SetExtensibility(0), w.c.IsExtensible(o.f))),
    OP(CLS "IsPersistent(VLXBoolean&)", "flag", w.c.IsPersistent(o.f)),
    OP(CLS "SetPersistency(VLXBoolean)", "flag=0", THEN(w.c.SetPersistency(0), w.c.IsPersistent(o.f))),
    ENUM(CLS, c, ClassType, "VLXKDMClassType::Type", ct, "classType=1", VLXKDMClassType::Class, "number=0"),
    ENUM(CLS, c, SoftwareVisibility, "VLXKDMVisibility::Mode", vis, "visibility=1", VLXKDMVisibility::Private,
         "number=2"),
    OP(CLS "GetAttributes(VLXKDMAttributeDefList&)", "attributes", w.c.GetAttributes(o.al)),
    OP(CLS "ToString(VLXUnicodeString&)", "text", w.c.ToString(o.s)),

    // ---- VLXKDMAttributeDef
    FREE(ATT "Build(const VLXUnicodeString&, VLXKDMAttributeType::Type)", "type=4 attribute",
         THEN(o.a.Build(U("made"), VLXKDMAttributeType::Boolean), o.a.GetAttributeType(o.type))),
    OP(ATT "GetAttributeName(VLXUnicodeString&)", "text=double", w.a.GetAttributeName(o.s)),
    OP(ATT "GetAttributeType(VLXKDMAttributeType::Type&)", "type=1", w.a.GetAttributeType(o.type)),
    TEXT(ATT, a, Uuid, "text", "u-2"),
    TEXT(ATT, a, QKAComment, "text", "noted"),
    OP(ATT "GetTargetNames(VLXListOfVLXUnicodeString&)", "texts", w.a.GetTargetNames(o.ts)),
    OP(ATT "SetTargetNames(const VLXListOfVLXUnicodeString&)", "texts=Sample",
       THEN(w.a.SetTargetNames(ListOf<VLXListOfVLXUnicodeString>({U("Sample")})), w.a.GetTargetNames(o.ts))),
    OP(ATT "SetTargetNames(const VLXListOfVLXUnicodeString&)", "texts=Sample,Sample",
       THEN(w.a.SetTargetNames(2, "Sample", "Sample"), w.a.GetTargetNames(o.ts))),
    OP(ATT "GetTargetRefs(VLXListOfVLXUnicodeString&)", "texts", w.a.GetTargetRefs(o.ts)),
    OP(ATT "SetTargetRefs(const VLXListOfVLXUnicodeString&)", "texts=r",
       THEN(w.a.SetTargetRefs(ListOf<VLXListOfVLXUnicodeString>({U("r")})), w.a.GetTargetRefs(o.ts))),
    OP(ATT "SetTargetRefs(const VLXListOfVLXUnicodeString&)", "texts=r,s,t",
       THEN(w.a.SetTargetRefs(3, "r", "s", "t"), w.a.GetTargetRefs(o.ts))),
    ENUM(ATT, a, AggregationType, "VLXKDMAggregationType::Type", agg, "aggregation=1",
         VLXKDMAggregationType::Composition, "number=0"),
    ENUM(ATT, a, AccessMode, "VLXKDMAccessMode::Mode", acc, "access=1", VLXKDMAccessMode::Read, "number=0"),
    ENUM(ATT, a, SoftwareVisibility, "VLXKDMVisibility::Mode", vis, "visibility=2", VLXKDMVisibility::Protected,
         "number=1"),
    OP(ATT "GetLength(int&)", "number=12", w.a.GetLength(o.n)),
    OP(ATT "SetLength(int)", "number=7", THEN(w.a.SetLength(7), w.a.GetLength(o.n))),
    OP(ATT "IsMandatory(VLXBoolean&)", "flag=0", w.a.IsMandatory(o.f)),
    OP(ATT "SetMandatory(VLXBoolean)", "flag=1", THEN(w.a.SetMandatory(128), w.a.IsMandatory(o.f))),
    OP(ATT "IsMultiValuated(VLXBoolean&)", "flag=0", w.a.IsMultiValuated(o.f)),
    OP(ATT "SetMultiValuation(VLXBoolean)", "flag=1", THEN(w.a.SetMultiValuation(255), w.a.IsMultiValuated(o.f))),
    OP(ATT "IsUnique(VLXBoolean&)", "flag=0", w.a.IsUnique(o.f)),
    OP(ATT "SetUnicity(VLXBoolean)", "flag=1", THEN(w.a.SetUnicity(3), w.a.IsUnique(o.f))),
    OP(ATT "GetClassDef(VLXKDMClassDef&)", "classDef", w.a.GetClassDef(o.c)),
    OP(ATT "ToString(VLXUnicodeString&)", "text", w.a.ToString(o.s)),

    // ---- VLXKDMAttributeDefList (the 14 attributes of Sample)
    OP(ATL "GetCount(int&)", "number=14", w.al.GetCount(o.n)),
    OP(ATL "GetItem(int, VLXKDMAttributeDef&)", "text=string attribute",
       THEN(w.al.GetItem(2, o.a), o.a.GetAttributeName(o.s))),
    OP(ATL "GetItem(const VLXUnicodeString&, VLXKDMAttributeDef&)", "text=dates attribute",
       THEN(w.al.GetItem(U("dates"), o.a), o.a.GetAttributeName(o.s))),
    OP(ATL "Includes(const VLXUnicodeString&, VLXBoolean&)", "flag=1", w.al.Includes(U("double"), o.f)),
    OP(ATL "IndexOf(const VLXKDMAttributeDef&, int&)", "number=1", w.al.IndexOf(w.a, o.n)),
    OP(ATL "IndexOf(const VLXUnicodeString&, int&)", "number=2", w.al.IndexOf(U("string"), o.n)),
    OP(ATL "Add(const VLXKDMAttributeDef&)", "number=15", THEN(w.al.Add(w.fa), w.al.GetCount(o.n))),
    OP(ATL "Remove(const VLXKDMAttributeDef&)", "number=13", THEN(w.al.Remove(w.a), w.al.GetCount(o.n))),
    OP(ATL "Remove(const VLXUnicodeString&)", "number=13", THEN(w.al.Remove(U("double")), w.al.GetCount(o.n))),
    OP(ATL "Remove(int)", "number=13", THEN(w.al.Remove(3), w.al.GetCount(o.n))),

    // ---- VLXKDMModel
    FREE(MOD "Build(const VLXKDMClassDef&)", "model", o.m.Build(w.c)),
    OP(MOD "CreateInstance(VLXKDMInstance&)", "instance", w.m.CreateInstance(o.i)),
    OP(MOD "GetClassDef(VLXKDMClassDef&)", "text=Sample classDef", THEN(w.m.GetClassDef(o.c), o.c.GetClassName(o.s))),
    OP(MOD "GetInstances(VLXKDMInstanceSet&)", "number=2 instances", THEN(w.m.GetInstances(o.is), o.is.GetCount(o.n))),
    OP(MOD "FindInstance(const VLXUnicodeString&, VLXKDMInstance&)", "text=id-1 flag=0 isText=1 instance",
       THEN(w.m.FindInstance(U("id-1"), o.i), o.i.GetID(o.f, o.ft, o.s, o.b))),
    OP(MOD "FindInstance(const VLXBinary&, VLXKDMInstance&)", "instance=null", w.m.FindInstance(kAb, o.i)),
    OP(MOD "SelectInstances(const VLXUnicodeString&, VLXKDMInstanceValue&, VLXBoolean, VLXListValVLXKDMInstance&)",
       "number=1", Select(w, o)),
    OP(MOD "CreateIndex(const VLXUnicodeString&)", "number=1", THEN(w.m.CreateIndex(U("integer")), Select(w, o))),
    OP(MOD "DropIndex(const VLXUnicodeString&)", "flag=0", Unindexed(w, o)),
    OP(MOD "HasIndex(const VLXUnicodeString&, VLXBoolean&)", "flag=1", Indexed(w, o)),
    FREE("VLXKDMColumns::CreateInstances(VLXKDMModel&, VLXListValVLXKDMInstance&)", "number=1", ByColumns(w, o, 0)),
    FREE("VLXKDMColumns::CreateInstances(VLXKDMModel&)", "", ByColumns(w, o, 4)),
    FREE("VLXKDMColumns::SetValues(const VLXListValVLXKDMInstance&)", "number=7", ByColumns(w, o, 1)),
    FREE("VLXKDMColumns::GetValues(VLXKDMModel&)", "number=2", ByColumns(w, o, 2)),
    FREE("VLXKDMColumns::GetValues(const VLXListValVLXKDMInstance&)", "number=42", ByColumns(w, o, 3)),
    OP(MOD "GetReplica(VLXKDMReplica&)", "text=world replica", THEN(w.m.GetReplica(o.r), o.r.GetName(o.s))),
    OP(MOD "ToString(VLXUnicodeString&)", "text", w.m.ToString(o.s)),

    // ---- VLXKDMModelSet (the one model of Sample)
    OP(MSET "GetCount(int&)", "number=1", w.ms.GetCount(o.n)),
    OP(MSET "GetItem(int, VLXKDMModel&)", "model", w.ms.GetItem(0, o.m)),
    OP(MSET "GetItem(const VLXUnicodeString&, VLXKDMModel&)", "model", w.ms.GetItem(U("Sample"), o.m)),
    OP(MSET "Includes(const VLXUnicodeString&, VLXBoolean&)", "flag=1", w.ms.Includes(U("Sample"), o.f)),
    OP(MSET "IndexOf(const VLXKDMClassDef&, int&)", "number=0", w.ms.IndexOf(w.c, o.n)),
    OP(MSET "IndexOf(const VLXUnicodeString&, int&)", "number=-1", w.ms.IndexOf(U("Absent"), o.n)),
    OP(MSET "Add(const VLXKDMModel&)", "number=2", THEN(w.ms.Add(w.fm), w.ms.GetCount(o.n))),
    OP(MSET "Remove(const VLXKDMClassDef&)", "number=0", THEN(w.ms.Remove(w.c), w.ms.GetCount(o.n))),
    OP(MSET "Remove(const VLXUnicodeString&)", "number=0", THEN(w.ms.Remove(U("Sample")), w.ms.GetCount(o.n))),
    OP(MSET "Remove(int)", "number=0", THEN(w.ms.Remove(0), w.ms.GetCount(o.n))),

    // ---- VLXKDMInstanceSet (instance, then target)
    OP(ISET "GetCount(int&)", "number=2", w.is.GetCount(o.n)),
    OP(ISET "GetItem(int, VLXKDMInstance&)", "text=id-1 flag=0 isText=1 instance",
       THEN(w.is.GetItem(0, o.i), o.i.GetID(o.f, o.ft, o.s, o.b))),
    OP(ISET "IndexOf(const VLXKDMInstance&, int&)", "number=1", w.is.IndexOf(w.t, o.n)),
    OP(ISET "Remove(const VLXKDMInstance&)", "number=1", THEN(w.is.Remove(w.t), w.is.GetCount(o.n))),
    OP(ISET "Remove(int)", "number=1", THEN(w.is.Remove(0), w.is.GetCount(o.n))),
    OP(ISET "RemoveAll()", "number=0", THEN(w.is.RemoveAll(), w.is.GetCount(o.n))),

    // ---- VLXKDMInstance
    OP(INST "GetClassDef(VLXKDMClassDef&)", "classDef", w.i.GetClassDef(o.c)),
    OP(INST "GetID(VLXBoolean&, VLXBoolean&, VLXUnicodeString&, VLXBinary&)", "text=id-1 flag=0 isText=1",
       w.i.GetID(o.f, o.ft, o.s, o.b)),
    OP(INST "SetID(const VLXUnicodeString&)", "text=id-2 flag=0 isText=1",
       THEN(w.i.SetID(U("id-2")), w.i.GetID(o.f, o.ft, o.s, o.b))),
    OP(INST "SetID(const VLXBinary&)", "flag=0 isText=0 bytes", THEN(w.i.SetID(kAb), w.i.GetID(o.f, o.ft, o.s, o.b))),
    OP(INST "IsCreated(VLXBoolean&)", "flag=1", w.i.IsCreated(o.f)),
    OP(INST "IsModified(VLXBoolean&)", "flag=0", w.i.IsModified(o.f)),
    OP(INST "IsDeleted(VLXBoolean&)", "flag=0", w.i.IsDeleted(o.f)),
    OP(INST "IsValuated(const VLXUnicodeString&, VLXBoolean&)", "flag=1", w.i.IsValuated(U("integer"), o.f)),
    OP(INST "IsValuated(int, VLXBoolean&)", "flag=0", w.i.IsValuated(1, o.f)),
    OP(INST "ClearValue(const VLXUnicodeString&)", "flag=0",
       THEN(w.i.ClearValue(U("integer")), w.i.IsValuated(0, o.f))),
    OP(INST "ClearValue(int)", "flag=0", THEN(w.i.ClearValue(0), w.i.IsValuated(0, o.f))),
    OP(INST "GetValue(const VLXUnicodeString&, VLXKDMInstanceValue&)", "value=0:42+", w.i.GetValue(U("integer"), o.v)),
    OP(INST "GetValue(int, VLXKDMInstanceValue&)", "value=0:42+", w.i.GetValue(0, o.v)),
    SETS("VLXKDMInstanceValue&", "integer", 0, "value=0:5+", o.v),
    SETS("int", "integer", 0, "value=0:7+", 7),
    SETS("double", "double", 1, "value=1+", 2.5),
    SETS("const VLXUnicodeString&", "string", 2, "value=2+", U("s")),
    SETS("const VLXTime&", "date", 3, "value=3+", kMinute),
    SETS("VLXBoolean", "boolean", 4, "value=4+", VLXBoolean(1)),
    SETS("const VLXBinary&", "binary", 5, "value=5+", kAb),
    SETS("const VLXKDMInstance&", "instance", 6, "value=6+", w.t),
    LISTS("Int", "integers", 7, "value=0L+", ListOf<VLXRawCollint>({1, 2}), SetValueIntegers, 2, 1, 3),
    LISTS("Double", "doubles", 8, "value=1L+", ListOf<VLXRawColldouble>({0.5}), SetValueDoubles, 2, 0.5, 1.5),
    LISTS("VLXUnicodeString", "strings", 9, "value=2L+", ListOf<VLXListOfVLXUnicodeString>({U("a")}), SetValueStrings,
          0),
    LISTS("VLXTime", "dates", 10, "value=3L+", ListOf<VLXListValVLXTime>({kMinute}), SetValueDates, 1, &kMinute),
    LISTS("VLXBoolean", "booleans", 11, "value=4L+", ListOf<VLXListValVLXBoolean>({VLXBoolean(0)}), SetValueBooleans, 2,
          1, 0),
    LISTS("VLXBinary", "binaries", 12, "value=5L+", ListOf<VLXListValVLXBinary>({kAb}), SetValueBinaries, 1, &kAb),
    LISTS("VLXKDMInstance", "instances", 13, "value=6L+", ListOf<VLXListValVLXKDMInstance>({w.t}), SetValueInstances, 2,
          &w.t, &w.t),
    OP(INST "ToString(VLXUnicodeString&)", "text", w.i.ToString(o.s)),
    OP(INST "ToString(VLXBoolean, VLXUnicodeString&)", "text", w.i.ToString(1, o.s)),

    // ---- VLXKDMInstanceValue: its Java object stands for the proxy
    OP(VAL "BuildLocal()", "value=0:42+", ReadLocal(w, o)),
    FREE(VAL "BuildRemote()", "value=0:5+", o.v.BuildRemote()),
};

TEST(Operations, EachLandsOnBuiltProxiesAndFailsOnUnbuiltOnesNamingItselfAndWritingNothing)
{
  // The trace names the row, so a failure reports which operation broke.
  for (const Operation& op : kOperations) {
    SCOPED_TRACE(op.name);
    for (const bool built : {true, false}) {
      // A FREE row has no proxy of its own to leave unbuilt, so it is checked only for landing.
      if (!built && !op.needsProxy) continue;
      World world(built);
      Outs outs;
      // Cleared so the last error read below can only come from this row's call.
      ClearLastError();
      // A negative code counts as failure, the same test the THEN macro uses.
      const long rc = op.call(world, outs);
      const std::string changes = Changes(outs);
      if (built) {
        // On failure, the last error's text is printed beside the code.
        EXPECT_EQ(VLX_S_OK, rc) << PeekLastError().text;
        EXPECT_TRUE(Matches(op.landed, changes)) << "expected [" << op.landed << "], got [" << changes << "]";
        continue;
      }
      // Any negative code is accepted here; the error's identity is checked next.
      EXPECT_LT(rc, 0);
      const LastError error = PeekLastError();
      // The same error id FrameTest expects for a call on an unbuilt proxy.
      EXPECT_EQ("VLXJBXInfraERR_1003", error.id);
      // This is why helpers such as Unindexed make the named call the first one that can fail in
      // an unbuilt world.
      EXPECT_EQ(op.name, error.operation());
      EXPECT_TRUE(Has(error.text, "not attached to a Java object")) << error.text;
      // A failed call must leave every out-parameter at its sentinel.
      EXPECT_EQ("", changes);
    }
  }
  // Removes the document and the files the rows wrote. std::remove's result is ignored, so a file
  // that was never written does not matter.
  for (const std::string& file : {DocumentFile(), OwnFile(".xml"), OwnFile(".xsd"), OwnFile(".bin")})
    std::remove(file.c_str());
}

// Each row, on built and on unbuilt proxies, succeeding or failing (a call repeated on the same
// world fails where Java refuses it again), then failures of other kinds: repeated, they leave the
// global references and this thread's local references where the first call left them.
TEST(Operations, RepeatedCallsLeaveNoReferencesBehind)
{
  // The first call is left out of the comparison, so whatever it sets up once is the baseline for
  // the 20 repeats.
  auto check = [](const std::function<long()>& call) {
    call();
    const long globals = GlobalRefCount(), locals = LocalRefCount();
    for (int k = 0; k < 20; ++k) call();
    EXPECT_EQ(globals, GlobalRefCount());
    EXPECT_EQ(locals, LocalRefCount());
  };
  {  // the count sees a leak
    // Checks that LocalRefCount can see one live reference. If it could not, the equal counts
    // below would prove nothing.
    const long before = LocalRefCount();
    Local leaked(Env()->NewStringUTF("leak"));
    EXPECT_EQ(before + 1, LocalRefCount());
  }
  for (const Operation& op : kOperations) {
    for (const bool built : {true, false}) {
      if (!built && !op.needsProxy) continue;
      SCOPED_TRACE(std::string(op.name) + (built ? " on built proxies" : " on unbuilt proxies"));
      World world(built);
      Outs outs;
      // The world and outs are captured by reference, so all 21 calls run on the same objects. A
      // row that changes its world may fail on the repeats, and the return code is ignored here.
      check([&] { return op.call(world, outs); });
    }
  }
  // Malformed texts (raw and translated), Java exceptions, null answers, a value of a class outside
  // the table, an attribute without value, values that cannot be built, an object of another class.
  FatalRecorder fatal;
  SampleReplica s;
  // unattached is never built; shorts is attached to the ShortInstance test double.
  VLXKDMInstance instance = s.Create(), unattached, shorts;
  VLXKDMReplica throwing, nulls;
  AttachNew(throwing, "com/velmora/tessara/testdoubles/ThrowingReplica");
  // The Throwing and Null test doubles back the Java-exception and null-answer failures below.
  AttachNew(nulls, "com/velmora/tessara/testdoubles/NullReplica");
  AttachNew(shorts, "com/velmora/tessara/testdoubles/ShortInstance");
  VLXKDMInstanceValue value, untyped;
  VLXUnicodeString text;
  VLXKDMModelSet models;
  VLXKDMClassDef classDef;
  // A java.lang.Short, built through the constructor signature (S)V, for the SetHandle failure at
  // the end of the list.
  Local boxedShort(New("java/lang/Short", "(S)V", jshort(1)));
  // The malformed text passed to the first two failures.
  const VLXUnicodeString bad("\xC3");
  // In order: two malformed texts, two Java exceptions, and two null answers. Then GetValue on the
  // ShortInstance double, position 1 of a new instance (which has no value), an unattached
  // instance given as a value and inside a list, an empty value holder, and a Short object given
  // to a value holder.
  const std::function<long()> failures[] = {
      [&] { return s.replica.SetName(bad); },
      [&] { return s.replica.GetClassDef(bad, classDef); },
      [&] { return throwing.GetName(text); },
      [&] { return throwing.GetClassDef(U("Part"), classDef); },
      [&] { return nulls.GetName(text); },
      [&] { return nulls.GetModels(models); },
      [&] { return shorts.GetValue(0, value); },
      [&] { return instance.GetValue(1, value); },
      [&] { return instance.SetValue(6, unattached); },
      [&] { return instance.SetValueInstances(13, 2, &instance, &unattached); },
      [&] { return instance.SetValue(0, untyped); },
      [&] { return value.SetHandle(Env(), boxedShort.get()); },
  };
  // The index goes into the trace, since the lambdas have no names.
  for (size_t i = 0; i < std::size(failures); ++i) {
    SCOPED_TRACE("failure " + std::to_string(i));
    check(failures[i]);
  }
  // Cleared so the last failure's error does not carry over into a later test.
  ClearLastError();
}

}  // namespace
