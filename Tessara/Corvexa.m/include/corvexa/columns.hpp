/// \file
/// Batches of columns in the modern interface: the values of many instances moved in one call per
/// batch (over VLXKDMColumns). Rows and columns count from 0.
///
/// \code
/// corvexa::Columns batch(rows);
/// const std::size_t code = batch.add_column("code", corvexa::Type::integer);
/// const std::size_t tags = batch.add_column("tags", corvexa::Type::text, true);
/// const std::size_t parent = batch.add_column("parent", corvexa::Type::reference);
/// for (std::size_t r = 0; r < rows; ++r) {
///   batch.set_id(r, names[r]);               // identifiers go in with the creation
///   batch.set(code, r, codes[r]), batch.set(tags, r, tag_lists[r]);
///   batch.link_row(parent, r, parents[r]);   // another row of this batch
/// }
/// std::vector<corvexa::Instance> made = batch.create_in(model);  // row r is made[r]
/// \endcode
///
/// \code
/// corvexa::Columns read;
/// const std::size_t c = read.add_column("code");
/// read.add_id_column();
/// read.read(model);                          // one row per live instance
/// std::optional<int> first = read.try_get<int>(c, 0);
/// std::vector<std::string> ids = read.ids();  // "" for an instance without one
/// \endcode
#pragma once

// The handles and types a batch moves (this header is also included at the end of corvexa.hpp).
#include "corvexa/corvexa.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class VLXKDMColumns;

namespace corvexa {

/// A batch: rows (one per instance) by columns (one per attribute), and optionally an identifier per
/// row. A transfer is all or nothing; a refused value throws, naming the row and the attribute (or
/// the identifier). Texts cross as UTF-8 exactly (NUL and 4-byte sequences included); a text that
/// is not well-formed UTF-8 is refused by the transfer. Used by one thread at a time.
class CORVEXA_API Columns {
 public:
  /// A batch of rows rows and no columns.
  explicit Columns(std::size_t rows = 0);
  /// Moves: the batch and its buffers pass to the target.
  ///@{
  Columns(Columns&&) noexcept;
  Columns& operator=(Columns&&) noexcept;
  ///@}
  /// Releases the instances the batch refers to and frees its buffers.
  ~Columns();

  /// Starts a new batch of rows rows without columns (the buffers are kept).
  void reset(std::size_t rows);
  /// The number of rows, and of columns.
  ///@{
  [[nodiscard]] std::size_t rows() const;
  [[nodiscard]] std::size_t columns() const;
  ///@}
  /// A column to write to attribute, of type (a list of them when multi_valued); answers its position.
  std::size_t add_column(std::string_view attribute, Type type, bool multi_valued = false);
  /// A column to read from attribute: its type comes with the values.
  std::size_t add_column(std::string_view attribute);
  /// A column's attribute, its value type and whether it holds lists: as added, or for a column to
  /// read, as its last read found them (no type, and not a list, before the first read).
  ///@{
  [[nodiscard]] std::string attribute(std::size_t column) const;
  [[nodiscard]] std::optional<Type> type(std::size_t column) const;
  [[nodiscard]] bool multi_valued(std::size_t column) const;
  ///@}

