// The batch of columns crossing to Java: each column's Java form (as the Java Columns class reads
// and writes them), the columns Java answers landing in the batch, and the four transfers.
#include "VLXKDMColumns.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "CallFrame.h"
#include "ColumnStore.h"
#include "VLXKDMInstance.h"
#include "VLXKDMModel.h"
#include "VLXListValVLXKDMInstance.h"

using namespace corvexa;
using H = VLXJBXJNIHelper;

namespace {

using Store = VLXKDMColumns::Store;

// ---- The batch's Java forms --------------------------------------------------------------------

// The JNI functions of the Java array of each primitive type.
template <class T>
struct JavaArray;
#define VLXKDM_JAVA_ARRAY(T, Name)                                \
  template <>                                                     \
  struct JavaArray<T> {                                           \
    using A = T##Array;                                           \
    static constexpr auto make = &JNIEnv::New##Name##Array;       \
    static constexpr auto fill = &JNIEnv::Set##Name##ArrayRegion; \
    static constexpr auto read = &JNIEnv::Get##Name##ArrayRegion; \
  };
VLXKDM_JAVA_ARRAY(jint, Int)
VLXKDM_JAVA_ARRAY(jdouble, Double)
VLXKDM_JAVA_ARRAY(jboolean, Boolean)
VLXKDM_JAVA_ARRAY(jlong, Long)
VLXKDM_JAVA_ARRAY(jbyte, Byte)
#undef VLXKDM_JAVA_ARRAY

// A new Java array of the n values.
template <class T>
LocalRef NewJava(JNIEnv* env, const T* values, jsize n)
{
  LocalRef array(env, (env->*JavaArray<T>::make)(n));
  if (array.get() && n > 0)
    (env->*JavaArray<T>::fill)(static_cast<typename JavaArray<T>::A>(array.get()), 0, n, values);
  return array;
}

// A new Java array of length elements: the values first (those of the rows a lazily sized column
// reaches), then `rest` up to the end, filled from a small buffer (a native copy of the whole
// length is never made).
template <class T>
LocalRef NewJava(JNIEnv* env, const std::vector<T>& values, jsize length, T rest = T())
{
  LocalRef array(env, (env->*JavaArray<T>::make)(length));
  if (!array.get()) return array;
  const auto into = static_cast<typename JavaArray<T>::A>(array.get());
  const jsize n = static_cast<jsize>(std::min<std::size_t>(values.size(), static_cast<std::size_t>(length)));
  if (n > 0) (env->*JavaArray<T>::fill)(into, 0, n, values.data());
  if (rest != T()) {  // a new Java array is zero-filled already
    T chunk[1024];
    std::fill(chunk, chunk + 1024, rest);
    for (jsize at = n; at < length; at += 1024)
      (env->*JavaArray<T>::fill)(into, at, std::min<jsize>(1024, length - at), chunk);
  }
  return array;
}

// The items of the spans in span order, with spans.size() + 1 offsets into them: the pool itself
// when its spans already follow each other from 0, else a packed copy.
template <class T>
const T* Packed(const std::vector<Span>& spans, const std::vector<T>& pool, std::vector<T>& packed,
                std::vector<jint>& offsets)
{
  // The spans are distinct ranges of the pool (a row set again leaves its old range unused), which
  // holds at most INT_MAX items: the offsets cannot overflow.
  offsets.resize(spans.size() + 1);
  bool inOrder = true;
  jint at = 0;
  for (std::size_t r = 0; r < spans.size(); ++r) {
    offsets[r] = at;
    if (spans[r].count > 0 && spans[r].start != at) inOrder = false;
    at += spans[r].count;
  }
  offsets[spans.size()] = at;
  if (inOrder) return pool.data();
  packed.clear();
  packed.reserve(static_cast<std::size_t>(at));
  for (const Span& s : spans) packed.insert(packed.end(), pool.begin() + s.start, pool.begin() + s.start + s.count);
  return packed.data();
}

// A new Object[] of the parts ({values, offsets}, {values, pieceOffsets, rowOffsets}, a linked
// column's four); null when it cannot be made or a part is missing (its making failed) unless
// missing parts are allowed.
LocalRef Parts(JNIEnv* env, std::initializer_list<jobject> parts, bool missingAllowed = false)
{
  const ReplicaStubs* st = FrameAccess::Table();
  LocalRef form(env, H::NewObjectArray(env, static_cast<jsize>(parts.size()), st->Class(Slot::Object), nullptr));
  jsize i = 0;
  for (jobject part : parts) {
    if (!form.get() || (!part && !missingAllowed)) return LocalRef();
    H::SetObjectArrayElement(env, static_cast<jobjectArray>(form.get()), i++, part);
  }
  return form;
}

// outer[index] = form; a form that could not be made fails.
long PutForm(JNIEnv* env, jobjectArray outer, jsize index, const LocalRef& form)
{
  if (!form.get()) return VLX_E_OUTOFMEMORY;
  H::SetObjectArrayElement(env, outer, index, form.get());
  return VLX_S_OK;
}

// The rows + 1 offsets of a column's rows into their items, from those of the rows it reaches.
LocalRef RowOffsets(JNIEnv* env, const std::vector<jint>& offsets, jint rows)
{
  return NewJava(env, offsets, rows + 1, offsets.back());
}

// {values, offsets}: the items of the spans (one per row, up to rows) packed, and rows + 1 offsets.
template <class T>
LocalRef VariableForm(JNIEnv* env, const std::vector<Span>& spans, const std::vector<T>& pool, jint rows)
{
  std::vector<T> packed;
  std::vector<jint> offsets;
  const T* items = Packed(spans, pool, packed, offsets);
  LocalRef values = NewJava(env, items, offsets.back());
  LocalRef byRow = RowOffsets(env, offsets, rows);
  return Parts(env, {values.get(), byRow.get()});
}

// The Java form of a list of texts or binaries: {bytes, piece offsets, row offsets}.
template <class T>
long PutPieces(JNIEnv* env, jobjectArray outer, jsize index, const Column& c, const std::vector<T>& pool, jint rows)
{
  std::vector<Span> pieces;
  std::vector<jint> rowOffsets;
  const Span* rowPieces = Packed(c.spans, c.pieces, pieces, rowOffsets);
  const std::vector<Span> ordered(rowPieces, rowPieces + rowOffsets.back());
  std::vector<T> packed;
  std::vector<jint> pieceOffsets;
  const T* items = Packed(ordered, pool, packed, pieceOffsets);
  LocalRef values = NewJava(env, items, pieceOffsets.back());
  LocalRef byPiece = NewJava(env, pieceOffsets.data(), static_cast<jsize>(pieceOffsets.size()));
  LocalRef byRow = RowOffsets(env, rowOffsets, rows);
  return PutForm(env, outer, index, Parts(env, {values.get(), byPiece.get(), byRow.get()}));
}

// The Java form of an instance column: the row's elements (single), with the batch rows and
// identifiers when linked, or the packed items (list).
long PutInstances(JNIEnv* env, jobjectArray outer, jsize index, const Column& c, jint rows)
{
  const ReplicaStubs* st = FrameAccess::Table();
  const jobjectArray pool = static_cast<jobjectArray>(c.instances.GetGlobalRef());
  if (c.linked && c.bytes.empty()) {  // no identifier (an empty one clears, as none does): rows and instances only
    LocalRef batchRows = NewJava(env, c.ints, rows, jint(-1));
    if (!batchRows.get()) return VLX_E_OUTOFMEMORY;
    return PutForm(env, outer, index, Parts(env, {pool, batchRows.get(), nullptr, nullptr}, true));
  }
  if (c.linked) {
    LocalRef batchRows = NewJava(env, c.ints, rows, jint(-1));
    LocalRef ids = VariableForm(env, c.spans, c.bytes, rows);
    if (!batchRows.get() || !ids.get()) return VLX_E_OUTOFMEMORY;
    LocalRef idBytes(env, H::GetObjectArrayElement(env, static_cast<jobjectArray>(ids.get()), 0));
    LocalRef idOffsets(env, H::GetObjectArrayElement(env, static_cast<jobjectArray>(ids.get()), 1));
    return PutForm(env, outer, index, Parts(env, {pool, batchRows.get(), idBytes.get(), idOffsets.get()}, true));
  }
  if (!c.multi) {
    if (pool) {
      H::SetObjectArrayElement(env, outer, index, pool);
      return VLX_S_OK;
    }
    LocalRef none(env, H::NewObjectArray(env, rows, st->Class(Slot::Instance), nullptr));
    if (!none.get()) return VLX_E_OUTOFMEMORY;
    H::SetObjectArrayElement(env, outer, index, none.get());
    return VLX_S_OK;
  }
  std::vector<Span> unused;
  std::vector<jint> offsets;
  std::vector<jint> order(static_cast<std::size_t>(c.instanceCount));
  for (jint i = 0; i < c.instanceCount; ++i) order[static_cast<std::size_t>(i)] = i;
  std::vector<jint> packed;
  const jint* items = Packed(c.spans, order, packed, offsets);
  LocalRef values;
  if (pool && items == order.data()) {
    values = LocalRef(env, H::NewLocalRef(env, pool));
  } else {
    values = LocalRef(env, H::NewObjectArray(env, offsets.back(), st->Class(Slot::Instance), nullptr));
    for (jint i = 0; values.get() && i < offsets.back(); ++i) {
      LocalRef item(env, H::GetObjectArrayElement(env, pool, items[i]));
      H::SetObjectArrayElement(env, static_cast<jobjectArray>(values.get()), i, item.get());
    }
  }
  LocalRef rowOffsets = RowOffsets(env, offsets, rows);
  return PutForm(env, outer, index, Parts(env, {values.get(), rowOffsets.get()}));
}

// The Java form of a column, as the value table describes its type.
long PutColumn(JNIEnv* env, jobjectArray outer, jsize k, const Column& c, jint rows)
{
  long status = VLX_S_OK;
  const bool typed = ForColumnType(c.type, [&](auto items) {
    using T = typename decltype(items)::Element;
    if constexpr (std::is_same_v<T, jobject>) {
      status = PutInstances(env, outer, k, c, rows);
    } else if (c.multi && items.kSpans) {
      status = PutPieces(env, outer, k, c, c.Pool<T>(), rows);
    } else if (c.multi || items.kSpans) {
      status = PutForm(env, outer, k, VariableForm(env, c.spans, c.Pool<T>(), rows));
    } else {
      status = PutForm(env, outer, k, NewJava(env, c.Pool<T>(), rows));
    }
  });
  if (!typed)
    return RejectValue("VLXKDMColumns", "column " + std::to_string(k) + " ('" + c.name.c_str() +
                                            "') was added to be read and has not been read: it has no values to write");
  return status;
}

// A new Java array of the batch's columns (what: its element class and one element per column).
template <class Each>
long NewColumnArray(JNIEnv* env, const Store& s, Slot elementClass, jobjectArray& out, Each each)
{
  const ReplicaStubs* st = FrameAccess::Table();
  LocalRef array(env, H::NewObjectArray(env, static_cast<jsize>(s.used), st->Class(elementClass), nullptr));
  if (!array.get()) return VLX_E_OUTOFMEMORY;
  for (std::size_t k = 0; k < s.used; ++k) {
    const long status = each(static_cast<jobjectArray>(array.get()), static_cast<jsize>(k), *s.columns[k]);
    if (status < 0) return status;
    if (H::ExceptionCheck(env)) return VLX_E_FAIL;
  }
  out = static_cast<jobjectArray>(array.release());
  return VLX_S_OK;
}

// The frame's arguments made from the batch: the attribute names, the columns and their masks.
struct NamesOf {
  const Store& store;
};
struct ColumnsOf {
  const Store& store;
};
struct MasksOf {
  const Store& store;
};
// An instance list as an Instance[], an unbuilt proxy as null (which Java refuses, naming the row).
struct RowsOf {
  const VLXListValVLXKDMInstance& list;
};
// The identifiers of the rows to create, {byte[] utf8, int[] offsets}, or null when none is given.
struct IdsOf {
  const Store& store;
};

template <class Arg>
struct BatchArg {
  using J = jobjectArray;
  static constexpr bool kOwnsRef = true;
  static constexpr bool kEarly = false;
};

}  // namespace

