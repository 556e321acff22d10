// corvexa-peer: the replica side by side with an in-memory SQLite database and with pugixml, on the
// same generated rows. Each measurement runs in a fresh process (a subcommand); the summary
// subcommand runs them in interleaved rounds and prints the medians and the ratios.
//
//   corvexa-peer summary [--rows 100000] [--big-rows 1000000] [--rounds 5] [--scans 10] [--lookups 10000]
//                        [--xml-file F] [--xml-cache yes|no]   (the file is written once, then kept)
//   corvexa-peer table   --side corvexa-columns|corvexa-values|sqlite --rows N   (fill, then read)
//   corvexa-peer held    --side corvexa|sqlite --rows N   (memory, select, find)
//   corvexa-peer xmlread --side corvexa|pugixml --rows N --file F
//   corvexa-peer xmlwrite --rows N --file F
//
// A child prints its figures as "figure <name> <value>" lines; any other line it prints is passed
// on, so that a JVM warning reaches the caller's output.
#include <malloc.h>
#include <spawn.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <pugixml.hpp>
#include <sqlite3.h>

#include "corvexa/corvexa.hpp"
#include "corvexa/java.hpp"

#include "BenchFigure.h"

extern char** environ;

namespace {

using corvexa_bench::Figure;
using Clock = std::chrono::steady_clock;
using Options = std::map<std::string, std::string>;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// ---- The rows both sides store

// One row: a text identifier and the 8 attributes.
struct Row {
  std::string id;
  int number = 0;
  double amount = 0;
  std::string label;  // 12 characters
  long long millis = 0;
  bool flag = false;
  corvexa::bytes raw;  // 16 bytes
  std::size_t target = 0;  // the row the reference points to
  std::vector<int> list;   // 3 ints
};

std::size_t Target(std::size_t r, std::size_t rows) { return (r * 7919 + 1) % rows; }
std::string Id(std::size_t r) { return "row-" + std::to_string(r); }

Row MakeRow(std::size_t r, std::size_t rows)
{
  Row row;
  row.id = Id(r);
  row.number = static_cast<int>(r);
  row.amount = static_cast<double>(r) * 0.25;
  char label[16];
  std::snprintf(label, sizeof label, "lbl-%08zu", r % 100000000);
  row.label = label;
  row.millis = 1600000000000LL + static_cast<long long>(r) * 1000;
  row.flag = r % 2 == 1;
  for (int b = 0; b < 16; ++b) row.raw.push_back(static_cast<std::byte>((r >> (b % 4 * 8)) + static_cast<std::size_t>(b)));
  row.target = Target(r, rows);
  row.list = {static_cast<int>(r), static_cast<int>(r) + 1, static_cast<int>(r) + 2};
  return row;
}

// The rows read back, one vector per attribute. A reference is read as what each side has for it:
// the instance (Corvexa) or the target's rowid (SQLite).
struct Table {
  std::vector<std::string> id, label;
  std::vector<int> number;
  std::vector<double> amount;
  std::vector<long long> millis;
  std::vector<char> flag;
  std::vector<corvexa::bytes> raw;
  std::vector<corvexa::Instance> target_instance;
  std::vector<long long> target_row;
  std::vector<std::vector<int>> list;