  /// Row's value of column, which must have the value's type and multiplicity (else throws,
  /// changing nothing). The value is copied into the batch; a row left unset is not written.
  ///@{
  /// An integer of any C++ type: the column's type decides. A Long column takes any value of 64
  /// bits, another column an int (an Integer column a value that fits one); a value beyond is
  /// refused (invalid_argument), never truncated.
  void set(std::size_t column, std::size_t row, int value);
  template <class N, std::enable_if_t<detail::kOtherInteger<N>, int> = 0>
  void set(std::size_t column, std::size_t row, N value)
  {
    set_whole(column, row, detail::to_long(value, "corvexa::Columns::set"));
  }
  void set(std::size_t column, std::size_t row, double value);
  void set(std::size_t column, std::size_t row, bool value);
  void set(std::size_t column, std::size_t row, std::string_view value);
  void set(std::size_t column, std::size_t row, const std::string& value) { set(column, row, std::string_view(value)); }
  void set(std::size_t column, std::size_t row, const char* value) { set(column, row, std::string_view(value)); }
  void set(std::size_t column, std::size_t row, time_point value);
  /// A time point of the system clock with another integer duration, floored to the millisecond
  /// as Instance::set floors it (one beyond 64-bit milliseconds is refused).
  template <class D>
  void set(std::size_t column, std::size_t row, std::chrono::time_point<std::chrono::system_clock, D> value)
  {
    set(column, row, detail::to_time_point(value, "corvexa::Columns::set"));
  }
  void set(std::size_t column, std::size_t row, const bytes& value);
  void set(std::size_t column, std::size_t row, const Instance& value);
  void set(std::size_t column, std::size_t row, const std::vector<int>& values);
  void set(std::size_t column, std::size_t row, const std::vector<std::int64_t>& values);
  void set(std::size_t column, std::size_t row, const std::vector<double>& values);
  void set(std::size_t column, std::size_t row, const std::vector<bool>& values);
  void set(std::size_t column, std::size_t row, const std::vector<std::string>& values);
  void set(std::size_t column, std::size_t row, const std::vector<time_point>& values);
  void set(std::size_t column, std::size_t row, const std::vector<bytes>& values);
  void set(std::size_t column, std::size_t row, const std::vector<Instance>& values);
  void set(std::size_t column, std::size_t row, const decimal& value);
  void set(std::size_t column, std::size_t row, const std::vector<decimal>& values);
  ///@}

  /// Row's value of a single-valued reference column: the instance of row target_row of the same
  /// batch (the one create_in makes for it, or write_to's instances[target_row]). A target_row
  /// past the batch's rows makes the transfer throw, naming the row.
  void link_row(std::size_t column, std::size_t row, std::size_t target_row);
  /// Row's value of a single-valued reference column: the live instance whose identifier is id,
  /// of a class the attribute may point to (the transfer throws, naming the row, when there is
  /// none); an empty id clears the value.
  void link_id(std::size_t column, std::size_t row, std::string_view id);

  /// Row's identifier for create_in (empty: none). The transfer throws, naming the row and the
  /// identifier, for one given to two rows or held by a live instance of the model: then nothing
  /// is created.
  void set_id(std::size_t row, std::string_view id);
  /// The batch carries identifiers: read brings the instances' identifiers along (ids, id).
  void add_id_column();
  /// Row's identifier as read (std::nullopt for an instance without one); throws for a batch that
  /// carries none.
  [[nodiscard]] std::optional<std::string> id(std::size_t row) const;
  /// Every row's identifier as read ("" for an instance without one).
  [[nodiscard]] std::vector<std::string> ids() const;

  /// Creates one instance of model per row, in row order, with the batch's values and
  /// identifiers; answers them in row order.
  std::vector<Instance> create_in(Model& model);
  /// Writes row r to instances[r]; there must be one instance per row.
  void write_to(const std::vector<Instance>& instances);
  /// Reads the columns' attributes of the model's live instances, or of instances: one row each.
  ///@{
  void read(const Model& model);
  void read(const std::vector<Instance>& instances);
  ///@}