namespace corvexa {

template <>
struct ArgOf<NamesOf> : BatchArg<NamesOf> {
  static long To(JNIEnv* env, const NamesOf& arg, J& out)
  {
    return NewColumnArray(env, arg.store, Slot::String, out, [env](jobjectArray array, jsize k, const Column& c) {
      jstring name = nullptr;
      const long status = ArgOf<VLXUnicodeString>::To(env, c.name, name);
      LocalRef owned(env, name);
      if (status >= 0) H::SetObjectArrayElement(env, array, k, name);
      return status;
    });
  }
};

template <>
struct ArgOf<ColumnsOf> : BatchArg<ColumnsOf> {
  static long To(JNIEnv* env, const ColumnsOf& arg, J& out)
  {
    const jint rows = arg.store.rows;
    return NewColumnArray(env, arg.store, Slot::Object, out, [env, rows](jobjectArray array, jsize k, const Column& c) {
      return PutColumn(env, array, k, c, rows);
    });
  }
};

template <>
struct ArgOf<MasksOf> : BatchArg<MasksOf> {
  static long To(JNIEnv* env, const MasksOf& arg, J& out)
  {
    const jint rows = arg.store.rows;
    return NewColumnArray(env, arg.store, Slot::BooleanArray, out,
                          [env, rows](jobjectArray array, jsize k, const Column& c) {
                            // a column with a value in every row crosses no mask (null: all rows)
                            if (c.has.size() >= static_cast<std::size_t>(rows) &&
                                std::all_of(c.has.begin(), c.has.begin() + rows, [](jboolean h) { return h; }))
                              return VLX_S_OK;
                            LocalRef mask = NewJava(env, c.has, rows);
                            if (!mask.get()) return VLX_E_OUTOFMEMORY;
                            H::SetObjectArrayElement(env, array, k, mask.get());
                            return VLX_S_OK;
                          });
  }
};

template <>
struct ArgOf<RowsOf> : BatchArg<RowsOf> {
  static long To(JNIEnv* env, const RowsOf& arg, J& out)
  {
    const ReplicaStubs* st = FrameAccess::Table();
    LocalRef array(env, H::NewObjectArray(env, arg.list.Size(), st->Class(Slot::Instance), nullptr));
    if (!array.get()) return VLX_E_OUTOFMEMORY;
    for (int p = 1; p <= arg.list.Size(); ++p)
      H::SetObjectArrayElement(env, static_cast<jobjectArray>(array.get()), p - 1, arg.list[p].GetHandle());
    out = static_cast<jobjectArray>(array.release());
    return VLX_S_OK;
  }
};

template <>
struct ArgOf<IdsOf> {
  using J = jobject;
  static constexpr bool kOwnsRef = true;
  static constexpr bool kEarly = false;
  static long To(JNIEnv* env, const IdsOf& arg, J& out)
  {
    out = nullptr;
    if (!arg.store.idsGiven) return VLX_S_OK;
    LocalRef form = VariableForm(env, arg.store.idSpans, arg.store.idBytes, arg.store.rows);
    if (!form.get()) return VLX_E_OUTOFMEMORY;
    out = form.release();
    return VLX_S_OK;
  }
};

// A result not wanted: its local reference is released.
struct Dropped {};
template <>
struct ResultOf<Dropped> {
  using Raw = jobject;
  static long Land(JNIEnv* env, jobject result, Dropped&, long status)
  {
    LocalRef owned(env, result);
    return status;
  }
};

// ---- Java's columns into the batch -------------------------------------------------------------

// The columns Java answered (the columns' forms, their presence masks (null: a value in every row),
// their kinds and the row count, the identifiers or null) land in the batch, whose rows become
// rows. Each column is read in the form the value table gives its kind; any other form is
// reported, not guessed.
struct ColumnsRead {
  Store& store;
  jint rows;
};

template <>
struct ResultOf<ColumnsRead> {
  using Raw = jobject;

