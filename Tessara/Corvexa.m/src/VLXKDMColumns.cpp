// The batch of columns: the operations on its native values (shape, values to write, values read).
// The column buffers are in ColumnStore.h, the transfers in VLXKDMColumnTransfers.cpp.
#include "VLXKDMColumns.h"

#include <algorithm>
#include <climits>
#include <new>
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

// ---- Native values into the batch --------------------------------------------------------------

// A scalar into row's slot of a single-valued column.
template <class T, class V>
long PutScalar(Store& s, const char* op, long column, long row, int type, std::vector<T> Column::*slots, V value)
{
  // Write checks the column, row, type and single-valued kind, and returns null with status set on
  // refusal; the slot is touched only after that, so a refused call leaves the column unchanged.
  long status = VLX_S_OK;
  Column* c = s.Write(op, column, row, type, false, status);
  if (!c) return status;
  (c->*slots)[row] = static_cast<T>(value);
  // has marks the row as given apart from the stored value, so a zero value and a missing value
  // differ.
  c->has[row] = JNI_TRUE;
  return VLX_S_OK;
}

// A row's items appended to a pool: append(pool) adds them (false: refused, status set).
template <class T, class Append>
long PutItems(Store& s, const char* op, long column, long row, int type, bool multi, std::vector<T> Column::*pool,
              Append append)
{
  // This is the same Write check, with multi telling Write whether the column must be multi-valued
  // (lists) or single-valued (one text, decimal or binary).
  long status = VLX_S_OK;
  Column* c = s.Write(op, column, row, type, multi, status);
  if (!c) return status;
  std::vector<T>& items = c->*pool;
  // The pool's size before appending is both the row's start and the point to roll back to; for
  // example, a 5-byte text appended to a pool of 100 bytes gives the span {100, 5}.
  const std::size_t before = items.size();
  // A refusal from append may leave some of the items in the pool, so they are cut off again and
  // the pool ends as it was.
  if (!append(items, status)) {
    items.resize(before);
    return status;
  }
  // Spans are jint offsets into a pool that becomes one Java array, so the pool may not grow past
  // INT_MAX items; the appended items are removed before refusing.
  if (items.size() > static_cast<std::size_t>(INT_MAX)) {
    items.resize(before);
    return RejectValue(op, std::string("column '") + c->name.c_str() + "' would pass the largest Java array");
  }
  // The row's span is recorded only after all checks pass; an earlier span of the same row is
  // replaced, and its old items stay in the pool.
  c->spans[row] = Span{static_cast<jint>(before), static_cast<jint>(items.size() - before)};
  c->has[row] = JNI_TRUE;
  return VLX_S_OK;
}

// UTF-8 text appended to the bytes as it is: Java checks that it is well-formed, naming the row.
bool AppendText(const char* op, const char* utf8, int length, std::vector<jbyte>& bytes, long& status,
                const std::string& what)
{
  // A null pointer is accepted only with length 0, giving an empty text; a negative length is
  // refused whatever the pointer.
  if (length < 0 || (!utf8 && length > 0)) {
    status = RejectValue(op, what + " has no bytes or a negative length");
    return false;
  }
  // The bytes are copied with no check of their encoding or of embedded zeros; length counts
  // bytes, not characters.
  bytes.insert(bytes.end(), reinterpret_cast<const jbyte*>(utf8), reinterpret_cast<const jbyte*>(utf8) + length);
  return true;
}

// Appends a decimal's text to the bytes; a text that is not a decimal is refused, naming it.
bool AppendDecimal(const char* op, const VLXKDMDecimal& value, std::vector<jbyte>& bytes, long& status,
                   const std::string& what)
{
  const VLXUnicodeString& text = value.GetText();
  // IsWellFormed decides acceptance, and the refusal message quotes the text so the caller sees
  // which value failed.
  if (!value.IsWellFormed()) {
    status = RejectValue(op, what + ", '" + std::string(text.view()) +
                                 "', is not a decimal (a sign, digits with at most one point, no exponent)");
    return false;
  }
  // A well-formed decimal is stored as its own text bytes, so reading it back rebuilds it from
  // that text.
  return AppendText(op, text.c_str(), text.GetLengthInByte(), bytes, status, what);
}

// Appends count items (a binary's bytes, a list's elements) to the pool; a null pointer with items,
// or a negative count, is refused.
template <class T, class From>
bool AppendItems(const char* op, const From* data, int count, std::vector<T>& pool, long& status)
{
  // This mirrors AppendText: zero items with a null pointer are accepted as an empty binary or
  // list.
  if (count < 0 || (!data && count > 0)) {
    // The message is chosen at compile time from the source type: unsigned char means a binary
    // setter called, anything else a list setter.
    status = RejectValue(op, std::is_same_v<From, unsigned char> ? "the binary has no bytes or a negative length"
                                                                 : "the list has no elements or a negative length");
    return false;
  }
  // Equal sizes let the byte case copy by reinterpreting the pointer, and keep the element-wise
  // insert a one-to-one copy.
  static_assert(sizeof(T) == sizeof(From), "the items cross as they are");
  if constexpr (std::is_same_v<From, unsigned char>)
    pool.insert(pool.end(), reinterpret_cast<const T*>(data), reinterpret_cast<const T*>(data) + count);
  else
    pool.insert(pool.end(), data, data + count);  // the same values (long long and jlong are two types)
  return true;
}

// The pieces of a list of texts or binaries: each appended by add(index) to the units or bytes.
template <class Add>
bool AppendPieces(Column& c, int count, std::size_t (*size)(const Column&), Add add)
{
  // The lists are indexed from 1 to count, because the callers' list types are read with values[1]
  // through values[count].
  for (int i = 1; i <= count; ++i) {
    // Each piece is measured by the pool size before and after add, so its span is exactly what
    // add appended; for example, with 10 bytes used, adding "ab" then "c" records pieces {10, 2}
    // and {12, 1}.
    const std::size_t at = size(c);
    // The first refused element stops the loop; any pieces already pushed are left for the caller
    // to roll back.
    if (!add(i)) return false;
    c.pieces.push_back(Span{static_cast<jint>(at), static_cast<jint>(size(c) - at)});
  }
  return true;
}

