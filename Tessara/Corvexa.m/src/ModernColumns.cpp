// corvexa::Columns over VLXKDMColumns: the batch's operations with std types, and the failures
// thrown.
#include <algorithm>
#include <climits>

#include "ColumnStore.h"
#include "ModernSupport.h"
#include "VLXKDMColumns.h"

namespace corvexa {

namespace {

// A position as the batch's long; one past LONG_MAX cannot be a row or column, and is refused there.
long At(std::size_t position)
{
  // Every value above LONG_MAX becomes -1, so an oversized size_t can never wrap round into an
  // index that looks valid; LONG_MAX itself passes through unchanged.
  return position > static_cast<std::size_t>(LONG_MAX) ? -1 : static_cast<long>(position);
}

std::string Cell(const char* operation, std::size_t column, std::size_t row)
{
  // Builds the context of a failure, e.g. Cell("corvexa::Columns::set", 2, 5) gives
  // "corvexa::Columns::set(column 2, row 5)".
  return std::string(operation) + "(column " + std::to_string(column) + ", row " + std::to_string(row) + ")";
}

void CheckCell(long code, const char* operation, std::size_t column, std::size_t row)
{
  // Only a negative code is a failure; zero and positive codes return quietly, and Throw gets the
  // code together with the cell's context.
  if (code < 0) Throw(code, Cell(operation, column, row));
}

template <class List, class T, class Convert>
List ListOf(const std::vector<T>& values, Convert convert)
{
  // The list is constructed from the element count as an int, and each converted element is then
  // appended in the vector's order; List must offer that constructor and Append.
  List out(static_cast<int>(values.size()));
  for (const auto& v : values) out.Append(convert(v));
  return out;
}

// Each date's milliseconds.
std::vector<long long> MillisecondCounts(const std::vector<time_point>& dates)
{
  // Sized up front so std::transform can write through begin(); an empty list of dates gives an
  // empty vector.
  std::vector<long long> out(dates.size());
  std::transform(dates.begin(), dates.end(), out.begin(), MillisecondsOf);
  return out;
}

VLXListValVLXKDMInstance Proxies(const std::vector<Instance>& instances, const char* operation)
{
  // Every handle is checked before it is appended, and the first empty one throws, so a vector
  // with a single empty handle fails the whole call before the batch sees any of it.
  VLXListValVLXKDMInstance out(static_cast<int>(instances.size()));
  for (const Instance& in : instances) {
    if (!in) Refuse(operation, {}, "an empty Instance handle cannot be a value in a batch");
    out.Append(in.proxy());
  }
  return out;
}

}  // namespace

// The batch is reset to the requested row count at once, so a row count the batch refuses makes
// the constructor throw.
Columns::Columns(std::size_t rows) : _batch(std::make_unique<VLXKDMColumns>()) { reset(rows); }
// Defaulted in this file, where the definition of VLXKDMColumns is included, since the member's
// unique_ptr must destroy it.
Columns::Columns(Columns&&) noexcept = default;
Columns& Columns::operator=(Columns&&) noexcept = default;
Columns::~Columns() = default;

namespace {

// The batch's description of a column.
struct Described {
  VLXUnicodeString attribute;
  // type() reports any negative value, this initial -1 among them, as std::nullopt.
  int type = -1;
  VLXBoolean multi = 0;
};

Described Describe(const VLXKDMColumns& batch, std::size_t column, const char* operation)
{
  Described out;
  // Any refusal by GetColumn, such as a column out of range or one above LONG_MAX turned to -1 by
  // At, throws under the caller's operation name, so the accessors below never use a Described
  // that was not filled.
  Check(batch.GetColumn(At(column), out.attribute, out.type, out.multi), operation);
  return out;
}

}  // namespace

std::string Columns::attribute(std::size_t column) const
{
  // The attribute's view is copied into a std::string that the caller owns.
  return std::string(Describe(*_batch, column, "corvexa::Columns::attribute").attribute.view());
}

std::optional<Type> Columns::type(std::size_t column) const
{
  const int type = Describe(*_batch, column, "corvexa::Columns::type").type;
  // Any non-negative int is cast straight to Type, so the enumerators of Type must carry the
  // batch's own numbering of attribute types.
  return type < 0 ? std::nullopt : std::optional<Type>(static_cast<Type>(type));
}

bool Columns::multi_valued(std::size_t column) const
{
  return Describe(*_batch, column, "corvexa::Columns::multi_valued").multi != 0;
}

// An oversized row count reaches Reset as -1, and the refusal is left to the batch.
void Columns::reset(std::size_t rows) { Check(_batch->Reset(At(rows)), "corvexa::Columns::reset"); }

std::size_t Columns::rows() const
{
  long rows = 0;
  Check(_batch->GetRowCount(rows), "corvexa::Columns::rows");
  return static_cast<std::size_t>(rows);
}

std::size_t Columns::columns() const
{
  long columns = 0;
  // Read through the batch's long out-parameter and widened to size_t only after Check has let the
  // call through.
  Check(_batch->GetColumnCount(columns), "corvexa::Columns::columns");
  return static_cast<std::size_t>(columns);
}

std::size_t Columns::add_column(std::string_view attribute, Type type, bool multi_valued)
{
  long column = 0;
  // Type is cast straight to the batch's attribute type. The attribute's name goes to Check as
  // well, so a failure names it. The index returned is the one that set, fetch and whole take.
  Check(_batch->AddColumn(Text(attribute), static_cast<VLXKDMAttributeType::Type>(type), multi_valued ? 1 : 0, column),
        "corvexa::Columns::add_column", attribute);
  return static_cast<std::size_t>(column);
}

std::size_t Columns::add_column(std::string_view attribute)
{
  long column = 0;
  // Here the batch alone describes the column, and type() and multi_valued() read that description
  // back.
  Check(_batch->AddColumn(Text(attribute), column), "corvexa::Columns::add_column", attribute);
  return static_cast<std::size_t>(column);
}

// ---- Values to write --------------------------------------------------------------------------

#define CORVEXA_SET(Native, call)                                      \
  void Columns::set(std::size_t column, std::size_t row, Native value) \
  {                                                                    \
    const long c = At(column), r = At(row);                            \
    CheckCell(_batch->call, "corvexa::Columns::set", column, row);     \
  }
// Each expansion defines one set overload: column and row go through At, the named batch call gets
// c, r and the value, and a negative code throws with the cell's context. For example, set(1, 3,
// 2.5) becomes SetDouble(1, 3, 2.5), and a vector of bools is first copied into a list of
// VLXBoolean.
CORVEXA_SET(double, SetDouble(c, r, value))
CORVEXA_SET(bool, SetBoolean(c, r, value ? 1 : 0))
CORVEXA_SET(std::string_view, SetText(c, r, value.data(), Length(value.size())))
CORVEXA_SET(time_point, SetMilliseconds(c, r, MillisecondsOf(value)))
CORVEXA_SET(const bytes&, SetBinary(c, r, reinterpret_cast<const unsigned char*>(value.data()), Length(value.size())))
CORVEXA_SET(const std::vector<int>&, SetIntegers(c, r, value.data(), Length(value.size())))
CORVEXA_SET(const std::vector<std::int64_t>&,
            SetLongs(c, r, ListOf<VLXRawColllonglong>(value, [](std::int64_t v) { return static_cast<long long>(v); })))
CORVEXA_SET(const std::vector<double>&, SetDoubles(c, r, value.data(), Length(value.size())))
CORVEXA_SET(const std::vector<bool>&,
            SetBooleans(c, r, ListOf<VLXListValVLXBoolean>(value, [](bool v) { return VLXBoolean(v ? 1 : 0); })))
CORVEXA_SET(const std::vector<std::string>&,
            SetTexts(c, r, ListOf<VLXListValVLXUnicodeString>(value, [](const std::string& v) { return Text(v); })))
CORVEXA_SET(const std::vector<time_point>&,
            SetMillisecondsList(c, r, MillisecondCounts(value).data(), Length(value.size())))
CORVEXA_SET(const std::vector<bytes>&,
            SetBinaries(c, r, ListOf<VLXListValVLXBinary>(value, [](const bytes& v) { return Binary(v); })))
CORVEXA_SET(const std::vector<Instance>&, SetInstances(c, r, Proxies(value, "corvexa::Columns::set")))
CORVEXA_SET(const decimal&, SetDecimal(c, r, Native(value)))
CORVEXA_SET(const std::vector<decimal>&,
            SetDecimals(c, r, ListOf<VLXListValVLXKDMDecimal>(value, [](const decimal& v) { return Native(v); })))
#undef CORVEXA_SET

void Columns::set(std::size_t column, std::size_t row, int value) { set_whole(column, row, value); }

void Columns::set_whole(std::size_t column, std::size_t row, std::int64_t value)
{
  const VLXKDMColumns::Store* s = _batch->_store;  // the column's type, read in place (no copy of its name)
  const long c = At(column), r = At(row);
  // The column's type is read in place. A batch without a store, a column of -1 or a column past
  // the store's used count all give -1, so an int-sized value then goes to SetInteger and the
  // batch reports the index. For example, 3000000000 for a Double column goes to SetLong and the
  // batch refuses the type, while for an Integer column to_int refuses it as not fitting.
  const int type = s && c >= 0 && static_cast<std::size_t>(c) < s->used ? s->columns[c]->type : -1;
  // A Long column takes any value; one an int holds goes as an Integer (the batch refuses it for a
  // column of another type); a wider one refused by an Integer column (or none) as not fitting, by
  // any other column as of the wrong type.
  if (type == VLXKDMAttributeType::Long || (value != static_cast<int>(value) && type >= 0 && type != VLXKDMAttributeType::Integer))
    CheckCell(_batch->SetLong(c, r, value), "corvexa::Columns::set", column, row);
  else
    CheckCell(_batch->SetInteger(c, r, detail::to_int(value, "corvexa::Columns::set")), "corvexa::Columns::set", column,
              row);
}

void Columns::set(std::size_t column, std::size_t row, const Instance& value)
{
  // The handle is tested here because SetInstance gets its raw _proxy; an empty handle throws
  // before the batch is touched.
  if (!value) Refuse("corvexa::Columns::set", {}, "an empty Instance handle cannot be a value in a batch");
  CheckCell(_batch->SetInstance(At(column), At(row), value._proxy), "corvexa::Columns::set", column, row);
}

// ---- Transfers --------------------------------------------------------------------------------

void Columns::link_row(std::size_t column, std::size_t row, std::size_t target_row)
{
  // target_row goes through At like column and row, so an oversized target reaches the batch as
  // -1.
  CheckCell(_batch->SetInstanceRow(At(column), At(row), At(target_row)), "corvexa::Columns::link_row", column, row);
}

void Columns::link_id(std::size_t column, std::size_t row, std::string_view id)
{
  // The id goes to the batch as a pointer and a length, so it need not end in a null character.
  CheckCell(_batch->SetInstanceID(At(column), At(row), id.data(), Length(id.size())), "corvexa::Columns::link_id",
            column, row);
}

void Columns::set_id(std::size_t row, std::string_view id)
{
  // The context of a failure names the id rather than a cell, since an identifier belongs to a row
  // and not to a column.
  Check(_batch->SetID(At(row), id.data(), Length(id.size())), "corvexa::Columns::set_id", id);
}

void Columns::add_id_column() { Check(_batch->AddIDColumn(), "corvexa::Columns::add_id_column"); }

std::optional<std::string> Columns::id(std::size_t row) const
{
  VLXUnicodeString text;
  Check(_batch->GetID(At(row), text), "corvexa::Columns::id");
  // An empty identifier counts as none, so id() never returns an empty string.
  if (text.GetLengthInByte() == 0) return std::nullopt;
  return std::string(text.view());
}

std::vector<std::string> Columns::ids() const
{
  // There is one entry per row, each starting empty; rows beyond the stored spans keep an empty
  // string.
  std::vector<std::string> out(rows());
  VLXUnicodeString text;
  if (!out.empty()) Check(_batch->GetID(0, text), "corvexa::Columns::ids");  // the batch carries identifiers
  // Once that check has passed, the store is read in place: each row's span selects its bytes from
  // the shared idBytes buffer, with no call to GetID per row.
  const VLXKDMColumns::Store& s = *_batch->_store;
  for (std::size_t r = 0; r < out.size() && r < s.idSpans.size(); ++r)
    out[r].assign(reinterpret_cast<const char*>(s.idBytes.data()) + s.idSpans[r].start, s.idSpans[r].count);
  return out;
}

std::vector<Instance> Columns::create_in(Model& model)
{
  std::vector<VLXKDMInstance> made;
  // The batch fills one proxy for each instance it makes. They are moved into handles in the
  // batch's order, so out[i] belongs to row i as the batch numbers them.
  Check(_batch->CreateInstances(model._proxy, made), "corvexa::Columns::create_in");
  std::vector<Instance> out;
  out.reserve(made.size());
  for (VLXKDMInstance& proxy : made) out.emplace_back(std::move(proxy));  // no second global reference
  return out;
}

void Columns::write_to(const std::vector<Instance>& instances)
{
  // Proxies checks and converts every handle before SetValues runs, so an empty handle leaves the
  // batch untouched.
  Check(_batch->SetValues(Proxies(instances, "corvexa::Columns::write_to")), "corvexa::Columns::write_to");
}

void Columns::read(const Model& model)
{
  VLXKDMModel proxy(model._proxy);  // VLXKDMColumns takes a model it could change
  Check(_batch->GetValues(proxy), "corvexa::Columns::read");
}

void Columns::read(const std::vector<Instance>& instances)
{
  // As with write_to, an empty handle throws before GetValues reads anything into the batch.
  Check(_batch->GetValues(Proxies(instances, "corvexa::Columns::read")), "corvexa::Columns::read");
}

// ---- Values read ------------------------------------------------------------------------------

bool Columns::has_value(std::size_t column, std::size_t row) const
{
  VLXBoolean has = 0;
  // HasValue reports into a VLXBoolean, and any nonzero value counts as true.
  CheckCell(_batch->HasValue(At(column), At(row), has), "corvexa::Columns::has_value", column, row);
  return has != 0;
}

void Columns::no_value(std::size_t column, std::size_t row) const
{
  // Raised with ErrorKind::not_found and the context of a get, so a missing value reads like a
  // failed get on that cell.
  Refuse(Cell("corvexa::Columns::get", column, row).c_str(), {},
         "row " + std::to_string(row) + " has no value in column " + std::to_string(column), ErrorKind::not_found);
}

namespace {

// Throws the failure of a read of a cell: ErrorKind::type_mismatch when the column holds another
// type than wanted (the batch's own description of the column says so; reading it records no
// error), else the kind of the last error.
void CheckRead(long code, const VLXKDMColumns& batch, std::size_t column, std::size_t row, Type wanted, bool list)
{
  // A successful read returns at once; the column's description is consulted only when a read
  // fails.
  if (code >= 0) return;
  long count = 0;
  VLXUnicodeString name;
  int type = 0;
  VLXBoolean multi = 0;
  // A type mismatch is claimed only when the count and the description can both be read and the
  // column is in range. Then either the type differs or the single-or-list form does; for example,
  // reading a list of ints from a single-valued Integer column gives multi 0 against list true.
  // Otherwise the kind is left to Throw.
  const bool other = batch.GetColumnCount(count) >= 0 && At(column) >= 0 && At(column) < count &&
                     batch.GetColumn(At(column), name, type, multi) >= 0 &&
                     (type != static_cast<int>(wanted) || (multi != 0) != list);
  Throw(code, Cell("corvexa::Columns::get", column, row),
        other ? std::optional(ErrorKind::type_mismatch) : std::nullopt);
}

}  // namespace

// Each expansion reads into a Through<T>::type, checks the code with that type's list form from
// ValueOf, and calls Assign only after the check, so a failed read leaves the caller's value
// untouched.
#define CORVEXA_FETCH(T, Getter, wanted)                                               \
  void Columns::fetch(std::size_t column, std::size_t row, T& value) const             \
  {                                                                                    \
    typename Through<T>::type read{};                                                  \
    CheckRead(_batch->Getter(At(column), At(row), read), *_batch, column, row, wanted, \
              ValueOf<typename Through<T>::type>::kList);                              \
    Assign(read, value);                                                               \
  }
CORVEXA_FETCH(int, GetInteger, Type::integer)
CORVEXA_FETCH(std::int64_t, GetLong, Type::long_integer)
CORVEXA_FETCH(std::vector<std::int64_t>, GetLongs, Type::long_integer)
CORVEXA_FETCH(double, GetDouble, Type::floating)
CORVEXA_FETCH(bool, GetBoolean, Type::boolean)
CORVEXA_FETCH(std::string, GetText, Type::text)
CORVEXA_FETCH(bytes, GetBinary, Type::bytes)
CORVEXA_FETCH(std::vector<int>, GetIntegers, Type::integer)
CORVEXA_FETCH(std::vector<double>, GetDoubles, Type::floating)
CORVEXA_FETCH(std::vector<bool>, GetBooleans, Type::boolean)
CORVEXA_FETCH(std::vector<std::string>, GetTexts, Type::text)
CORVEXA_FETCH(std::vector<bytes>, GetBinaries, Type::bytes)
CORVEXA_FETCH(std::vector<Instance>, GetInstances, Type::reference)
CORVEXA_FETCH(decimal, GetDecimal, Type::decimal)
CORVEXA_FETCH(std::vector<decimal>, GetDecimals, Type::decimal)

// ---- Whole columns ---------------------------------------------------------------------------

namespace {

// A whole read: every row's value of a column straight from the batch's buffers (T{} where a row
// has none), the checks a row's read makes (the column, its type and form) made once. each(c, r,
// out) writes row r's value, which the row has.
template <class T, class Each>
bool ReadWhole(const VLXKDMColumns& batch, const VLXKDMColumns::Store* store, std::size_t column, Type wanted,
               bool list, std::vector<T>& out, Each each)
{
  long rows = 0;
  Check(batch.GetRowCount(rows), "corvexa::Columns::column");  // a batch made without memory fails here
  // out is filled with T{} for every row before the column is checked, so it holds those defaults
  // even when the lookup then throws.
  out.assign(static_cast<std::size_t>(rows), T{});
  // A batch with no rows returns here before the column is looked up, giving an empty vector.
  if (rows == 0) return true;
  long status = VLX_S_OK;
  // The store checks the column's index, type and list form once for all rows and sets status on a
  // refusal.
  const Column* c = store->At("corvexa::Columns::column", At(column), 0, static_cast<int>(wanted), list, status);
  if (!c) CheckRead(status, batch, column, 0, wanted, list);
  // Rows beyond the column's has flags keep T{}; for example, 10 rows with 6 flags reads only rows
  // 0 to 5.
  const jint reached = static_cast<jint>(std::min<std::size_t>(c->has.size(), static_cast<std::size_t>(rows)));
  for (jint r = 0; r < reached; ++r)
    if (c->has[r]) each(*c, r, out);
  return true;
}

template <class T>
const T* Items(const std::vector<T>& pool, const Span& span)
{
  // Points at span.start in the shared pool; the caller takes span.count items from there.
  return pool.data() + span.start;
}

}  // namespace

bool Columns::whole(std::size_t column, std::vector<int>& out) const
{
  return ReadWhole(*_batch, _batch->_store, column, Type::integer, false, out,
                   [](const Column& c, jint r, std::vector<int>& o) { o[r] = c.ints[r]; });
}

bool Columns::whole(std::size_t column, std::vector<double>& out) const
{
  return ReadWhole(*_batch, _batch->_store, column, Type::floating, false, out,
                   [](const Column& c, jint r, std::vector<double>& o) { o[r] = c.doubles[r]; });
}

bool Columns::whole(std::size_t column, std::vector<bool>& out) const
{
  // Any nonzero stored boolean reads as true.
  return ReadWhole(*_batch, _batch->_store, column, Type::boolean, false, out,
                   [](const Column& c, jint r, std::vector<bool>& o) { o[r] = c.booleans[r] != 0; });
}

bool Columns::whole(std::size_t column, std::vector<std::string>& out) const
{
  return ReadWhole(*_batch, _batch->_store, column, Type::text, false, out,
                   [](const Column& c, jint r, std::vector<std::string>& o) {
                     // Text bytes come from the column's shared byte pool, each row taking its
                     // span's count of bytes.
                     o[r].assign(reinterpret_cast<const char*>(Items(c.bytes, c.spans[r])), c.spans[r].count);
                   });
}

bool Columns::whole(std::size_t column, std::vector<bytes>& out) const
{
  return ReadWhole(*_batch, _batch->_store, column, Type::bytes, false, out,
                   [](const Column& c, jint r, std::vector<bytes>& o) {
                     const auto* from = reinterpret_cast<const std::byte*>(Items(c.bytes, c.spans[r]));
                     // The bytes are copied, so the result does not depend on the batch's buffers.
                     o[r].assign(from, from + c.spans[r].count);
                   });
}

bool Columns::whole(std::size_t column, std::vector<time_point>& out) const
{
  // A date is stored as milliseconds and converted with TimeOf, as single fetches of dates do.
  return ReadWhole(*_batch, _batch->_store, column, Type::date, false, out,
                   [](const Column& c, jint r, std::vector<time_point>& o) { o[r] = TimeOf(c.millis[r]); });
}

bool Columns::whole(std::size_t column, std::vector<std::vector<int>>& out) const
{
  return ReadWhole(*_batch, _batch->_store, column, Type::integer, true, out,
                   [](const Column& c, jint r, std::vector<std::vector<int>>& o) {
                     // Each row's list is copied from its span of the shared ints pool; a span
                     // with count 0 gives an empty list.
                     o[r].assign(Items(c.ints, c.spans[r]), Items(c.ints, c.spans[r]) + c.spans[r].count);
                   });
}

bool Columns::whole(std::size_t column, std::vector<std::vector<double>>& out) const
{
  return ReadWhole(*_batch, _batch->_store, column, Type::floating, true, out,
                   [](const Column& c, jint r, std::vector<std::vector<double>>& o) {
                     o[r].assign(Items(c.doubles, c.spans[r]), Items(c.doubles, c.spans[r]) + c.spans[r].count);
                   });
}

bool Columns::whole(std::size_t column, std::vector<std::int64_t>& out) const
{
  // Single long values are read from the column's millis buffer, and lists of them in the next
  // overload too.
  return ReadWhole(*_batch, _batch->_store, column, Type::long_integer, false, out,
                   [](const Column& c, jint r, std::vector<std::int64_t>& o) { o[r] = c.millis[r]; });
}

bool Columns::whole(std::size_t column, std::vector<std::vector<std::int64_t>>& out) const
{
  return ReadWhole(*_batch, _batch->_store, column, Type::long_integer, true, out,
                   [](const Column& c, jint r, std::vector<std::vector<std::int64_t>>& o) {
                     o[r].assign(Items(c.millis, c.spans[r]), Items(c.millis, c.spans[r]) + c.spans[r].count);
                   });
}

// Each instance is attached straight to its handle's proxy: one Java reference per row, no copies;
// the elements of the column's Instance[] need no class check of their own.
bool Columns::whole(std::size_t column, std::vector<Instance>& out) const
{
  static const char kOp[] = "corvexa::Columns::column";
  JNIEnv* env = nullptr;
  // The JNI environment is obtained once, before the rows are read, and captured by the function
  // called for each row.
  Check(FrameAccess::Start(nullptr, env, kOp), kOp);
  return ReadWhole(*_batch, _batch->_store, column, Type::reference, false, out,
                   [env](const Column& c, jint r, std::vector<Instance>& o) {
                     // The column's instances are held as one Java object array through a global
                     // reference, and element r is fetched for row r.
                     const jobjectArray all = static_cast<jobjectArray>(c.instances.GetGlobalRef());
                     LocalRef item(env, VLXJBXJNIHelper::GetObjectArrayElement(env, all, r));
                     Check(FrameAccess::Attach(o[r]._proxy, env, item.get()), kOp);
                   });
}

// An instance is attached straight to the handle's proxy (one Java reference, no copies).
void Columns::fetch(std::size_t column, std::size_t row, Instance& value) const
{
  // The instance is read straight into the caller's handle proxy, and a failure throws through
  // CheckRead with the reference type.
  CheckRead(_batch->GetInstance(At(column), At(row), value._proxy), *_batch, column, row, Type::reference, false);
}

// A date is read as its milliseconds.
void Columns::fetch(std::size_t column, std::size_t row, time_point& value) const
{
  long long ms = 0;
  CheckRead(_batch->GetMilliseconds(At(column), At(row), ms), *_batch, column, row, Type::date, false);
  // Converted only after CheckRead has returned, so a failed read leaves value as it was.
  value = TimeOf(ms);
}

// A list of dates is read as its milliseconds.
void Columns::fetch(std::size_t column, std::size_t row, std::vector<time_point>& value) const
{
  std::vector<long long> ms;
  CheckRead(_batch->GetMillisecondsList(At(column), At(row), ms), *_batch, column, row, Type::date, true);
  // Resized to the list's length; an empty list gives an empty vector.
  value.resize(ms.size());
  std::transform(ms.begin(), ms.end(), value.begin(), TimeOf);
}
#undef CORVEXA_FETCH

}  // namespace corvexa