  static long Land(JNIEnv* env, jobject result, ColumnsRead& out, long)
  {
    LocalRef owned(env, result);
    Store& s = out.store;
    const jobjectArray all = static_cast<jobjectArray>(result);
    const jsize n = static_cast<jsize>(s.used);
    if (!all || H::GetArrayLength(env, all) != 2 * n + 2)
      return Malformed(s, "not one column, mask and kind per column, and the identifiers");
    LocalRef kindArray(env, H::GetObjectArrayElement(env, all, 2 * n));
    LocalRef ids(env, H::GetObjectArrayElement(env, all, 2 * n + 1));
    if (!Is(env, kindArray.get(), Slot::IntArray) || !Copy(env, kindArray.get(), n + 1, s.offsets))
      return Malformed(s, "no kinds and row count");
    const std::vector<jint> kinds(s.offsets.begin(), s.offsets.begin() + n);
    if (s.offsets[n] < 0 || (out.rows >= 0 && s.offsets[n] != out.rows)) return Malformed(s, "another row count");
    out.rows = s.offsets[n];  // a model's instances: as many as Java counted
    s.rows = out.rows;
    for (jsize k = 0; k <= n; ++k) {
      const bool idColumn = k == n;
      if (idColumn && !s.withIds) break;
      Column* c = idColumn ? nullptr : s.columns[static_cast<std::size_t>(k)].get();
      const std::string what = idColumn ? std::string("the identifiers") : "column '" + std::string(c->name.c_str()) + "'";
      bool landed = false;
      try {
        if (idColumn) {
          landed = Identifiers(env, s, ids.get());
        } else {
          LocalRef form(env, H::GetObjectArrayElement(env, all, k));
          LocalRef mask(env, H::GetObjectArrayElement(env, all, n + k));
          landed = Into(env, s, *c, kinds[static_cast<std::size_t>(k)], form.get(), mask.get());
        }
      } catch (...) {
        Empty(s);
        return ReportThrown("VLXKDMColumns::GetValues",
                            ("room for the " + std::to_string(out.rows) + " rows of " + what).c_str());
      }
      if (!landed) return Malformed(s, what);
    }
    return VLX_S_OK;
  }