// Converts a time to Java milliseconds; a time that Milliseconds cannot express is refused with
// its seconds in the message, and ms is then not to be used.
bool TimeToMillis(const char* op, const VLXTime& time, jlong& ms, long& status)
{
  if (Milliseconds(time, ms)) return true;
  status = RejectValue(op, "the time " + std::to_string(static_cast<long long>(time.Gettime_t())) +
                               " s is beyond the range of a Java date");
  return false;
}

// The calling thread's environment with the Java side started; null with the failure in status.
JNIEnv* Env(const char* op, long& status)
{
  // Start prepares the Java side for the calling thread and yields its environment; a negative
  // status means it failed.
  JNIEnv* env = nullptr;
  status = FrameAccess::Start(nullptr, env, op);
  if (status < 0) return nullptr;
  // The stub table must also be bound before any Java array is touched; BoundTable reports a
  // failure through status, and null is returned.
  if (!FrameAccess::BoundTable(op, status)) return nullptr;
  return env;
}

// Room in the column's Instance[] for `more` items past the used ones (copying into a larger
// array when needed).
long InstanceRoom(JNIEnv* env, Column& c, jint more, jint fixed, const char* op)
{
  // The table supplies the Java class used to create the Instance[].
  const ReplicaStubs* st = FrameAccess::Table();
  const jobjectArray old = static_cast<jobjectArray>(c.instances.GetGlobalRef());
  // A column with no array yet has capacity 0, so the first call always allocates.
  const jint capacity = old ? H::GetArrayLength(env, old) : 0;
  // fixed > 0 asks for exactly fixed slots, one per batch row for single-valued columns; otherwise
  // the need is the used count plus more, so 10 used and 3 more needs 13.
  const long long need = fixed > 0 ? fixed : static_cast<long long>(c.instanceCount) + more;
  // If there is already enough room, nothing is allocated and the existing array is kept.
  if (need <= capacity) return VLX_S_OK;
  if (need > INT_MAX)
    return RejectValue(op, std::string("column '") + c.name.c_str() + "' would pass the largest Java array");
  // Lists grow to twice the need, with a floor of 16, to spread the cost of copying: a need of 13
  // gives 26 and a need of 3 gives 16. The INT_MAX cap keeps the doubling inside a Java array.
  const jint size =
      fixed > 0 ? fixed : static_cast<jint>(std::min<long long>(INT_MAX, std::max<long long>(16, 2 * need)));
  LocalRef grown(env, H::NewObjectArray(env, size, st->Class(Slot::Instance), nullptr));
  // A null array from the allocation is passed on as an out-of-memory failure, and the old array
  // stays in place.
  if (!grown.get()) return VLXKDMJavaObject::HandleReplicaError(env, VLX_E_OUTOFMEMORY, op);
  // Only the first instanceCount elements are copied; the rest of the new array starts null.
  for (jint i = 0; i < c.instanceCount; ++i) {
    LocalRef item(env, H::GetObjectArrayElement(env, old, i));
    H::SetObjectArrayElement(env, static_cast<jobjectArray>(grown.get()), i, item.get());
  }
  // The grown array becomes the column's global reference, and the status of that switch is
  // returned.
  return c.instances.SetGlobalRef(env, grown.get());
}

}  // namespace

// ---- The operations ----------------------------------------------------------------------------

VLXKDMColumns::VLXKDMColumns() : _store(new (std::nothrow) Store) {}

// _store is created with a nothrow new, so it may be null after a failed allocation; deleting null
// does nothing.
VLXKDMColumns::~VLXKDMColumns() { delete _store; }

long VLXKDMColumns::Reset(long rows)
{
  // Each operation names itself in kOp, and every refusal and reported failure carries that name.
  static const char kOp[] = "VLXKDMColumns::Reset(long)";
  // Every operation runs its body through RunOnBatch with the store and its name; the body's
  // return value becomes the operation's status.
  return RunOnBatch(_store, kOp, [&]() -> long {
    // kMaxRows bounds the row count so that every per-row array fits a Java array; a batch of 0
    // rows is allowed.
    if (rows < 0 || rows > kMaxRows)
      return RejectValue(kOp, "a batch has 0 to " + std::to_string(kMaxRows) +
                                  " rows (as many as a Java array can carry), not " + std::to_string(rows));
    // The cast to jint loses nothing because of the range check above.
    _store->Reset(static_cast<jint>(rows));
    return VLX_S_OK;
  });
}

long VLXKDMColumns::GetRowCount(long& rows) const
{
  static const char kOp[] = "VLXKDMColumns::GetRowCount(long&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    rows = _store->rows;
    return VLX_S_OK;
  });
}

long VLXKDMColumns::GetColumnCount(long& columns) const
{
  static const char kOp[] = "VLXKDMColumns::GetColumnCount(long&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    // used is the number of columns added so far; column indexes run from 0 to used - 1.
    columns = static_cast<long>(_store->used);
    return VLX_S_OK;
  });
}

long VLXKDMColumns::AddColumn(const VLXUnicodeString& attribute, VLXKDMAttributeType::Type type, VLXBoolean multiValued,
                              long& column)
{
  static const char kOp[] =
      "VLXKDMColumns::AddColumn(const VLXUnicodeString&, VLXKDMAttributeType::Type, VLXBoolean, long&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    // Only types from AT::Integer to AT::Decimal are accepted, so the check relies on those two
    // bounding the attribute types in the enumeration's order.
    if (type < AT::Integer || type > AT::Decimal)
      return RejectValue(kOp, "the type " + std::to_string(static_cast<int>(type)) + " is not an attribute type");
    // Any nonzero multiValued makes the column multi-valued.
    _store->Add(attribute, type, multiValued != 0);
    // The new column is always the last one, so its index is used - 1; for example, the third
    // column added gets 2.
    column = static_cast<long>(_store->used - 1);
    return VLX_S_OK;
  });
}