  /// Whether row has a value in column.
  [[nodiscard]] bool has_value(std::size_t column, std::size_t row) const;
  /// Row's value of column as T (the types of set; dates to the millisecond, as stored; a Long
  /// column reads as std::int64_t); get throws when the row has none.
  template <class T>
  [[nodiscard]] T get(std::size_t column, std::size_t row) const
  {
    T value{};
    if (!has_value(column, row)) no_value(column, row);
    fetch(column, row, value);
    return value;
  }
  /// Every row's value of column as T, in row order; a row without a value gives T{}.
  template <class T>
  [[nodiscard]] std::vector<T> column(std::size_t column) const
  {
    std::vector<T> out;
    if (whole(column, out)) return out;  // the types read straight from the batch's buffers
    out.resize(rows());
    for (std::size_t r = 0; r < out.size(); ++r) {
      if (!has_value(column, r)) continue;
      if constexpr (std::is_same_v<T, bool>) {  // std::vector<bool> has no references to its elements
        bool value = false;
        fetch(column, r, value);
        out[r] = value;
      } else {
        fetch(column, r, out[r]);
      }
    }
    return out;
  }
  /// Row's value of column as T; std::nullopt when the row has none.
  template <class T>
  [[nodiscard]] std::optional<T> try_get(std::size_t column, std::size_t row) const
  {
    if (!has_value(column, row)) return std::nullopt;
    return get<T>(column, row);
  }

  /// The batch this handle holds (the lower layer).
  [[nodiscard]] const VLXKDMColumns& proxy() const { return *_batch; }

 private:
  /// Every row's value of column at once, for the types whose buffers a whole read copies; false
  /// for the others (read row by row).
  ///@{
  bool whole(std::size_t column, std::vector<int>& out) const;
  bool whole(std::size_t column, std::vector<double>& out) const;
  bool whole(std::size_t column, std::vector<bool>& out) const;
  bool whole(std::size_t column, std::vector<std::string>& out) const;
  bool whole(std::size_t column, std::vector<bytes>& out) const;
  bool whole(std::size_t column, std::vector<time_point>& out) const;
  bool whole(std::size_t column, std::vector<Instance>& out) const;
  bool whole(std::size_t column, std::vector<std::vector<int>>& out) const;
  bool whole(std::size_t column, std::vector<std::vector<double>>& out) const;
  bool whole(std::size_t column, std::vector<std::int64_t>& out) const;
  bool whole(std::size_t column, std::vector<std::vector<std::int64_t>>& out) const;
  template <class T>
  bool whole(std::size_t, std::vector<T>&) const
  {
    return false;
  }
  ///@}
  void fetch(std::size_t column, std::size_t row, int& value) const;
  void fetch(std::size_t column, std::size_t row, std::int64_t& value) const;
  void fetch(std::size_t column, std::size_t row, std::vector<std::int64_t>& value) const;
  void fetch(std::size_t column, std::size_t row, double& value) const;
  void fetch(std::size_t column, std::size_t row, bool& value) const;
  void fetch(std::size_t column, std::size_t row, std::string& value) const;
  void fetch(std::size_t column, std::size_t row, time_point& value) const;
  void fetch(std::size_t column, std::size_t row, bytes& value) const;
  void fetch(std::size_t column, std::size_t row, Instance& value) const;
  void fetch(std::size_t column, std::size_t row, std::vector<int>& value) const;
  void fetch(std::size_t column, std::size_t row, std::vector<double>& value) const;
  void fetch(std::size_t column, std::size_t row, std::vector<bool>& value) const;
  void fetch(std::size_t column, std::size_t row, std::vector<std::string>& value) const;
  void fetch(std::size_t column, std::size_t row, std::vector<bytes>& value) const;
  void fetch(std::size_t column, std::size_t row, std::vector<Instance>& value) const;
  void fetch(std::size_t column, std::size_t row, std::vector<time_point>& value) const;
  void fetch(std::size_t column, std::size_t row, decimal& value) const;
  void fetch(std::size_t column, std::size_t row, std::vector<decimal>& value) const;
  [[noreturn]] void no_value(std::size_t column, std::size_t row) const;
  /// An integer into a Long column, or as an int into any other (see set).
  void set_whole(std::size_t column, std::size_t row, std::int64_t value);

  std::unique_ptr<VLXKDMColumns> _batch;
};

}  // namespace corvexa