 private:
  static void Empty(Store& s)
  {
    s.rows = 0;
    s.idSpans.clear();
    s.idBytes.clear();
    for (std::size_t k = 0; k < s.used; ++k) s.columns[k]->Start(s.columns[k]->name, kUnknownType, false);
  }

  // A read that cannot be landed empties the batch's rows and fails.
  static long Malformed(Store& s, const std::string& what)
  {
    Empty(s);
    return RejectValue("VLXKDMColumns::GetValues", "the Java columns cannot be read: " + what);
  }

  static bool Is(JNIEnv* env, jobject object, Slot cls)
  {
    return object && H::IsInstanceOf(env, object, FrameAccess::Table()->Class(cls));
  }

  static jsize Length(JNIEnv* env, jobject array) { return H::GetArrayLength(env, static_cast<jarray>(array)); }

  // Copies the first n elements of array (a Java array of T) into values.
  template <class T>
  static bool Copy(JNIEnv* env, jobject array, jsize n, std::vector<T>& values)
  {
    if (H::GetArrayLength(env, static_cast<jarray>(array)) < n) return false;
    values.resize(static_cast<std::size_t>(n));
    if (n > 0) (env->*JavaArray<T>::read)(static_cast<typename JavaArray<T>::A>(array), 0, n, values.data());
    return true;
  }