long VLXKDMColumns::AddColumn(const VLXUnicodeString& attribute, long& column)
{
  static const char kOp[] = "VLXKDMColumns::AddColumn(const VLXUnicodeString&, long&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    // Without a type, the column is added with kUnknownType and as single-valued.
    _store->Add(attribute, kUnknownType, false);
    column = static_cast<long>(_store->used - 1);
    return VLX_S_OK;
  });
}

long VLXKDMColumns::GetColumn(long column, VLXUnicodeString& attribute, int& type, VLXBoolean& multiValued) const
{
  static const char kOp[] = "VLXKDMColumns::GetColumn(long, VLXUnicodeString&, int&, VLXBoolean&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    // The column is checked against used before columns is indexed; the message gives the count,
    // so column 5 of a 3-column batch is refused naming 3.
    if (column < 0 || static_cast<std::size_t>(column) >= _store->used)
      return RejectValue(
          kOp, "the batch has no column " + std::to_string(column) + " (it has " + std::to_string(_store->used) + ")");
    const Column& c = *_store->columns[static_cast<std::size_t>(column)];
    attribute = c.name;
    type = c.type;
    // multi is handed back as 1 or 0.
    multiValued = c.multi ? 1 : 0;
    return VLX_S_OK;
  });
}

// ---- Values to write ----

long VLXKDMColumns::SetInteger(long column, long row, int value)
{
  static const char kOp[] = "VLXKDMColumns::SetInteger(long, long, int)";
  // Integer columns keep their values in ints, one slot per row.
  return RunOnBatch(_store, kOp,
                    [&]() -> long { return PutScalar(*_store, kOp, column, row, AT::Integer, &Column::ints, value); });
}

long VLXKDMColumns::SetDouble(long column, long row, double value)
{
  static const char kOp[] = "VLXKDMColumns::SetDouble(long, long, double)";
  // Double columns keep theirs in doubles.
  return RunOnBatch(
      _store, kOp, [&]() -> long { return PutScalar(*_store, kOp, column, row, AT::Double, &Column::doubles, value); });
}

long VLXKDMColumns::SetBoolean(long column, long row, VLXBoolean value)
{
  static const char kOp[] = "VLXKDMColumns::SetBoolean(long, long, VLXBoolean)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    // Any nonzero VLXBoolean is stored as JNI_TRUE, so reading it back gives 1.
    return PutScalar(*_store, kOp, column, row, AT::Boolean, &Column::booleans, value != 0 ? JNI_TRUE : JNI_FALSE);
  });
}

long VLXKDMColumns::SetTime(long column, long row, const VLXTime& value)
{
  static const char kOp[] = "VLXKDMColumns::SetTime(long, long, const VLXTime&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    jlong ms = 0;
    long status = VLX_S_OK;
    // The time is converted before the column is checked, so an out-of-range time is reported
    // ahead of any column or row refusal.
    if (!TimeToMillis(kOp, value, ms, status)) return status;
    return PutScalar(*_store, kOp, column, row, AT::Date, &Column::millis, ms);
  });
}

long VLXKDMColumns::SetMilliseconds(long column, long row, long long milliseconds)
{
  static const char kOp[] = "VLXKDMColumns::SetMilliseconds(long, long, long long)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    // Milliseconds are stored as given, with no range check, in the same millis slots that SetTime
    // fills.
    return PutScalar(*_store, kOp, column, row, AT::Date, &Column::millis, milliseconds);
  });
}

long VLXKDMColumns::SetLong(long column, long row, long long value)
{
  static const char kOp[] = "VLXKDMColumns::SetLong(long, long, long long)";
  return RunOnBatch(_store, kOp,
                    [&]() -> long { return PutScalar(*_store, kOp, column, row, AT::Long, &Column::millis, value); });
}

long VLXKDMColumns::SetText(long column, long row, const VLXUnicodeString& value)
{
  // Passes the string's bytes and its byte length, not its character count.
  return SetText(column, row, value.c_str(), value.GetLengthInByte());
}

long VLXKDMColumns::SetText(long column, long row, const char* utf8, int length)
{
  static const char kOp[] = "VLXKDMColumns::SetText(long, long, const char*, int)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    // A single text goes into the column's byte pool, and the row's span points at it.
    return PutItems(*_store, kOp, column, row, AT::String, false, &Column::bytes,
                    [&](std::vector<jbyte>& bytes, long& status) {
                      return AppendText(kOp, utf8, length, bytes, status, "the text");
                    });
  });
}

long VLXKDMColumns::SetDecimal(long column, long row, const VLXKDMDecimal& value)
{
  static const char kOp[] = "VLXKDMColumns::SetDecimal(long, long, const VLXKDMDecimal&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    // Decimals are stored as text bytes in the same byte pool that texts use.
    return PutItems(*_store, kOp, column, row, AT::Decimal, false, &Column::bytes,
                    [&](std::vector<jbyte>& bytes, long& status) {
                      return AppendDecimal(kOp, value, bytes, status, "the decimal");
                    });
  });
}

long VLXKDMColumns::SetBinary(long column, long row, const VLXBinary& value)
{
  // getLength gives the byte count that is passed on as length.
  return SetBinary(column, row, value.getData(), value.getLength());
}

long VLXKDMColumns::SetBinary(long column, long row, const unsigned char* bytes, int length)
{
  static const char kOp[] = "VLXKDMColumns::SetBinary(long, long, const unsigned char*, int)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    // The binary's bytes are appended unchanged to the column's byte pool.
    return PutItems(
        *_store, kOp, column, row, AT::Binary, false, &Column::bytes,
        [&](std::vector<jbyte>& pool, long& status) { return AppendItems(kOp, bytes, length, pool, status); });
  });
}