  void Reserve(std::size_t n)
  {
    id.reserve(n), label.reserve(n), number.reserve(n), amount.reserve(n), millis.reserve(n), flag.reserve(n);
    raw.reserve(n), list.reserve(n);
  }
};

// ---- The sides

// A store of rows: chunks of rows stored in order, then the references, then one commit.
class Side {
 public:
  virtual ~Side() = default;
  // Creation, identifiers and values of rows [begin, begin + chunk.size()).
  virtual void Store(const std::vector<Row>& chunk, std::size_t begin) = 0;
  // The references of all rows, once every row is stored.
  virtual void Link(std::size_t rows) = 0;
  virtual void Commit() = 0;
  virtual Table Read() = 0;
  // Checks row r of a read against what was stored (the reference through the side's own means).
  virtual bool TargetIs(const Table& table, std::size_t r, std::size_t target) = 0;
  // Forgets what the fill kept for the references (row handles), before a memory reading.
  virtual void DropFillState() {}
  // Prepares the queries (SQLite: the index on number); answers the rows found.
  virtual void PrepareSelect() {}
  // After the scans: the index the indexed selects use, where the side makes it apart (Corvexa).
  virtual void CreateIndex() {}
  virtual std::size_t Select(int number, bool indexed) = 0;
  virtual bool Find(const std::string& id) = 0;
};

class CorvexaSide : public Side {
 public:
  explicit CorvexaSide(bool columns) : _columns(columns)
  {
    _replica = corvexa::Replica::create("peer");
    using corvexa::AttributeDeclaration;
    using corvexa::Type;
    _replica.define(corvexa::ClassDeclaration("Row")
                        .attribute("number", Type::integer)
                        .attribute("amount", Type::floating)
                        .attribute("label", Type::text)
                        .attribute("millis", Type::date)
                        .attribute("flag", Type::boolean)
                        .attribute("raw", Type::bytes)
                        .attribute(AttributeDeclaration("target", Type::reference).target("Row"))
                        .attribute(AttributeDeclaration("list", Type::integer).multi_valued()));
    _model = _replica.model("Row");
  }

  void Store(const std::vector<Row>& chunk, std::size_t begin) override
  {
    if (!_columns) {
      for (const Row& row : chunk) {
        corvexa::Instance in = _model.create();
        in.set_id(row.id);
        in.set("number", row.number), in.set("amount", row.amount), in.set("label", row.label);
        in.set("millis", Time(row.millis)), in.set("flag", row.flag), in.set("raw", row.raw);
        in.set("list", row.list);
        _handles.push_back(in);
      }
      return;
    }
    // One creating batch: identifiers, values, and references to rows of this batch or of earlier
    // ones; a reference to a later chunk waits for Link.
    corvexa::Columns batch(chunk.size());
    const std::size_t number = batch.add_column("number", corvexa::Type::integer),
                      amount = batch.add_column("amount", corvexa::Type::floating),
                      label = batch.add_column("label", corvexa::Type::text),
                      millis = batch.add_column("millis", corvexa::Type::date),
                      flag = batch.add_column("flag", corvexa::Type::boolean),
                      raw = batch.add_column("raw", corvexa::Type::bytes),
                      target = batch.add_column("target", corvexa::Type::reference),
                      list = batch.add_column("list", corvexa::Type::integer, true);
    for (std::size_t r = 0; r < chunk.size(); ++r) {
      const Row& row = chunk[r];
      batch.set_id(r, row.id);
      batch.set(number, r, row.number), batch.set(amount, r, row.amount), batch.set(label, r, row.label);
      batch.set(millis, r, Time(row.millis)), batch.set(flag, r, row.flag), batch.set(raw, r, row.raw);
      batch.set(list, r, row.list);
      if (row.target < begin)
        batch.set(target, r, _handles[row.target]);
      else if (row.target < begin + chunk.size())
        batch.link_row(target, r, row.target - begin);
      else
        _later.push_back(begin + r);
    }
    const std::vector<corvexa::Instance> made = batch.create_in(_model);
    _handles.insert(_handles.end(), made.begin(), made.end());
  }

  void Link(std::size_t rows) override
  {
    if (!_columns) {
      for (std::size_t r = 0; r < rows; ++r) _handles[r].set("target", _handles[Target(r, rows)]);
      return;
    }
    if (_later.empty()) return;
    corvexa::Columns batch(_later.size());
    std::vector<corvexa::Instance> sources;
    const std::size_t target = batch.add_column("target", corvexa::Type::reference);
    for (std::size_t k = 0; k < _later.size(); ++k) {
      sources.push_back(_handles[_later[k]]);
      batch.set(target, k, _handles[Target(_later[k], rows)]);
    }
    batch.write_to(sources);
    _later.clear();
  }

  void Commit() override { _replica.commit(); }

