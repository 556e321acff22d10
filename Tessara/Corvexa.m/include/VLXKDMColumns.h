/// \file
/// Batches of columns: many instances' values in one call.
#pragma once

#include <vector>

#include "CorvexaExport.h"
#include "VLXBinary.h"
#include "VLXKDMDecimal.h"
#include "VLXKDMSchemaTypes.h"
#include "VLXListValVLXBinary.h"
#include "VLXListValVLXBoolean.h"
#include "VLXListValVLXKDMDecimal.h"
#include "VLXListValVLXTime.h"
#include "VLXListValVLXUnicodeString.h"
#include "VLXRawColldouble.h"
#include "VLXRawCollint.h"
#include "VLXRawColllonglong.h"
#include "VLXResult.h"
#include "VLXTime.h"
#include "VLXUnicodeString.h"

class VLXKDMInstance;
class VLXKDMModel;
namespace corvexa {
class Columns;
}
class VLXListValVLXKDMInstance;

/// VLXKDMColumns: the values of many instances at once, one column per attribute, held in native
/// buffers and moved to or from Java in one call per batch.
///
/// A batch has a number of rows (Reset) and columns (AddColumn); row r of every column belongs to
/// the same instance. To write, add each column with its attribute's type, set the rows that get a
/// value, then CreateInstances (row r becomes the r-th new instance) or SetValues (row r goes to
/// the r-th instance of a list). A row left unset is not written. To read, add each column by
/// name and call GetValues; the columns then carry their attribute's type and every row's value,
/// or no value.
///
/// Setting a value only copies it into the batch: texts (UTF-8) and binaries are appended to one
/// buffer per column, instances are referenced. Setting a row again replaces its value. Nothing
/// crosses to Java before the transfer, whose arguments are a few primitive arrays per column (a
/// text column is one UTF-8 buffer with offsets); a transfer is all or nothing: when Java refuses a
/// value (a text that is not well-formed UTF-8 among them), nothing of the batch is applied and the
/// last error names the row (from 0), the attribute and the bad value.
///
/// A batch that creates instances can give them identifiers (SetID) and let an instance column
/// point at another row of the same batch (SetInstanceRow) or at a live instance by its identifier
/// (SetInstanceID), so that a fill with identifiers and references is one transfer. A read can
/// bring the instances' identifiers along (AddIDColumn, GetID). The buffers keep their memory from batch to batch,
/// and grow with the rows given values: a batch of many rows costs nothing for rows left unset. A
/// buffer that cannot be allocated fails its operation with VLX_E_OUTOFMEMORY and a last error
/// naming the rows and the column; no C++ exception leaves any operation.
///
/// Rows and columns count from 0. Every operation returns a result code; a failing one leaves its
/// out-parameters and the batch as they were, with the thread's last error saying why (a column or
/// row out of range, a value of another type than the column's, a row without a value). A batch is
/// used by one thread at a time.
class CORVEXA_API VLXKDMColumns {
 public:
  /// A batch of no rows and no columns.
  VLXKDMColumns();
  /// Releases the instances the batch refers to and frees its buffers.
  ~VLXKDMColumns();
  /// A batch is not copied.
  ///@{
  VLXKDMColumns(const VLXKDMColumns&) = delete;
  VLXKDMColumns& operator=(const VLXKDMColumns&) = delete;
  ///@}

  // ---- Shape
  /// Starts a new batch of rows rows without columns; the buffers keep their memory. rows goes from
  /// 0 to 2,147,483,638 (INT_MAX - 9: each row crosses to Java as an element of arrays of up to one
  /// more element, and a Java array holds at most INT_MAX - 8); any other count fails with
  /// VLX_E_INVALIDARG and leaves the batch as it was.
  long Reset(long rows);
  /// The number of rows.
  long GetRowCount(long& rows) const;
  /// The number of columns.
  long GetColumnCount(long& columns) const;
  /// A column to write to attribute: its values must be of type (lists of them when multiValued);
  /// writes its index into column. A type that is not an attribute type fails with VLX_E_INVALIDARG.
  long AddColumn(const VLXUnicodeString& attribute, VLXKDMAttributeType::Type type, VLXBoolean multiValued,
                 long& column);
  /// A column to read from attribute: its type comes with the values. Writes its index into column.
  long AddColumn(const VLXUnicodeString& attribute, long& column);
  /// The column's attribute, type and multiplicity; a column added to be read has no type (-1)
  /// before it is read.
  long GetColumn(long column, VLXUnicodeString& attribute, int& type, VLXBoolean& multiValued) const;