long VLXKDMColumns::SetInstance(long column, long row, const VLXKDMInstance& value)
{
  static const char kOp[] = "VLXKDMColumns::SetInstance(long, long, const VLXKDMInstance&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    long status = VLX_S_OK;
    // Write checks first, and Env is started only for an accepted column, so a bad column or row
    // never touches Java.
    Column* c = _store->Write(kOp, column, row, AT::Relationship, false, status);
    JNIEnv* env = c ? Env(kOp, status) : nullptr;
    if (!env) return status;
    // Single-valued instance columns get exactly one array slot per batch row (fixed = rows), so
    // the row number is the array index.
    status = InstanceRoom(env, *c, 0, _store->rows, kOp);
    if (status < 0) return status;
    H::SetObjectArrayElement(env, static_cast<jobjectArray>(c->instances.GetGlobalRef()), static_cast<jsize>(row),
                             value.GetHandle());
    // On a linked column, the row's batch row (-1) and identifier span (empty) are cleared, so the
    // row is given by its instance alone.
    if (c->linked) c->ints[row] = -1, c->spans[row] = Span{};
    c->has[row] = JNI_TRUE;
    return VLX_S_OK;
  });
}

long VLXKDMColumns::SetIntegers(long column, long row, const VLXRawCollint& values)
{
  // Data and Size give a pointer and a count, which AppendItems checks.
  return SetIntegers(column, row, values.Data(), values.Size());
}

long VLXKDMColumns::SetIntegers(long column, long row, const int* values, int count)
{
  static const char kOp[] = "VLXKDMColumns::SetIntegers(long, long, const int*, int)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    // Integer lists append to the same ints pool that single-valued integer columns use as slots;
    // the row's span marks its part.
    return PutItems(*_store, kOp, column, row, AT::Integer, true, &Column::ints,
                    [&](std::vector<jint>& pool, long& status) { return AppendItems(kOp, values, count, pool, status); });
  });
}

long VLXKDMColumns::SetDoubles(long column, long row, const VLXRawColldouble& values)
{
  return SetDoubles(column, row, values.Data(), values.Size());
}

long VLXKDMColumns::SetDoubles(long column, long row, const double* values, int count)
{
  static const char kOp[] = "VLXKDMColumns::SetDoubles(long, long, const double*, int)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    return PutItems(*_store, kOp, column, row, AT::Double, true, &Column::doubles,
                    [&](std::vector<jdouble>& pool, long& status) { return AppendItems(kOp, values, count, pool, status); });
  });
}

long VLXKDMColumns::SetLongs(long column, long row, const VLXRawColllonglong& values)
{
  return SetLongs(column, row, values.Data(), values.Size());
}

long VLXKDMColumns::SetLongs(long column, long row, const long long* values, int count)
{
  static const char kOp[] = "VLXKDMColumns::SetLongs(long, long, const long long*, int)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    // Long lists go to the millis pool, like date lists.
    return PutItems(*_store, kOp, column, row, AT::Long, true, &Column::millis,
                    [&](std::vector<jlong>& pool, long& status) { return AppendItems(kOp, values, count, pool, status); });
  });
}

long VLXKDMColumns::SetBooleans(long column, long row, const VLXListValVLXBoolean& values)
{
  static const char kOp[] = "VLXKDMColumns::SetBooleans(long, long, const VLXListValVLXBoolean&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    return PutItems(*_store, kOp, column, row, AT::Boolean, true, &Column::booleans,
                    [&](std::vector<jboolean>& pool, long&) {
                      // The list is read from 1 to Size, and each nonzero value becomes JNI_TRUE;
                      // nothing is refused here, so status is never set.
                      for (int i = 1; i <= values.Size(); ++i) pool.push_back(values[i] != 0 ? JNI_TRUE : JNI_FALSE);
                      return true;
                    });
  });
}

long VLXKDMColumns::SetTimes(long column, long row, const VLXListValVLXTime& values)
{
  static const char kOp[] = "VLXKDMColumns::SetTimes(long, long, const VLXListValVLXTime&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    return PutItems(*_store, kOp, column, row, AT::Date, true, &Column::millis,
                    [&](std::vector<jlong>& pool, long& status) {
                      for (int i = 1; i <= values.Size(); ++i) {
                        jlong ms = 0;
                        // The first out-of-range time stops the loop; PutItems then removes the
                        // times already appended for this row.
                        if (!TimeToMillis(kOp, values[i], ms, status)) return false;
                        pool.push_back(ms);
                      }
                      return true;
                    });
  });
}

long VLXKDMColumns::SetMillisecondsList(long column, long row, const long long* values, int count)
{
  static const char kOp[] = "VLXKDMColumns::SetMillisecondsList(long, long, const long long*, int)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    // Milliseconds are appended as given, without the range check that SetTimes applies.
    return PutItems(*_store, kOp, column, row, AT::Date, true, &Column::millis,
                    [&](std::vector<jlong>& pool, long& status) { return AppendItems(kOp, values, count, pool, status); });
  });
}

namespace {
// Measures a column by its byte pool, which texts, decimals and binaries all use.
std::size_t ByteCount(const Column& c) { return c.bytes.size(); }

// A list of texts or binaries into row's pieces: add(index) appends element index's units or bytes.
template <class Add>
long PutPieceList(Store& s, const char* op, long column, long row, int type, int count,
                  std::size_t (*size)(const Column&), Add add)
{
  long status = VLX_S_OK;
  Column* c = s.Write(op, column, row, type, true, status);
  if (!c) return status;
  // Both pools' sizes are saved so that a refusal can undo every piece and every byte appended for
  // this row.
  const std::size_t pieces = c->pieces.size(), bytes = c->bytes.size();
  // There are two levels of spans: the row's span covers a run of pieces, and each piece covers
  // bytes. Both counts must stay within INT_MAX to serve as jint offsets into Java arrays.
  if (!AppendPieces(*c, count, size, [&](int i) { return add(*c, i, status); }) ||
      c->pieces.size() > static_cast<std::size_t>(INT_MAX) || size(*c) > static_cast<std::size_t>(INT_MAX)) {
    c->pieces.resize(pieces);
    c->bytes.resize(bytes);
    // A negative status means add refused an element; otherwise the refusal came from the size
    // checks and is reported as an overflow.
    return status < 0
               ? status
               : RejectValue(op, std::string("column '") + c->name.c_str() + "' would pass the largest Java array");
  }
  // For example, with 4 pieces before the call and two texts added, the row's span is {4, 2}.
  c->spans[row] = Span{static_cast<jint>(pieces), static_cast<jint>(c->pieces.size() - pieces)};
  c->has[row] = JNI_TRUE;
  return VLX_S_OK;
}
}  // namespace