  Table Read() override
  {
    Table t;
    const corvexa::Instances all = _model.instances();
    t.Reserve(all.size());
    t.target_instance.reserve(all.size());
    if (!_columns) {
      for (const corvexa::Instance& in : all) {
        t.id.push_back(in.id().value_or(std::string()));
        t.number.push_back(in.get<int>("number")), t.amount.push_back(in.get<double>("amount"));
        t.label.push_back(in.get<std::string>("label")), t.millis.push_back(Millis(in.get<corvexa::time_point>("millis")));
        t.flag.push_back(in.get<bool>("flag")), t.raw.push_back(in.get<corvexa::bytes>("raw"));
        t.target_instance.push_back(in.get<corvexa::Instance>("target")), t.list.push_back(in.get<std::vector<int>>("list"));
      }
      return t;
    }
    corvexa::Columns batch;
    const std::size_t number = batch.add_column("number"), amount = batch.add_column("amount"),
                      label = batch.add_column("label"), millis = batch.add_column("millis"),
                      flag = batch.add_column("flag"), raw = batch.add_column("raw"),
                      target = batch.add_column("target"), list = batch.add_column("list");
    batch.add_id_column();
    batch.read(_model);
    t.id = batch.ids();
    t.number = batch.column<int>(number), t.amount = batch.column<double>(amount);
    t.label = batch.column<std::string>(label), t.raw = batch.column<corvexa::bytes>(raw);
    t.target_instance = batch.column<corvexa::Instance>(target), t.list = batch.column<std::vector<int>>(list);
    for (const corvexa::time_point& m : batch.column<corvexa::time_point>(millis)) t.millis.push_back(Millis(m));
    for (const bool f : batch.column<bool>(flag)) t.flag.push_back(f);
    return t;
  }

  bool TargetIs(const Table& table, std::size_t r, std::size_t target) override
  {
    return table.target_instance[r] == _model.instances().at(target);
  }

  void DropFillState() override
  {
    std::vector<corvexa::Instance>().swap(_handles);
    std::vector<std::size_t>().swap(_later);
  }
  void CreateIndex() override { _model.create_index("number"); }
  // Through the index once CreateIndex has made it, else a scan.
  std::size_t Select(int number, bool) override { return _model.select("number", number).size(); }
  bool Find(const std::string& id) override { return _model.find(id).has_value(); }
  // The replica as an XML file (the schema embedded).
  void Write(const std::string& file) const { _replica.write_xml_file(file); }

 private:
  static corvexa::time_point Time(long long millis) { return corvexa::time_point(std::chrono::milliseconds(millis)); }
  static long long Millis(corvexa::time_point t)
  {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  }

  bool _columns;
  corvexa::Replica _replica;
  corvexa::Model _model;
  std::vector<corvexa::Instance> _handles;  // row r's instance, for references
  std::vector<std::size_t> _later;          // rows whose reference goes to a later chunk
};

// A prepared statement, finalized on every path.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : _db(db)
  {
    if (sqlite3_prepare_v2(db, sql, -1, &_statement, nullptr) != SQLITE_OK)
      Fail(std::string("SQLite could not prepare \"") + sql + "\": " + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(_statement); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return _statement; }
  // One step: true while it yields a row; a failure throws, naming the statement.
  bool Step()
  {
    const int rc = sqlite3_step(_statement);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) Fail(std::string("SQLite failed on \"") + sqlite3_sql(_statement) + "\": " + sqlite3_errmsg(_db));
    return false;
  }
  // Ready for the next run; every parameter is bound again before it.
  void Reset() { sqlite3_reset(_statement); }

 private:
  sqlite3* _db;
  sqlite3_stmt* _statement = nullptr;
};