  // The spans of `count` ranges from their count + 1 offsets (0 first, never decreasing, at most
  // limit).
  static bool Spans(JNIEnv* env, Store& s, jobject offsets, jsize count, jsize limit, std::vector<Span>& spans)
  {
    if (!Is(env, offsets, Slot::IntArray) || H::GetArrayLength(env, static_cast<jarray>(offsets)) != count + 1 ||
        !Copy(env, offsets, count + 1, s.offsets))
      return false;
    spans.resize(static_cast<std::size_t>(count));
    for (jsize r = 0; r < count; ++r) {
      const jint from = s.offsets[r], to = s.offsets[r + 1];
      if (from < 0 || to < from || to > limit) return false;
      spans[r] = Span{from, to - from};
    }
    return true;
  }

  // The identifiers, {byte[] utf8, int[] offsets}, into the batch.
  static bool Identifiers(JNIEnv* env, Store& s, jobject form)
  {
    s.idsGiven = false;
    if (!Is(env, form, Slot::ObjectArray) || Length(env, form) != 2) return false;
    LocalRef bytes(env, H::GetObjectArrayElement(env, static_cast<jobjectArray>(form), 0));
    LocalRef offsets(env, H::GetObjectArrayElement(env, static_cast<jobjectArray>(form), 1));
    return Is(env, bytes.get(), Slot::ByteArray) && Copy(env, bytes.get(), Length(env, bytes.get()), s.idBytes) &&
           Spans(env, s, offsets.get(), s.rows, static_cast<jsize>(s.idBytes.size()), s.idSpans);
  }