long VLXKDMColumns::SetTexts(long column, long row, const VLXListValVLXUnicodeString& values)
{
  static const char kOp[] = "VLXKDMColumns::SetTexts(long, long, const VLXListValVLXUnicodeString&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    // Each list element becomes one piece of the column's bytes; its index, counted from 1, names
    // it in a refusal.
    return PutPieceList(*_store, kOp, column, row, AT::String, values.Size(), ByteCount,
                        [&](Column& c, int i, long& status) {
                          return AppendText(kOp, values[i].c_str(), values[i].GetLengthInByte(), c.bytes, status,
                                            "element " + std::to_string(i) + " of the list");
                        });
  });
}

long VLXKDMColumns::SetDecimals(long column, long row, const VLXListValVLXKDMDecimal& values)
{
  static const char kOp[] = "VLXKDMColumns::SetDecimals(long, long, const VLXListValVLXKDMDecimal&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    return PutPieceList(*_store, kOp, column, row, AT::Decimal, values.Size(), ByteCount,
                        [&](Column& c, int i, long& status) {
                          // A decimal element that is not well formed stops the list, and
                          // PutPieceList rolls back the whole row.
                          return AppendDecimal(kOp, values[i], c.bytes, status,
                                               "element " + std::to_string(i) + " of the list");
                        });
  });
}

long VLXKDMColumns::SetBinaries(long column, long row, const VLXListValVLXBinary& values)
{
  static const char kOp[] = "VLXKDMColumns::SetBinaries(long, long, const VLXListValVLXBinary&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    return PutPieceList(*_store, kOp, column, row, AT::Binary, values.Size(), ByteCount,
                        [&](Column& c, int i, long& status) {
                          // A binary element of length 0 becomes an empty piece.
                          return AppendItems(kOp, values[i].getData(), values[i].getLength(), c.bytes, status);
                        });
  });
}

long VLXKDMColumns::SetInstances(long column, long row, const VLXListValVLXKDMInstance& values)
{
  static const char kOp[] = "VLXKDMColumns::SetInstances(long, long, const VLXListValVLXKDMInstance&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    long status = VLX_S_OK;
    // Write with multi set to true accepts only multi-valued instance columns.
    Column* c = _store->Write(kOp, column, row, AT::Relationship, true, status);
    JNIEnv* env = c ? Env(kOp, status) : nullptr;
    if (!env) return status;
    // Room is asked for Size more elements past instanceCount, and the array grows when needed.
    status = InstanceRoom(env, *c, values.Size(), 0, kOp);
    if (status < 0) return status;
    const jobjectArray pool = static_cast<jobjectArray>(c->instances.GetGlobalRef());
    // Elements go to consecutive slots from instanceCount: list index i lands at instanceCount + i
    // - 1. For example, with 5 used, three values fill slots 5, 6 and 7.
    for (int i = 1; i <= values.Size(); ++i)
      H::SetObjectArrayElement(env, pool, c->instanceCount + i - 1, values[i].GetHandle());
    // In that example the row's span {5, 3} is recorded before instanceCount becomes 8; the order
    // matters because the span starts at the old count.
    c->spans[row] = Span{c->instanceCount, values.Size()};
    c->instanceCount += values.Size();
    c->has[row] = JNI_TRUE;
    return VLX_S_OK;
  });
}

namespace {
// A link of row of a single-valued instance column: the row's instance, batch row and identifier
// are cleared, then set(column) gives the one it gets (false: refused, status set).
template <class Set>
long PutLink(Store& s, const char* op, long column, long row, Set set)
{
  // Only single-valued instance columns take links.
  long status = VLX_S_OK;
  Column* c = s.Write(op, column, row, AT::Relationship, false, status);
  if (!c) return status;
  try {
    // Link may throw; the failure is caught here and reported as missing room for the column's
    // links, rather than escaping.
    c->Link();
  } catch (...) {
    return ReportThrown(op, ("room for the links of column '" + std::string(c->name.c_str()) + "'").c_str());
  }
  // Only a column that already has an Instance[] needs its row's element set to null; Env is
  // started just for that.
  if (const jobject pool = c->instances.GetGlobalRef()) {
    JNIEnv* env = Env(op, status);
    if (!env) return status;
    H::SetObjectArrayElement(env, static_cast<jobjectArray>(pool), static_cast<jsize>(row), nullptr);
  }
  // -1 marks no batch row and the empty span marks no identifier, so after these steps the row
  // holds none of the three links.
  c->ints[row] = -1;
  c->spans[row] = Span{};
  // set fills in the one link given; if set refuses, the row stays cleared and this call does not
  // mark it as having a value.
  if (!set(*c, status)) return status;
  c->has[row] = JNI_TRUE;
  return VLX_S_OK;
}

// A UTF-8 text appended to bytes, its span into span; false with status set when refused.
bool PutText(const char* op, const char* utf8, int length, std::vector<jbyte>& bytes, Span& span, long& status,
             const std::string& what)
{
  // The pool size before appending is both the text's start and the point to roll back to.
  const std::size_t before = bytes.size();
  if (!AppendText(op, utf8, length, bytes, status, what)) return false;
  // Like the other pools, the identifier bytes must fit a Java array.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    bytes.resize(before);
    // what is "identifier" here, so the message reads "the batch's identifiers".
    status = RejectValue(op, "the batch's " + what + "s would pass the largest Java array");
    return false;
  }
  span = Span{static_cast<jint>(before), static_cast<jint>(bytes.size() - before)};
  return true;
}
}  // namespace