// One table of the 8 columns and the identifier (UNIQUE, hence indexed); the reference is the
// target's rowid, the list of 3 ints a 12-byte BLOB.
class SqliteSide : public Side {
 public:
  SqliteSide()
  {
    if (sqlite3_open(":memory:", &_db) != SQLITE_OK) {
      sqlite3_close(_db);
      Fail("SQLite could not open an in-memory database");
    }
    Exec("CREATE TABLE rows(id TEXT NOT NULL UNIQUE, number INTEGER, amount REAL, label TEXT, millis INTEGER, "
         "flag INTEGER, raw BLOB, target INTEGER, list BLOB)");
    _insert = std::make_unique<Statement>(
        _db, "INSERT INTO rows(rowid, id, number, amount, label, millis, flag, raw, target, list) "
             "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  }
  ~SqliteSide() override
  {
    _insert.reset(), _indexed.reset(), _scan.reset(), _find.reset();
    sqlite3_close(_db);
  }

  void Store(const std::vector<Row>& chunk, std::size_t begin) override
  {
    if (begin == 0) Exec("BEGIN");
    sqlite3_stmt* s = _insert->get();
    for (std::size_t r = 0; r < chunk.size(); ++r) {
      const Row& row = chunk[r];
      sqlite3_bind_int64(s, 1, static_cast<sqlite3_int64>(begin + r + 1));
      sqlite3_bind_text(s, 2, row.id.data(), static_cast<int>(row.id.size()), SQLITE_STATIC);
      sqlite3_bind_int(s, 3, row.number);
      sqlite3_bind_double(s, 4, row.amount);
      sqlite3_bind_text(s, 5, row.label.data(), static_cast<int>(row.label.size()), SQLITE_STATIC);
      sqlite3_bind_int64(s, 6, row.millis);
      sqlite3_bind_int(s, 7, row.flag);
      sqlite3_bind_blob(s, 8, row.raw.data(), static_cast<int>(row.raw.size()), SQLITE_STATIC);
      sqlite3_bind_int64(s, 9, static_cast<sqlite3_int64>(row.target + 1));
      sqlite3_bind_blob(s, 10, row.list.data(), static_cast<int>(row.list.size() * sizeof(int)), SQLITE_STATIC);
      _insert->Step();
      _insert->Reset();
    }
  }
  void Link(std::size_t) override {}  // the rowids are known before the rows: references go in with them
  void Commit() override { Exec("COMMIT"); }

  Table Read() override
  {
    Table t;
    Statement s(_db, "SELECT id, number, amount, label, millis, flag, raw, target, list FROM rows ORDER BY rowid");
    sqlite3_stmt* q = s.get();
    while (s.Step()) {
      t.id.emplace_back(Text(q, 0));
      t.number.push_back(sqlite3_column_int(q, 1));
      t.amount.push_back(sqlite3_column_double(q, 2));
      t.label.emplace_back(Text(q, 3));
      t.millis.push_back(sqlite3_column_int64(q, 4));
      t.flag.push_back(sqlite3_column_int(q, 5) != 0);
      const auto* raw = static_cast<const std::byte*>(sqlite3_column_blob(q, 6));
      t.raw.emplace_back(raw, raw + sqlite3_column_bytes(q, 6));
      t.target_row.push_back(sqlite3_column_int64(q, 7));
      const auto* list = static_cast<const int*>(sqlite3_column_blob(q, 8));
      t.list.emplace_back(list, list + sqlite3_column_bytes(q, 8) / static_cast<int>(sizeof(int)));
    }
    return t;
  }

  bool TargetIs(const Table& table, std::size_t r, std::size_t target) override
  {
    return table.target_row[r] == static_cast<long long>(target + 1);
  }

  void PrepareSelect() override
  {
    Exec("CREATE INDEX rows_number ON rows(number)");
    _indexed = std::make_unique<Statement>(_db, "SELECT rowid FROM rows WHERE number = ?");
    _scan = std::make_unique<Statement>(_db, "SELECT rowid FROM rows NOT INDEXED WHERE number = ?");
    _find = std::make_unique<Statement>(_db, "SELECT rowid FROM rows WHERE id = ?");
  }
  std::size_t Select(int number, bool indexed) override
  {
    Statement& s = indexed ? *_indexed : *_scan;
    sqlite3_bind_int(s.get(), 1, number);
    std::vector<sqlite3_int64> found;
    while (s.Step()) found.push_back(sqlite3_column_int64(s.get(), 0));
    s.Reset();
    return found.size();
  }
  bool Find(const std::string& id) override
  {
    Statement& s = *_find;
    sqlite3_bind_text(s.get(), 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
    const bool found = s.Step();
    s.Reset();
    return found;
  }

 private:
  void Exec(const char* sql)
  {
    char* message = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string why = message ? message : "unknown";
      sqlite3_free(message);
      Fail(std::string("SQLite failed on \"") + sql + "\": " + why);
    }
  }
  static std::string Text(sqlite3_stmt* q, int column)
  {
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(q, column)),
                       static_cast<std::size_t>(sqlite3_column_bytes(q, column)));
  }

  sqlite3* _db = nullptr;
  std::unique_ptr<Statement> _insert, _indexed, _scan, _find;
};