  // ---- Values to write
  // Each setter copies row's value of column into the batch; the column must have the setter's type
  // and multiplicity, else the setter fails with VLX_E_INVALIDARG and changes nothing.
  /// An Integer value.
  long SetInteger(long column, long row, int value);
  /// A Double value.
  long SetDouble(long column, long row, double value);
  /// A Boolean value (any non-zero byte is true).
  long SetBoolean(long column, long row, VLXBoolean value);
  /// A Date as whole seconds since 1970-01-01 00:00 UTC (before it too).
  long SetTime(long column, long row, const VLXTime& value);
  /// A Date as milliseconds since 1970-01-01 00:00 UTC (before it too).
  long SetMilliseconds(long column, long row, long long milliseconds);
  /// A Long value (64 bits).
  long SetLong(long column, long row, long long value);
  /// A String value of UTF-8 bytes (NUL included), copied as they are: the transfer refuses the
  /// batch when they are not well-formed UTF-8, naming the row and the byte.
  ///@{
  long SetText(long column, long row, const VLXUnicodeString& value);
  long SetText(long column, long row, const char* utf8, int length);
  ///@}
  /// A Binary value: the bytes are copied into the batch.
  ///@{
  long SetBinary(long column, long row, const VLXBinary& value);
  long SetBinary(long column, long row, const unsigned char* bytes, int length);
  ///@}
  /// A Decimal value, its text copied (it crosses as a java.math.BigDecimal of the same digits and
  /// scale); a text that is not a decimal fails here, naming it.
  long SetDecimal(long column, long row, const VLXKDMDecimal& value);
  /// The instance value; an unbuilt proxy clears the row's value when written.
  long SetInstance(long column, long row, const VLXKDMInstance& value);
  /// The instance of row targetRow of the same batch: the targetRow-th instance CreateInstances
  /// creates, or the targetRow-th instance of the list SetValues writes. For single-valued instance
  /// columns. A negative targetRow fails here; one past the batch's rows makes the transfer refuse
  /// the batch, naming the row.
  long SetInstanceRow(long column, long row, long targetRow);
  /// The live instance whose identifier is id (UTF-8), of a class the attribute may point to; the
  /// transfer refuses the batch, naming the row, when there is none, or more than one (in several
  /// models), or id is not well-formed UTF-8. An empty id clears the row's value when written. For
  /// single-valued instance columns.
  ///@{
  long SetInstanceID(long column, long row, const VLXUnicodeString& id);
  long SetInstanceID(long column, long row, const char* utf8, int length);
  ///@}
  /// The values of a multi-valued column's row (an empty list writes an empty list).
  ///@{
  long SetIntegers(long column, long row, const VLXRawCollint& values);
  long SetDoubles(long column, long row, const VLXRawColldouble& values);
  /// The list as count elements at values (null only when count is 0).
  long SetIntegers(long column, long row, const int* values, int count);
  long SetDoubles(long column, long row, const double* values, int count);
  long SetLongs(long column, long row, const VLXRawColllonglong& values);
  long SetLongs(long column, long row, const long long* values, int count);
  long SetBooleans(long column, long row, const VLXListValVLXBoolean& values);
  /// Dates as whole seconds.
  long SetTimes(long column, long row, const VLXListValVLXTime& values);
  /// Dates as count milliseconds since 1970-01-01 00:00 UTC (before it too) at values (null only
  /// when count is 0).
  long SetMillisecondsList(long column, long row, const long long* values, int count);
  long SetTexts(long column, long row, const VLXListValVLXUnicodeString& values);
  long SetBinaries(long column, long row, const VLXListValVLXBinary& values);
  long SetInstances(long column, long row, const VLXListValVLXKDMInstance& values);
  long SetDecimals(long column, long row, const VLXListValVLXKDMDecimal& values);
  ///@}