long VLXKDMColumns::SetInstanceRow(long column, long row, long targetRow)
{
  static const char kOp[] = "VLXKDMColumns::SetInstanceRow(long, long, long)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    // targetRow must lie in 0 to kMaxRows - 1; it is not compared with the batch's current row
    // count.
    if (targetRow < 0 || targetRow >= kMaxRows)
      return RejectValue(kOp, "the batch row " + std::to_string(targetRow) + " given to row " + std::to_string(row) +
                                  " is not a row number");
    return PutLink(*_store, kOp, column, row, [&](Column& c, long&) {
      // The target row is kept in ints at the row's index; PutLink has already set it to -1.
      c.ints[row] = static_cast<jint>(targetRow);
      return true;
    });
  });
}

long VLXKDMColumns::SetInstanceID(long column, long row, const char* utf8, int length)
{
  static const char kOp[] = "VLXKDMColumns::SetInstanceID(long, long, const char*, int)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    return PutLink(*_store, kOp, column, row, [&](Column& c, long& status) {
      // The identifier is appended to the column's byte pool, and its span is written into the
      // row's entry in spans.
      return PutText(kOp, utf8, length, c.bytes, c.spans[row], status, "identifier");
    });
  });
}

long VLXKDMColumns::SetInstanceID(long column, long row, const VLXUnicodeString& id)
{
  // Passes the identifier's bytes and its byte length.
  return SetInstanceID(column, row, id.c_str(), id.GetLengthInByte());
}

long VLXKDMColumns::AddIDColumn()
{
  static const char kOp[] = "VLXKDMColumns::AddIDColumn()";
  return RunOnBatch(_store, kOp, [&]() -> long {
    // Only turns identifiers on; rows that are never given one read back as empty.
    _store->withIds = true;
    return VLX_S_OK;
  });
}

long VLXKDMColumns::SetID(long row, const char* utf8, int length)
{
  static const char kOp[] = "VLXKDMColumns::SetID(long, const char*, int)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    // The row must lie inside the batch's current row count.
    if (row < 0 || row >= _store->rows)
      return RejectValue(kOp, "the batch has no row " + std::to_string(row) + " (it has " +
                                  std::to_string(_store->rows) + ")");
    // idSpans grows only when a row past its end is given an identifier.
    if (static_cast<std::size_t>(row) >= _store->idSpans.size()) {
      try {
        // n = row + 1 makes the row's entry exist, so row 4 needs 5 entries; the larger figure
        // from min(rows, kReservedRows) is passed along with it, and new entries start as empty
        // spans.
        const std::size_t n = static_cast<std::size_t>(row) + 1;
        Column::Grow(_store->idSpans, n, std::max(n, static_cast<std::size_t>(std::min(_store->rows, kReservedRows))),
                     Span{});
      } catch (...) {
        return ReportThrown(kOp, ("room for " + std::to_string(row + 1) + " identifiers").c_str());
      }
    }
    long status = VLX_S_OK;
    Span span;
    // The identifier is appended to idBytes, a pool shared by all rows; a refusal leaves idSpans
    // as it was.
    if (!PutText(kOp, utf8, length, _store->idBytes, span, status, "identifier")) return status;
    _store->idSpans[static_cast<std::size_t>(row)] = span;
    // Giving an identifier also turns identifiers on, so AddIDColumn is not needed before SetID.
    _store->withIds = _store->idsGiven = true;
    return VLX_S_OK;
  });
}

long VLXKDMColumns::SetID(long row, const VLXUnicodeString& id)
{
  return SetID(row, id.c_str(), id.GetLengthInByte());
}

long VLXKDMColumns::GetID(long row, VLXUnicodeString& id) const
{
  static const char kOp[] = "VLXKDMColumns::GetID(long, VLXUnicodeString&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    // Reading needs identifiers turned on, either by AddIDColumn or by a SetID.
    if (!_store->withIds) return RejectValue(kOp, "the batch has no identifiers (AddIDColumn before reading)");
    if (row < 0 || row >= _store->rows)
      return RejectValue(kOp, "the batch has no row " + std::to_string(row) + " (it has " +
                                  std::to_string(_store->rows) + ")");
    // A row past the end of idSpans has no identifier and reads as an empty span, which gives an
    // empty string.
    const Span span = static_cast<std::size_t>(row) < _store->idSpans.size() ? _store->idSpans[row] : Span{};
    id = VLXUnicodeString(reinterpret_cast<const char*>(_store->idBytes.data()) + span.start, span.count);
    return VLX_S_OK;
  });
}

// ---- Values read ----

long VLXKDMColumns::HasValue(long column, long row, VLXBoolean& hasValue) const
{
  static const char kOp[] = "VLXKDMColumns::HasValue(long, long, VLXBoolean&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    long status = VLX_S_OK;
    // At checks the column and row without asking for a type (kUnknownType), so any column can be
    // asked about.
    const Column* c = _store->At(kOp, column, row, kUnknownType, false, status);
    if (!c) return status;
    hasValue = c->Has(row) ? 1 : 0;
    return VLX_S_OK;
  });
}

