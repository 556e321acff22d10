// corvexa::diff: the walk runs in Java (Diff.compareNative) under both replicas' read locks and
// hands the differences over in chunks to the native method below, which decodes each record and
// gives it to the caller's function. Nothing crosses per difference but the chunk's bytes.
#include <cstdint>
#include <exception>

#include "ModernSupport.h"
#include "VLXJBXJNIHelper.h"
#include "corvexa/diff.hpp"

namespace corvexa {

namespace {

constexpr const char* kDiff = "corvexa::diff";

// The differences of one diff on their way to the caller's function.
struct Receiver {
  const std::function<bool(const Difference&)>& each;
  std::exception_ptr failure;  // thrown by each (or by the decoding), rethrown once Java returned
};

// Reads the records of a chunk as Diff.put writes them: kind and match as a byte each, positions a
// and b as 4-byte big-endian ints, then six texts (class, attribute, property, identifier, a, b),
// each a 4-byte length (-1 for none) and its UTF-8 bytes.
class ChunkReader {
 public:
  ChunkReader(const unsigned char* data, std::size_t size) : _p(data), _end(data + size) {}
  bool AtEnd() const { return _p == _end; }

  Difference Next()
  {
    Difference d;
    d.kind = static_cast<Difference::Kind>(Byte(static_cast<int>(Difference::Kind::value_differs)));
    d.match = static_cast<Difference::Match>(Byte(static_cast<int>(Difference::Match::position)));
    d.position_a = Int();
    d.position_b = Int();
    d.class_name = Text().value_or("");
    d.attribute = Text().value_or("");
    d.property = Text().value_or("");
    d.identifier = Text();
    d.a = Text();
    d.b = Text();
    return d;
  }

 private:
  [[noreturn]] static void Malformed()
  {
    Refuse(kDiff, {}, "the differences the Java side handed over are malformed", ErrorKind::java);
  }
  void Need(std::size_t n) const
  {
    if (static_cast<std::size_t>(_end - _p) < n) Malformed();
  }
  int Byte(int most)
  {
    Need(1);
    const int v = *_p++;
    if (v > most) Malformed();
    return v;
  }
  std::int32_t Int()
  {
    Need(4);
    const std::uint32_t v = std::uint32_t{_p[0]} << 24 | std::uint32_t{_p[1]} << 16 | std::uint32_t{_p[2]} << 8 | _p[3];
    _p += 4;
    return static_cast<std::int32_t>(v);
  }
  std::optional<std::string> Text()
  {
    const std::int32_t n = Int();
    if (n < 0) return std::nullopt;
    Need(static_cast<std::size_t>(n));
    std::string s(reinterpret_cast<const char*>(_p), static_cast<std::size_t>(n));
    _p += n;
    return s;
  }

  const unsigned char* _p;
  const unsigned char* _end;
};

// Diff.callNative: one chunk to the caller's function; false stops the walk. No C++ exception
// crosses into Java: it is kept for the caller and stops the walk.
jboolean JNICALL TakeChunk(JNIEnv* env, jclass, jlong context, jbyteArray chunk)
{
  auto& to = *reinterpret_cast<Receiver*>(static_cast<std::intptr_t>(context));
  const Running::Afresh afresh;  // the function's own operations name themselves
  try {
    const jsize n = VLXJBXJNIHelper::GetArrayLength(env, chunk);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(n));
    env->GetByteArrayRegion(chunk, 0, n, reinterpret_cast<jbyte*>(bytes.data()));
    for (ChunkReader records(bytes.data(), bytes.size()); !records.AtEnd();)
      if (!to.each(records.Next())) return JNI_FALSE;
    return JNI_TRUE;
  } catch (...) {
    to.failure = std::current_exception();
    return JNI_FALSE;
  }
}

}  // namespace

long RegisterDiffNative(JNIEnv* env, const ReplicaStubs& table)
{
  static const JNINativeMethod method = {const_cast<char*>("callNative"), const_cast<char*>("(J[B)Z"),
                                         reinterpret_cast<void*>(&TakeChunk)};
  return VLXJBXJNIHelper::RegisterNatives(env, table.Class(Slot::Diff), &method, 1) == JNI_OK ? VLX_S_OK : VLX_E_FAIL;
}

const char* to_string(Difference::Kind kind) noexcept
{
  switch (kind) {
    case Difference::Kind::class_added:
      return "class added";
    case Difference::Kind::class_removed:
      return "class removed";
    case Difference::Kind::class_changed:
      return "class changed";
    case Difference::Kind::attribute_added:
      return "attribute added";
    case Difference::Kind::attribute_removed:
      return "attribute removed";
    case Difference::Kind::attribute_changed:
      return "attribute changed";
    case Difference::Kind::only_in_a:
      return "instance only in a";
    case Difference::Kind::only_in_b:
      return "instance only in b";
    case Difference::Kind::value_differs:
      return "value differs";
  }
  return "unknown difference";
}

std::string to_string(const Difference& d)
{
  std::string s = std::string(to_string(d.kind)) + ": " + d.class_name;
  if (!d.attribute.empty()) s += "." + d.attribute;
  if (d.identifier)
    s += " id=" + *d.identifier;
  else if (d.match != Difference::Match::none)
    s += " #" + std::to_string(d.position_a >= 0 ? d.position_a : d.position_b);
  if (!d.property.empty()) s += " " + d.property;
  if (d.kind == Difference::Kind::value_differs || !d.property.empty())
    s += ": " + d.a.value_or("(no value)") + " -> " + d.b.value_or("(no value)");
  return s;
}

bool diff(const Replica& a, const Replica& b, const std::function<bool(const Difference&)>& each)
{
  if (!a.proxy().GetHandle() || !b.proxy().GetHandle())
    Refuse(kDiff, {}, std::string("replica ") + (a.proxy().GetHandle() ? "b" : "a") + " is an empty handle: it cannot be compared");
  if (!each) Refuse(kDiff, {}, "the function that takes each difference is empty");
  Receiver to{each, nullptr};
  const long long context = static_cast<long long>(reinterpret_cast<std::intptr_t>(&to));
  VLXBoolean complete = 0;
  const long code =
      CallStatic(kDiff, slot<Slot::Diff_compareNative>).with(a.proxy(), b.proxy(), context).returning(complete);
  if (to.failure) std::rethrow_exception(to.failure);
  Check(code, kDiff);
  return complete != 0;
}

std::vector<Difference> diff(const Replica& a, const Replica& b)
{
  std::vector<Difference> all;
  diff(a, b, [&all](const Difference& d) {
    all.push_back(d);
    return true;
  });
  return all;
}

}  // namespace corvexa