  // A column of kind (type * 2, + 1 for a list), in the form the value table gives its type.
  static bool Into(JNIEnv* env, Store& s, Column& c, jint kind, jobject form, jobject mask)
  {
    const jsize rows = s.rows;
    c.Start(c.name, kUnknownType, false);
    if (!mask)
      c.has.assign(static_cast<std::size_t>(rows), JNI_TRUE);  // a value in every row
    else if (!Is(env, mask, Slot::BooleanArray) || !Copy(env, mask, rows, c.has))
      return false;
    const int type = kind >> 1;
    const bool multi = (kind & 1) != 0;
    bool landed = false;
    ForColumnType(type, [&](auto items) {
      using T = typename decltype(items)::Element;
      const auto into = [&](jobject values) {  // the items, one array copy
        if constexpr (std::is_same_v<T, jobject>)
          return c.instances.SetGlobalRef(env, values) >= 0;
        else
          return Copy(env, values, Length(env, values), c.Pool<T>());
      };
      if (!multi && !items.kSpans) {  // one item per row
        landed = Is(env, form, items.kArray) && Length(env, form) == rows && into(form);
        return;
      }
      // {items, offsets} or, for lists of texts and binaries, {bytes, piece offsets, row offsets}
      const jsize count = multi && items.kSpans ? 3 : 2;
      if (!Is(env, form, Slot::ObjectArray) || Length(env, form) != count) return;
      const jobjectArray parts = static_cast<jobjectArray>(form);
      LocalRef values(env, H::GetObjectArrayElement(env, parts, 0));
      LocalRef offsets(env, H::GetObjectArrayElement(env, parts, count - 1));
      if (!Is(env, values.get(), items.kArray) || !into(values.get())) return;
      const jsize n = Length(env, values.get());
      if (count == 2) {
        landed = Spans(env, s, offsets.get(), rows, n, c.spans);
        return;
      }
      LocalRef pieceOffsets(env, H::GetObjectArrayElement(env, parts, 1));
      const jsize pieces = Is(env, pieceOffsets.get(), Slot::IntArray) ? Length(env, pieceOffsets.get()) - 1 : -1;
      landed = pieces >= 0 && Spans(env, s, pieceOffsets.get(), pieces, n, c.pieces) &&
               Spans(env, s, offsets.get(), rows, pieces, c.spans);
    });
    if (landed) c.type = type, c.multi = multi;
    return landed;
  }
};

}  // namespace corvexa