namespace {
// A single-valued scalar of a row that has one.
template <class T, class V>
long GetScalar(const Store& s, const char* op, long column, long row, int type, const std::vector<T> Column::*slots,
               V& value)
{
  long status = VLX_S_OK;
  const Column* c = s.Read(op, column, row, type, false, status);
  if (!c) return status;
  // The stored value is cast to the caller's type, for example a jboolean to a VLXBoolean.
  value = static_cast<V>((c->*slots)[row]);
  return VLX_S_OK;
}

// A list of scalars of a row that has one, each converted by into(list, item).
template <class T, class List, class Into>
long GetList(const Store& s, const char* op, long column, long row, int type, const std::vector<T> Column::*pool,
             List& values, Into into)
{
  long status = VLX_S_OK;
  const Column* c = s.Read(op, column, row, type, true, status);
  if (!c) return status;
  // The list is built separately and assigned to values only at the end; its constructor is given
  // the row's count.
  List list(c->spans[row].count);
  // Items are taken from the pool at the row's span; for example, span {4, 2} reads items 4 and 5.
  for (jint i = 0; i < c->spans[row].count; ++i) into(list, (c->*pool)[c->spans[row].start + i]);
  values = list;
  return VLX_S_OK;
}

// The text of a span of UTF-8 bytes.
VLXUnicodeString TextOf(const Column& c, const Span& span)
{
  // The span indexes the column's byte pool, and span.count is a byte length.
  return VLXUnicodeString(reinterpret_cast<const char*>(c.bytes.data()) + span.start, span.count);
}

VLXBinary BinaryOf(const Column& c, const Span& span) { return VLXBinary(c.bytes.data() + span.start, span.count); }

// A decimal is rebuilt from its stored text.
VLXKDMDecimal DecimalOf(const Column& c, const Span& span) { return VLXKDMDecimal(TextOf(c, span)); }

// A list of texts, binaries or decimals of a row that has one: each piece of bytes made by make(column, span).
template <class List, class Make>
long GetPieces(const Store& s, const char* op, long column, long row, int type, List& values, Make make)
{
  long status = VLX_S_OK;
  const Column* c = s.Read(op, column, row, type, true, status);
  if (!c) return status;
  List list(c->spans[row].count);
  // Each of the row's pieces becomes one item: the row's span indexes pieces, and each piece
  // indexes bytes.
  for (jint i = 0; i < c->spans[row].count; ++i) list.Append(make(*c, c->pieces[c->spans[row].start + i]));
  values = list;
  return VLX_S_OK;
}

// The instance at index of the column's Instance[] into value.
long InstanceAt(const char* op, const Column& c, jint index, VLXKDMInstance& value)
{
  long status = VLX_S_OK;
  // Env is started on every call, so each element read goes through the Java-side start again.
  JNIEnv* env = Env(op, status);
  if (!env) return status;
  LocalRef item(env, H::GetObjectArrayElement(env, static_cast<jobjectArray>(c.instances.GetGlobalRef()), index));
  // Attach ties value to the element; a null element from a cleared slot is passed as it is.
  return FrameAccess::Attach(value, env, item.get());  // an element of an Instance[]: no class check
}
}  // namespace

long VLXKDMColumns::GetInteger(long column, long row, int& value) const
{
  static const char kOp[] = "VLXKDMColumns::GetInteger(long, long, int&)";
  // Reads the ints slot at the row.
  return RunOnBatch(_store, kOp,
                    [&]() -> long { return GetScalar(*_store, kOp, column, row, AT::Integer, &Column::ints, value); });
}

long VLXKDMColumns::GetDouble(long column, long row, double& value) const
{
  static const char kOp[] = "VLXKDMColumns::GetDouble(long, long, double&)";
  return RunOnBatch(
      _store, kOp, [&]() -> long { return GetScalar(*_store, kOp, column, row, AT::Double, &Column::doubles, value); });
}

long VLXKDMColumns::GetBoolean(long column, long row, VLXBoolean& value) const
{
  static const char kOp[] = "VLXKDMColumns::GetBoolean(long, long, VLXBoolean&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    return GetScalar(*_store, kOp, column, row, AT::Boolean, &Column::booleans, value);
  });
}

long VLXKDMColumns::GetTime(long column, long row, VLXTime& value) const
{
  static const char kOp[] = "VLXKDMColumns::GetTime(long, long, VLXTime&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    long long ms = 0;
    // Only a successful read sets value; a failure leaves the caller's time as it was.
    const long status = GetScalar(*_store, kOp, column, row, AT::Date, &Column::millis, ms);
    // Seconds turns the stored milliseconds into the seconds that Settime_t takes.
    if (status >= 0) value.Settime_t(Seconds(ms));
    return status;
  });
}

long VLXKDMColumns::GetMilliseconds(long column, long row, long long& milliseconds) const
{
  static const char kOp[] = "VLXKDMColumns::GetMilliseconds(long, long, long long&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    // Milliseconds are returned as stored.
    return GetScalar(*_store, kOp, column, row, AT::Date, &Column::millis, milliseconds);
  });
}

long VLXKDMColumns::GetLong(long column, long row, long long& value) const
{
  static const char kOp[] = "VLXKDMColumns::GetLong(long, long, long long&)";
  // Long values are read from the millis vector they share with dates.
  return RunOnBatch(_store, kOp,
                    [&]() -> long { return GetScalar(*_store, kOp, column, row, AT::Long, &Column::millis, value); });
}

long VLXKDMColumns::GetText(long column, long row, VLXUnicodeString& value) const
{
  static const char kOp[] = "VLXKDMColumns::GetText(long, long, VLXUnicodeString&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    long status = VLX_S_OK;
    const Column* c = _store->Read(kOp, column, row, AT::String, false, status);
    // value is set only when Read accepts; status carries the outcome either way.
    if (c) value = TextOf(*c, c->spans[row]);
    return status;
  });
}

long VLXKDMColumns::GetDecimal(long column, long row, VLXKDMDecimal& value) const
{
  static const char kOp[] = "VLXKDMColumns::GetDecimal(long, long, VLXKDMDecimal&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    long status = VLX_S_OK;
    const Column* c = _store->Read(kOp, column, row, AT::Decimal, false, status);
    if (!c) return status;
    // SetText rebuilds the decimal from the stored bytes.
    value.SetText(TextOf(*c, c->spans[row]));
    return VLX_S_OK;
  });
}