std::unique_ptr<Side> MakeSide(const std::string& side)
{
  if (side == "corvexa" || side == "corvexa-columns") return std::make_unique<CorvexaSide>(true);
  if (side == "corvexa-values") return std::make_unique<CorvexaSide>(false);
  if (side == "sqlite") return std::make_unique<SqliteSide>();
  Fail("corvexa-peer: unknown side \"" + side + "\" (corvexa, corvexa-columns, corvexa-values, sqlite)");
}

// ---- The children

void Report(const std::string& name, double value)
{
  std::printf("figure %s %.0f\n", name.c_str(), value);
  std::fflush(stdout);
}

double Nanoseconds(Clock::duration d) { return static_cast<double>(std::chrono::nanoseconds(d).count()); }

// The processor time of the whole process so far (every thread: the JVM's compilers and collector
// too), in ns: on a machine shared with other work it varies less than the elapsed time.
double ProcessorNanoseconds()
{
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// The elapsed and processor times of timed work.
struct Spent {
  Clock::duration wall{};
  double cpu = 0;

  template <class Work>
  void Add(Work work)
  {
    const Clock::time_point start = Clock::now();
    const double cpuStart = ProcessorNanoseconds();
    work();
    cpu += ProcessorNanoseconds() - cpuStart;
    wall += Clock::now() - start;
  }
};

// Fills side with rows, chunk rows generated at a time (generation is not timed); answers the time
// of storing, linking and committing.
Spent Fill(Side& side, std::size_t rows, std::size_t chunk)
{
  Spent spent;
  std::vector<Row> batch;
  for (std::size_t begin = 0; begin < rows; begin += chunk) {
    batch.clear();
    for (std::size_t r = begin; r < std::min(rows, begin + chunk); ++r) batch.push_back(MakeRow(r, rows));
    spent.Add([&] { side.Store(batch, begin); });
  }
  spent.Add([&] {
    side.Link(rows);
    side.Commit();
  });
  return spent;
}

// Compares what was read with the rows stored (every row; the reference on every 97th).
void Check(Side& side, const Table& t, std::size_t rows)
{
  if (t.number.size() != rows || t.id.size() != rows) Fail("read " + std::to_string(t.number.size()) + " rows of " + std::to_string(rows));
  for (std::size_t r = 0; r < rows; ++r) {
    const Row row = MakeRow(r, rows);
    const bool same = t.id[r] == row.id && t.number[r] == row.number && t.amount[r] == row.amount && t.label[r] == row.label &&
                      t.millis[r] == row.millis && (t.flag[r] != 0) == row.flag && t.raw[r] == row.raw &&
                      t.list[r] == row.list && (r % 97 != 0 || side.TargetIs(t, r, row.target));
    if (!same) Fail("row " + std::to_string(r) + " (" + row.id + ") was read back with other values");
  }
}

void TableChild(const std::string& sideName, std::size_t rows)
{
  const std::unique_ptr<Side> side = MakeSide(sideName);
  const Spent fill = Fill(*side, rows, rows);
  Report("fill", Nanoseconds(fill.wall));
  Report("fill.cpu", fill.cpu);
  Spent read;
  Table table;
  read.Add([&] { table = side->Read(); });
  Report("read", Nanoseconds(read.wall));
  Report("read.cpu", read.cpu);
  Check(*side, table, rows);
}

long long ResidentBytes()
{
  std::ifstream statm("/proc/self/statm");
  long long size = 0, resident = 0;
  if (!(statm >> size >> resident)) Fail("corvexa-peer: /proc/self/statm could not be read");
  return resident * sysconf(_SC_PAGESIZE);
}

// Lets go of freed memory: the JVM's garbage (a full collection) and the C++ heap's free pages.
void Settle(bool java)
{
  if (java) corvexa::java::call_static<void>("java/lang/System", "gc");
  malloc_trim(0);
}

// The resident size once it stops falling: the JVM gives the pages of a shrunk heap back on a thread
// of its own after the collection, so a reading taken at once would count memory already let go.
long long SettledResidentBytes()
{
  long long last = ResidentBytes();
  for (int wait = 0; wait < 40; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long long now = ResidentBytes();
    if (now >= last) return now;
    last = now;
  }
  return last;
}

// Memory, then the queries, over rows held by one side.
void HeldChild(const std::string& sideName, std::size_t rows, std::size_t scans, std::size_t lookups)
{
  const bool java = sideName.rfind("corvexa", 0) == 0;
  const std::unique_ptr<Side> side = MakeSide(sideName);
  Settle(java), Settle(java);  // the first collection after start-up may leave the heap larger than later ones
  const long long before = ResidentBytes();
  (void)Fill(*side, rows, 50000);
  side->DropFillState();
  Settle(java);
  Report("memory", static_cast<double>(SettledResidentBytes() - before));

  side->PrepareSelect();
  std::mt19937 random(12345);
  std::uniform_int_distribution<std::size_t> pick(0, rows - 1);
  const auto perQuery = [&](const char* name, std::size_t count, const std::function<bool(std::size_t)>& query) {
    const Clock::time_point start = Clock::now();
    for (std::size_t q = 0; q < count; ++q) {
      const std::size_t r = pick(random);
      if (!query(r)) Fail(std::string("the query \"") + name + "\" missed row " + std::to_string(r));
    }
    Report(name, Nanoseconds(Clock::now() - start) / static_cast<double>(count));
  };
  perQuery("select.scan", scans, [&](std::size_t r) { return side->Select(static_cast<int>(r), false) == 1; });
  // The index is made after the scans and outside the timed queries; its making is a figure of its own.
  const Clock::time_point indexing = Clock::now();
  side->CreateIndex();
  Report("index.create", Nanoseconds(Clock::now() - indexing));
  perQuery("select.indexed", lookups, [&](std::size_t r) { return side->Select(static_cast<int>(r), true) == 1; });
  perQuery("find", lookups, [&](std::size_t r) { return side->Find(Id(r)); });
}

void XmlReadChild(const std::string& side, std::size_t rows, const std::string& file)
{
  if (side == "pugixml") {
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_file(file.c_str());
    if (!result) Fail("pugixml could not read " + file + ": " + result.description());
    return;
  }
  if (side != "corvexa") Fail("corvexa-peer xmlread: unknown side \"" + side + "\" (corvexa, pugixml)");
  const corvexa::Replica replica = corvexa::Replica::read_xml_file(file);
  const corvexa::Instances all = replica.model("Row").instances();
  if (all.size() != rows) Fail(file + " was read with " + std::to_string(all.size()) + " rows, not " + std::to_string(rows));
  if (all.at(rows - 1).get<corvexa::Instance>("target") != replica.model("Row").find(Id(Target(rows - 1, rows))).value())
    Fail(file + " was read with the last row's reference pointing elsewhere");
}

void XmlWriteChild(std::size_t rows, const std::string& file)
{
  CorvexaSide side(true);
  Fill(side, rows, 50000);
  side.DropFillState();
  side.Write(file);
}

// ---- The summary: every child in interleaved rounds

struct ChildRun {
  std::map<std::string, double> figures;
  double wall = 0;  // ns from the spawn to the exit
};

std::string Self()
{
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) Fail("corvexa-peer: its own program could not be found (/proc/self/exe)");
  return std::string(path, static_cast<std::size_t>(n));
}

