// The batch of columns inside: one column's native buffers, and the batch's columns with the
// checks every operation makes on the column and row it addresses. Shared by the operations on
// native values (VLXKDMColumns.cpp) and the transfers to and from Java (VLXKDMColumnTransfers.cpp).
#pragma once

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <jni.h>

#include "Crossings.h"
#include "ValueCrossings.h"
#include "VLXKDMColumns.h"

namespace corvexa {

using AT = VLXKDMAttributeType;
static_assert(int{AT::Integer} == int{VLXKDMInstanceValue::IntegerType} &&
                  int{AT::String} == int{VLXKDMInstanceValue::StringType} &&
                  int{AT::Binary} == int{VLXKDMInstanceValue::BinaryType} &&
                  int{AT::Relationship} == int{VLXKDMInstanceValue::InstanceType},
              "a column's attribute type is its value type (the value table's row)");

constexpr int kUnknownType = -1;  // a column added to be read, before it is

// A range of items: a row's values of a list column, or a text's units.
struct Span {
  jint start = 0;
  jint count = 0;
};

// The most rows a batch may have: each row crosses to Java as an element of arrays of up to one
// more element (offsets), and the largest Java array the JDK promises is 2^31 - 9 elements long.
constexpr jint kMaxRows = INT_MAX - 9;

// One column, its items in the pool of its type's element (the value table's ColumnItems).
// Single-valued scalars (and instances) have one item per row, at the row's index; texts (UTF-8),
// binaries and lists have a span per row (empty for a row without a value) over their items:
// bytes, list elements, or for lists of texts and binaries the pieces, each a span of bytes. A
// linked instance column (single-valued, given a batch row or an identifier for some row) keeps
// per row the batch row in ints (-1: none) and the identifier as a span of bytes. The per-row
// buffers are sized lazily, up to the last row given a value: a batch of many rows costs memory
// only for the rows it is given; a row past them has no value. Their first growth reserves room for
// the batch's rows (at most kReservedRows): a batch filled row by row then grows without copying
// its buffers, and the room is address space that becomes resident only as rows are written.
constexpr jint kReservedRows = 1 << 24;

struct Column {
  VLXUnicodeString name;
  int type = kUnknownType;
  bool multi = false;
  std::vector<jboolean> has;  // per row: whether it has (or gets) a value
  std::vector<jint> ints;
  std::vector<jdouble> doubles;
  std::vector<jboolean> booleans;
  std::vector<jlong> millis;
  std::vector<Span> spans;
  std::vector<Span> pieces;
  std::vector<jbyte> bytes;
  bool linked = false;
  // An Instance[]: one element per row (single-valued), or the items of a list column, of which
  // the first instanceCount are used when it is written.
  VLXJBXJavaObject instances;
  jint instanceCount = 0;

  void Start(const VLXUnicodeString& attribute, int valueType, bool multiValued)
  {
    name = attribute;
    type = valueType;
    multi = multiValued;
    has.clear();
    ints.clear();
    doubles.clear();
    booleans.clear();
    millis.clear();
    spans.clear();
    pieces.clear();
    bytes.clear();
    linked = false;
    instances.SetGlobalRef(nullptr, nullptr);
    instanceCount = 0;
  }

  // Whether the per-row buffers reach row.
  bool Holds(long row) const { return row >= 0 && static_cast<std::size_t>(row) < has.size(); }
  // Whether row has (or gets) a value.
  bool Has(long row) const { return Holds(row) && has[row]; }

  // Grows the per-row buffers to reach row, of a batch of `rows` rows (the vectors grow
  // geometrically, so a batch filled row by row costs linear time). Throws std::bad_alloc when the
  // memory cannot be had; the column stays as it was for every row it held.
  void Reach(jint row, jint rows)
  {
    if (Holds(row)) return;
    const std::size_t n = static_cast<std::size_t>(row) + 1;
    const std::size_t room = std::max(n, static_cast<std::size_t>(std::min(rows, kReservedRows)));
    ForColumnType(type, [&](auto items) {
      using T = typename decltype(items)::Element;
      if (multi || items.kSpans) {
        Grow(spans, n, room, Span{});
      } else if constexpr (!std::is_same_v<T, jobject>) {
        Grow(Pool<T>(), n, room, T{});
      }  // a single-valued instance column keeps its rows in its Java array
    });
    if (linked) Grow(ints, n, room, jint{-1}), Grow(spans, n, room, Span{});
    Grow(has, n, room, jboolean{JNI_FALSE});  // last: the row is reached only when every buffer reaches it
  }

  // Resizes v to n elements, reserving room elements when it first grows. The room only saves
  // copies: when it cannot be had, v grows as it would without it.
  template <class T>
  static void Grow(std::vector<T>& v, std::size_t n, std::size_t room, T fill)
  {
    if (v.capacity() == 0 && room > n) {
      try {
        v.reserve(room);
      } catch (const std::bad_alloc&) {
      }
    }
    if (n == v.size() + 1)
      v.push_back(fill);  // the next row: no call of the general resize
    else
      v.resize(n, fill);
  }