long VLXKDMColumns::GetDecimals(long column, long row, VLXListValVLXKDMDecimal& values) const
{
  static const char kOp[] = "VLXKDMColumns::GetDecimals(long, long, VLXListValVLXKDMDecimal&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    // DecimalOf makes one decimal per piece.
    return GetPieces(*_store, kOp, column, row, AT::Decimal, values, DecimalOf);
  });
}

long VLXKDMColumns::GetBinary(long column, long row, VLXBinary& value) const
{
  static const char kOp[] = "VLXKDMColumns::GetBinary(long, long, VLXBinary&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    long status = VLX_S_OK;
    const Column* c = _store->Read(kOp, column, row, AT::Binary, false, status);
    if (!c) return status;
    // The binary is made from the row's span of the byte pool.
    value = BinaryOf(*c, c->spans[row]);
    return VLX_S_OK;
  });
}

long VLXKDMColumns::GetInstance(long column, long row, VLXKDMInstance& value) const
{
  static const char kOp[] = "VLXKDMColumns::GetInstance(long, long, VLXKDMInstance&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    long status = VLX_S_OK;
    const Column* c = _store->Read(kOp, column, row, AT::Relationship, false, status);
    // For single-valued instance columns the row is the array index, matching how SetInstance
    // stores it.
    return c ? InstanceAt(kOp, *c, static_cast<jint>(row), value) : status;
  });
}

long VLXKDMColumns::GetIntegers(long column, long row, VLXRawCollint& values) const
{
  static const char kOp[] = "VLXKDMColumns::GetIntegers(long, long, VLXRawCollint&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    // Integer lists come from the ints pool at the row's span, each value appended as it is.
    return GetList(*_store, kOp, column, row, AT::Integer, &Column::ints, values,
                   [](VLXRawCollint& list, jint v) { list.Append(v); });
  });
}

long VLXKDMColumns::GetLongs(long column, long row, VLXRawColllonglong& values) const
{
  static const char kOp[] = "VLXKDMColumns::GetLongs(long, long, VLXRawColllonglong&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    // Long lists are read from the millis pool.
    return GetList(*_store, kOp, column, row, AT::Long, &Column::millis, values,
                   [](VLXRawColllonglong& list, jlong v) { list.Append(v); });
  });
}

long VLXKDMColumns::GetDoubles(long column, long row, VLXRawColldouble& values) const
{
  static const char kOp[] = "VLXKDMColumns::GetDoubles(long, long, VLXRawColldouble&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    return GetList(*_store, kOp, column, row, AT::Double, &Column::doubles, values,
                   [](VLXRawColldouble& list, jdouble v) { list.Append(v); });
  });
}

long VLXKDMColumns::GetBooleans(long column, long row, VLXListValVLXBoolean& values) const
{
  static const char kOp[] = "VLXKDMColumns::GetBooleans(long, long, VLXListValVLXBoolean&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    return GetList(*_store, kOp, column, row, AT::Boolean, &Column::booleans, values,
                   [](VLXListValVLXBoolean& list, jboolean v) { list.Append(v ? 1 : 0); });
  });
}

long VLXKDMColumns::GetTimes(long column, long row, VLXListValVLXTime& values) const
{
  static const char kOp[] = "VLXKDMColumns::GetTimes(long, long, VLXListValVLXTime&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    return GetList(*_store, kOp, column, row, AT::Date, &Column::millis, values, [](VLXListValVLXTime& list, jlong ms) {
      VLXTime time;
      // Each milliseconds value becomes a VLXTime through Seconds, as in GetTime.
      time.Settime_t(Seconds(ms));
      list.Append(time);
    });
  });
}

long VLXKDMColumns::GetMillisecondsList(long column, long row, std::vector<long long>& values) const
{
  static const char kOp[] = "VLXKDMColumns::GetMillisecondsList(long, long, std::vector<long long>&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    long status = VLX_S_OK;
    const Column* c = _store->Read(kOp, column, row, AT::Date, true, status);
    if (!c) return status;
    // The row's part of millis is copied straight into the vector, with no conversion.
    const jlong* from = c->millis.data() + c->spans[row].start;
    values.assign(from, from + c->spans[row].count);
    return VLX_S_OK;
  });
}

long VLXKDMColumns::GetTexts(long column, long row, VLXListValVLXUnicodeString& values) const
{
  static const char kOp[] = "VLXKDMColumns::GetTexts(long, long, VLXListValVLXUnicodeString&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    // TextOf makes one string per piece.
    return GetPieces(*_store, kOp, column, row, AT::String, values, TextOf);
  });
}

long VLXKDMColumns::GetBinaries(long column, long row, VLXListValVLXBinary& values) const
{
  static const char kOp[] = "VLXKDMColumns::GetBinaries(long, long, VLXListValVLXBinary&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    // BinaryOf makes one binary per piece.
    return GetPieces(*_store, kOp, column, row, AT::Binary, values, BinaryOf);
  });
}

long VLXKDMColumns::GetInstances(long column, long row, VLXListValVLXKDMInstance& values) const
{
  static const char kOp[] = "VLXKDMColumns::GetInstances(long, long, VLXListValVLXKDMInstance&)";
  return RunOnBatch(_store, kOp, [&]() -> long {
    long status = VLX_S_OK;
    const Column* c = _store->Read(kOp, column, row, AT::Relationship, true, status);
    if (!c) return status;
    // The list is sized to the row's count and filled from consecutive slots of the Instance[].
    VLXListValVLXKDMInstance list(c->spans[row].count);
    for (jint i = 0; i < c->spans[row].count; ++i) {
      VLXKDMInstance item;
      // Elements are read one by one from the row's span start; the first failure ends the call,
      // and values stays as it was.
      status = InstanceAt(kOp, *c, c->spans[row].start + i, item);
      if (status < 0) return status;
      list.Append(item);
    }
    // values is replaced only after every element has been read.
    values = list;
    return VLX_S_OK;
  });
}