// Runs this program with args in a fresh process; its figure lines are kept, its other output passed on.
ChildRun RunChild(const std::vector<std::string>& args)
{
  static const std::string self = Self();
  std::string command = "corvexa-peer";
  std::vector<char*> argv{const_cast<char*>(self.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str())), command += " " + a;
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) Fail("corvexa-peer: no pipe for \"" + command + "\"");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  std::fflush(stdout);
  pid_t pid = 0;
  const Clock::time_point start = Clock::now();
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    Fail("corvexa-peer: \"" + command + "\" could not be started: " + std::strerror(spawned));
  }
  ChildRun run;
  std::unique_ptr<FILE, int (*)(FILE*)> in(fdopen(out[0], "r"), fclose);
  char line[4096];
  while (in && std::fgets(line, sizeof line, in.get())) {
    char name[256];
    double value = 0;
    if (std::sscanf(line, "figure %255s %lf", name, &value) == 2)
      run.figures[name] = value;
    else
      std::fputs(line, stdout);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.wall = Nanoseconds(Clock::now() - start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Fail("corvexa-peer: \"" + command + "\" failed (" +
         (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status)) : "signal " + std::to_string(WTERMSIG(status))) + ")");
  return run;
}

double Median(std::vector<double> v)
{
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One summary line: what, the details, the target, and the ratio ending the line.
void Line(const std::string& what, const std::string& detail, const char* target, double corvexa, double baseline)
{
  char ratio[32] = "-";
  if (corvexa > 0 && baseline > 0) std::snprintf(ratio, sizeof ratio, "%.2f", corvexa / baseline);
  std::printf("peer %s: %s; target <= %s: %sx\n", what.c_str(), detail.c_str(), target, ratio);
}

std::size_t Count(const Options& options, const std::string& name, std::size_t fallback)
{
  const auto found = options.find(name);
  if (found == options.end()) return fallback;
  std::size_t used = 0;
  unsigned long long value = 0;
  try {
    value = std::stoull(found->second, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != found->second.size() || value == 0)
    Fail("corvexa-peer: --" + name + " must be a positive count, not \"" + found->second + "\"");
  return static_cast<std::size_t>(value);
}

std::string Text(const Options& options, const std::string& name, const std::string& fallback = {})
{
  const auto found = options.find(name);
  if (found != options.end()) return found->second;
  if (fallback.empty()) Fail("corvexa-peer: --" + name + " is required");
  return fallback;
}

void Summary(const Options& options)
{
  const std::size_t rows = Count(options, "rows", 100000), big = Count(options, "big-rows", 1000000),
                    rounds = Count(options, "rounds", 5), scans = Count(options, "scans", 10),
                    lookups = Count(options, "lookups", 10000);
  const std::string n = std::to_string(rows), m = std::to_string(big);
  std::filesystem::path file = Text(options, "xml-file", "-");
  if (file == "-") file = std::filesystem::path(Self()).parent_path().parent_path() / "share" / "corvexa-peer" / ("rows-" + m + ".xml");
  const std::string cache = Text(options, "xml-cache", "yes");
  if (cache != "yes" && cache != "no") Fail("corvexa-peer: --xml-cache is yes or no, not \"" + cache + "\"");
  if (cache == "no" || !std::filesystem::exists(file)) {
    std::filesystem::create_directories(file.parent_path());
    RunChild({"xmlwrite", "--rows", m, "--file", file.string()});
    std::printf("peer: wrote %s (kept for later runs)\n", file.c_str());
  }

  struct Job {
    std::string side, kind;
    std::vector<std::string> args;
  };
  std::vector<Job> jobs;
  for (const char* side : {"corvexa-columns", "corvexa-values", "sqlite"})
    jobs.push_back({side, "table", {"table", "--side", side, "--rows", n}});
  for (const char* side : {"corvexa", "sqlite"})
    jobs.push_back({side, "held", {"held", "--side", side, "--rows", m, "--scans", std::to_string(scans), "--lookups", std::to_string(lookups)}});
  for (const char* side : {"corvexa", "pugixml"})
    jobs.push_back({side, "xmlread", {"xmlread", "--side", side, "--rows", m, "--file", file.string()}});

  std::map<std::string, std::vector<double>> samples;  // "<side>.<figure>"
  for (std::size_t round = 0; round < rounds; ++round) {
    std::vector<Job> order = jobs;
    if (round % 2) std::reverse(order.begin(), order.end());
    for (const Job& job : order) {
      const ChildRun run = RunChild(job.args);
      for (const auto& [name, value] : run.figures) samples[job.side + "." + name].push_back(value);
      if (job.kind == "xmlread") samples[job.side + ".xmlread"].push_back(run.wall);
    }
  }
  const auto median = [&](const std::string& key) { return Median(samples[key]); };
  const auto faster = [&](const char* figure) {
    const double columns = median(std::string("corvexa-columns.") + figure), values = median(std::string("corvexa-values.") + figure);
    return std::min(columns, values);
  };
  const auto both = [&](const char* figure) {
    return "columns " + Figure(median(std::string("corvexa-columns.") + figure)) + ", per value " +
           Figure(median(std::string("corvexa-values.") + figure));
  };

  std::printf("\npeer rows: an identifier and 8 attributes (int, double, 12-character text, date, boolean, 16 bytes, "
              "a reference to another row, a list of 3 ints); SQLite: one in-memory table, the list a 12-byte BLOB, "
              "the reference the target's rowid, a UNIQUE index on id and no other during the fill; medians of %zu "
              "interleaved rounds, each side in a fresh process\n", rounds);
  Line("fill " + n + " rows end to end",
       "Corvexa " + Figure(faster("fill")) + " (" + both("fill") +
           "; columns: identifiers, values and references in one creating batch, commit included; processor time " +
           Figure(median("corvexa-columns.fill.cpu")) + "), SQLite " + Figure(median("sqlite.fill")) +
           " (prepared INSERTs in one transaction; processor time " + Figure(median("sqlite.fill.cpu")) + ")",
       "1.0", faster("fill"), median("sqlite.fill"));
  Line("read " + n + " rows into vectors",
       "Corvexa " + Figure(faster("read")) + " (" + both("read") + "; columns: identifiers read with them; processor time " +
           Figure(median("corvexa-columns.read.cpu")) + "), SQLite " + Figure(median("sqlite.read")) +
           " (one SELECT; processor time " + Figure(median("sqlite.read.cpu")) + ")",
       "1.0", faster("read"), median("sqlite.read"));
  const double perRow = static_cast<double>(big);
  char memory[200];
  std::snprintf(memory, sizeof memory, "Corvexa %.0f bytes per row, SQLite %.0f bytes per row (resident growth after a collection)",
                median("corvexa.memory") / perRow, median("sqlite.memory") / perRow);
  Line("memory for " + m + " rows", memory, "1.5", median("corvexa.memory"), median("sqlite.memory"));
  Line("select indexed among " + m + " rows",
       "Corvexa " + Figure(median("corvexa.select.indexed")) +
           " per query (an index on the column, made after the fill and outside the timed queries in " +
           Figure(median("corvexa.index.create")) + "), SQLite " + Figure(median("sqlite.select.indexed")) +
           " (an index on the column)",
       "2.0", median("corvexa.select.indexed"), median("sqlite.select.indexed"));
  Line("select without index among " + m + " rows",
       "Corvexa " + Figure(median("corvexa.select.scan")) + " per query, SQLite " +
           Figure(median("sqlite.select.scan")) + " (NOT INDEXED: a scan)",
       "0.2", median("corvexa.select.scan"), median("sqlite.select.scan"));
  Line("find by identifier among " + m + " rows",
       "Corvexa " + Figure(median("corvexa.find")) + " per lookup, SQLite " + Figure(median("sqlite.find")) +
           " (the UNIQUE text index)",
       "1.0", median("corvexa.find"), median("sqlite.find"));
  Line("xml read " + m + " rows cold",
       "Corvexa " + Figure(median("corvexa.xmlread")) +
           " (a fresh process with its JVM start-up, ids and references resolved), pugixml " +
           Figure(median("pugixml.xmlread")) + " (a fresh process, load_file)",
       "1.5", median("corvexa.xmlread"), median("pugixml.xmlread"));
}

int Run(const std::string& command, const Options& o)
{
  if (command == "summary")
    Summary(o);
  else if (command == "table")
    TableChild(Text(o, "side"), Count(o, "rows", 100000));
  else if (command == "held")
    HeldChild(Text(o, "side"), Count(o, "rows", 1000000), Count(o, "scans", 10), Count(o, "lookups", 10000));
  else if (command == "xmlread")
    XmlReadChild(Text(o, "side"), Count(o, "rows", 1000000), Text(o, "file"));
  else if (command == "xmlwrite")
    XmlWriteChild(Count(o, "rows", 1000000), Text(o, "file"));
  else
    Fail("corvexa-peer: unknown command \"" + command + "\" (summary, table, held, xmlread, xmlwrite)");
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  const std::string command = argc > 1 ? argv[1] : "summary";
  try {
    Options options;
    for (int i = 2; i < argc; i += 2) {
      const std::string name = argv[i];
      if (name.rfind("--", 0) != 0 || i + 1 >= argc) Fail("corvexa-peer " + command + ": expected --option value, not \"" + name + "\"");
      options[name.substr(2)] = argv[i + 1];
    }
    return Run(command, options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "corvexa-peer %s: %s\n", command.c_str(), e.what());
    return 1;
  }
}