// ---- Transfers ----

namespace {

// A creation from the batch; the new instances land in out (a list, a vector, or dropped).
template <class Out>
long Create(VLXKDMColumns::Store* store, VLXKDMModel& model, const char* op, Out&& out)
{
  return RunOnBatch(store, op, [&]() -> long {
    return CallStatic(op, slot<Slot::Columns_createOwned>)
        .with(model, static_cast<int>(store->rows), IdsOf{*store}, NamesOf{*store}, ColumnsOf{*store}, MasksOf{*store})
        .returning(out);
  });
}

}  // namespace

long VLXKDMColumns::CreateInstances(VLXKDMModel& model, VLXListValVLXKDMInstance& instances)
{
  return Create(_store, model, "VLXKDMColumns::CreateInstances(VLXKDMModel&, VLXListValVLXKDMInstance&)", instances);
}

long VLXKDMColumns::CreateInstances(VLXKDMModel& model, std::vector<VLXKDMInstance>& instances)
{
  return Create(_store, model, "VLXKDMColumns::CreateInstances(VLXKDMModel&, std::vector<VLXKDMInstance>&)",
                instances);
}

long VLXKDMColumns::CreateInstances(VLXKDMModel& model)
{
  return Create(_store, model, "VLXKDMColumns::CreateInstances(VLXKDMModel&)", Dropped{});
}

long VLXKDMColumns::SetValues(const VLXListValVLXKDMInstance& instances)
{
  static const char kOp[] = "VLXKDMColumns::SetValues(const VLXListValVLXKDMInstance&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    if (instances.Size() != _store->rows)
      return RejectValue(kOp, "the list holds " + std::to_string(instances.Size()) + " instances for the batch's " +
                                  std::to_string(_store->rows) + " rows");
    if (_store->idsGiven)
      return RejectValue(kOp, "the batch gives identifiers, which only CreateInstances sets (Reset drops them)");
    return CallStatic(kOp, slot<Slot::Columns_set>)
        .with(RowsOf{instances}, NamesOf{*_store}, ColumnsOf{*_store}, MasksOf{*_store})
        .run();
  });
}

long VLXKDMColumns::GetValues(VLXKDMModel& model)
{
  static const char kOp[] = "VLXKDMColumns::GetValues(VLXKDMModel&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    if (_store->used == 0 && !_store->withIds)
      return RejectValue(kOp, "the batch has no column to read (and no identifiers)");
    // The rows are the model's instances: the first mask's length tells how many.
    ColumnsRead read{*_store, -1};
    const VLXBoolean ids = _store->withIds ? 1 : 0;
    return CallStatic(kOp, slot<Slot::Columns_getOfModel>).with(model, NamesOf{*_store}, ids).returning(read);
  });
}

long VLXKDMColumns::GetValues(const VLXListValVLXKDMInstance& instances)
{
  static const char kOp[] = "VLXKDMColumns::GetValues(const VLXListValVLXKDMInstance&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    if (instances.Size() == 0) {
      _store->rows = 0;
      _store->idSpans.clear();
      _store->idsGiven = false;
      for (std::size_t k = 0; k < _store->used; ++k) {
        Column& c = *_store->columns[k];
        c.Start(c.name, kUnknownType, false);
      }
      return VLX_S_OK;
    }
    ColumnsRead read{*_store, instances.Size()};
    const VLXBoolean ids = _store->withIds ? 1 : 0;
    return CallStatic(kOp, slot<Slot::Columns_getOfInstances>)
        .with(RowsOf{instances}, NamesOf{*_store}, ids)
        .returning(read);
  });
}