  // Makes a single-valued instance column linked: every row it reaches gets no batch row and no
  // identifier. Throws std::bad_alloc as Reach does.
  void Link()
  {
    if (linked) return;
    ints.assign(has.size(), -1);
    spans.assign(has.size(), Span{});
    linked = true;
  }

  // The pool of the items of element type T.
  template <class T>
  std::vector<T>& Pool()
  {
    if constexpr (std::is_same_v<T, jint>) return ints;
    else if constexpr (std::is_same_v<T, jdouble>) return doubles;
    else if constexpr (std::is_same_v<T, jboolean>) return booleans;
    else if constexpr (std::is_same_v<T, jlong>) return millis;
    else return bytes;
  }
  template <class T>
  const std::vector<T>& Pool() const
  {
    return const_cast<Column*>(this)->Pool<T>();
  }
};

inline const char* TypeName(int type)
{
  static const char* const names[] = {"Integer", "Double", "String", "Date",   "Boolean",
                                      "Binary",  "Relationship", "Long", "Decimal"};
  static_assert(sizeof names / sizeof *names == AT::Decimal + 1, "a name per attribute type");
  return type >= 0 && type <= AT::Decimal ? names[type] : "no type (the column is not read yet)";
}

inline std::string Kind(int type, bool multi)
{
  return type == kUnknownType ? TypeName(type) : std::string(multi ? "lists of " : "") + TypeName(type) + " values";
}

// Runs an operation of the batch: refused when the batch could not be allocated when it was made,
// and no C++ exception leaves it.
template <class Body>
long RunOnBatch(const VLXKDMColumns::Store* store, const char* op, Body&& body) noexcept
{
  return Guarded(op, [&]() -> long {
    if (!store)
      return VLXJBXException::Raise(VLX_E_OUTOFMEMORY, VLXJBXMessages::OperationFailed,
                                    {op, "the batch's memory could not be allocated when it was made"}, __FILE__,
                                    __LINE__);
    return body();
  });
}

}  // namespace corvexa

class VLXKDMColumns::Store {
  using Column = corvexa::Column;

 public:
  jint rows = 0;
  std::vector<std::unique_ptr<Column>> columns;  // the first `used` are the batch's; the rest wait for reuse
  std::size_t used = 0;
  std::vector<jint> offsets;  // scratch for reading offsets
  // The identifiers: wanted by a read, or given to rows to create (an empty span: none).
  bool withIds = false;
  bool idsGiven = false;  // by SetID, since the last Reset or read
  std::vector<corvexa::Span> idSpans;  // per row, lazily sized as a column's
  std::vector<jbyte> idBytes;

  // The column, checked against what the operation needs (a row in range and, unless type is
  // corvexa::kUnknownType, the type); null with the failure in status.
  Column* At(const char* op, long column, long row, int type, bool multi, long& status) const
  {
    if (column < 0 || static_cast<std::size_t>(column) >= used) {
      status = corvexa::RejectValue(
          op, "the batch has no column " + std::to_string(column) + " (it has " + std::to_string(used) + ")");
      return nullptr;
    }
    Column* c = columns[column].get();
    if (row < 0 || row >= rows) {
      status = corvexa::RejectValue(
          op, "the batch has no row " + std::to_string(row) + " (it has " + std::to_string(rows) + ")");
      return nullptr;
    }
    if (type != corvexa::kUnknownType && (c->type != type || c->multi != multi)) {
      status = corvexa::RejectValue(op, "column " + std::to_string(column) + " ('" + c->name.c_str() + "') holds " +
                                            corvexa::Kind(c->type, c->multi) + ", not " + corvexa::Kind(type, multi));
      return nullptr;
    }
    return c;
  }

  // As At, for a row about to be given a value: the column's buffers reach it, or null with the
  // failure in status when their memory cannot be had.
  Column* Write(const char* op, long column, long row, int type, bool multi, long& status)
  {
    Column* c = At(op, column, row, type, multi, status);
    if (!c) return nullptr;
    try {
      c->Reach(static_cast<jint>(row), rows);
      return c;
    } catch (...) {
      status = corvexa::ReportThrown(
          op, ("room for " + std::to_string(row + 1) + " rows of column '" + c->name.c_str() + "'").c_str());
      return nullptr;
    }
  }

  // As At, for a row that must have a value.
  const Column* Read(const char* op, long column, long row, int type, bool multi, long& status) const
  {
    const Column* c = At(op, column, row, type, multi, status);
    if (c && !c->Has(row)) {
      status = corvexa::RejectValue(op, "row " + std::to_string(row) + " of column " + std::to_string(column) + " ('" +
                                            c->name.c_str() + "') has no value");
      return nullptr;
    }
    return c;
  }

  Column& Add(const VLXUnicodeString& attribute, int type, bool multi)
  {
    if (used == columns.size()) columns.push_back(std::make_unique<Column>());
    Column& c = *columns[used++];
    c.Start(attribute, type, multi);
    return c;
  }

  void Reset(jint rowCount)
  {
    for (std::size_t k = 0; k < used; ++k) columns[k]->instances.SetGlobalRef(nullptr, nullptr);
    used = 0;
    rows = rowCount;
    withIds = false;
    idsGiven = false;
    idSpans.clear();
    idBytes.clear();
  }
};