  // ---- Identifiers
  /// The batch carries identifiers: GetValues then reads the instances' identifiers too. Reset drops
  /// them.
  long AddIDColumn();
  /// Row's identifier (UTF-8 bytes) for CreateInstances; an empty one gives the row none. It makes
  /// the batch carry identifiers. The transfer refuses the batch, naming the row and the
  /// identifier, when the identifier is given to two rows, is held by a live instance of the
  /// model, or is not well-formed UTF-8: then nothing is created. SetValues refuses a batch given
  /// identifiers (an instance's identifier changes through VLXKDMInstance::SetID).
  ///@{
  long SetID(long row, const VLXUnicodeString& id);
  long SetID(long row, const char* utf8, int length);
  ///@}
  /// Row's identifier as read by GetValues (empty for an instance without one); fails for a batch
  /// that carries no identifiers. GetValues refuses instances with a binary identifier.
  long GetID(long row, VLXUnicodeString& id) const;

  // ---- Transfers
  /// Creates one instance of model per row, in row order (marked created), with the batch's values
  /// and identifiers, and gives them in instances (the list is replaced).
  long CreateInstances(VLXKDMModel& model, VLXListValVLXKDMInstance& instances);
  /// As above, the new instances into a vector (no heap copy of a proxy per instance).
  long CreateInstances(VLXKDMModel& model, std::vector<VLXKDMInstance>& instances);
  /// As above without handing out the new instances (for large batches: no proxy per instance).
  long CreateInstances(VLXKDMModel& model);
  /// Writes the batch's values to the instances, row r to the r-th; there must be one per row.
  long SetValues(const VLXListValVLXKDMInstance& instances);
  /// Reads the columns' attributes of the model's live instances (in set order), or of the
  /// instances of the list, into the batch: the rows become as many as the instances. Each column
  /// crosses as one Java array copy of its items (texts as UTF-8 bytes with offsets), and the
  /// identifiers likewise when the batch carries them. A text that UTF-8 cannot carry (a Java text
  /// with an unpaired surrogate) fails the read, naming the row and the attribute.
  ///@{
  long GetValues(VLXKDMModel& model);
  long GetValues(const VLXListValVLXKDMInstance& instances);
  ///@}

  // ---- Values read
  // Each getter writes row's value of column, which must have the getter's type and multiplicity;
  // a row without a value fails (see HasValue).
  /// Whether row has a value in column.
  long HasValue(long column, long row, VLXBoolean& hasValue) const;
  /// An Integer value.
  long GetInteger(long column, long row, int& value) const;
  /// A Double value.
  long GetDouble(long column, long row, double& value) const;
  /// A Boolean value (0 or 1).
  long GetBoolean(long column, long row, VLXBoolean& value) const;
  /// A Date as the nearest whole second (halves up).
  long GetTime(long column, long row, VLXTime& value) const;
  /// A Date as its milliseconds since 1970-01-01 00:00 UTC.
  long GetMilliseconds(long column, long row, long long& milliseconds) const;
  /// A Long value.
  long GetLong(long column, long row, long long& value) const;
  /// A String value, as UTF-8.
  long GetText(long column, long row, VLXUnicodeString& value) const;
  /// A Binary value.
  long GetBinary(long column, long row, VLXBinary& value) const;
  /// An instance value: value is attached to the instance.
  long GetInstance(long column, long row, VLXKDMInstance& value) const;
  /// A Decimal value, as the replica's plain text of it.
  long GetDecimal(long column, long row, VLXKDMDecimal& value) const;
  /// The values of a multi-valued column's row; the list is replaced.
  ///@{
  long GetIntegers(long column, long row, VLXRawCollint& values) const;
  long GetDoubles(long column, long row, VLXRawColldouble& values) const;
  long GetLongs(long column, long row, VLXRawColllonglong& values) const;
  long GetBooleans(long column, long row, VLXListValVLXBoolean& values) const;
  /// Dates as the nearest whole seconds (halves up).
  long GetTimes(long column, long row, VLXListValVLXTime& values) const;
  /// Dates as their milliseconds since 1970-01-01 00:00 UTC.
  long GetMillisecondsList(long column, long row, std::vector<long long>& values) const;
  long GetTexts(long column, long row, VLXListValVLXUnicodeString& values) const;
  long GetBinaries(long column, long row, VLXListValVLXBinary& values) const;
  long GetInstances(long column, long row, VLXListValVLXKDMInstance& values) const;
  long GetDecimals(long column, long row, VLXListValVLXKDMDecimal& values) const;
  ///@}

  class Store;

 private:
  friend class corvexa::Columns;  // reads whole columns straight from the store
  Store* _store;
};
