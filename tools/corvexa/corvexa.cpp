// corvexa: look into, check, convert, draw, dump and compare replica files from the command line.
//
// Exit codes: 0 ok, 1 the document or data is invalid (diff: the replicas differ), 2 usage error, 3
// anything else. Errors go to
// standard error as one sentence naming the file and the cause.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <sstream>

#include "Output.h"
#include "Replicas.h"
#include "corvexa/Version.h"
#include "corvexa/columns.hpp"

extern char** environ;

using namespace corvexa_tool;

namespace {

// ---- info --------------------------------------------------------------------------------------

void Info(const std::vector<std::string>& files, const std::string& schema)
{
  Output out("-");
  for (const std::string& file : files) {
    struct stat st {};
    stat(file.c_str(), &st);
    const Form form = Detect(file);
    const corvexa::Replica replica = Read(file, schema);
    Doing(file, [&] {
      out.Printf("%s: %s, %lld bytes\n  %s\n", file.c_str(), FormName(form), static_cast<long long>(st.st_size),
                 replica.to_string().c_str());
      for (const corvexa::Model& model : replica.models()) {
        const corvexa::ClassDef c = model.class_def();
        const std::string super = c.super_name();
        const std::size_t all = c.attributes().size();
        out.Printf("  class %s%s: %zu attributes (%zu inherited)", c.name().c_str(),
                   super.empty() ? "" : (" extends " + super).c_str(), all, all - c.own_attributes().size());
        if (form != Form::Xsd) out.Printf(", %zu instances", model.instances().size());
        out.Printf("\n");
      }
    });
  }
  out.Finish();
}

// ---- convert -----------------------------------------------------------------------------------

void Convert(const std::string& in, const std::string& schema, const std::string& out, const std::string& to,
             bool withSchema, bool withState)
{
  Form form = Form::Xml;
  if (to == "xml" || (to.empty() && out == "-"))
    form = Form::Xml;
  else if (to == "binary")
    form = Form::Binary;
  else if (to == "compressed")
    form = Form::Compressed;
  else if (to == "xsd")
    form = Form::Xsd;
  else if (to == "document")
    form = Form::Document;
  else if (!FormOfName(out, form))
    Fail(kUsage,
         out + ": the form to write is not known from its name: give --to xml, binary, compressed, xsd or document");
  Write(Read(in, schema), out, form, withSchema, withState);
}

// ---- validate ----------------------------------------------------------------------------------

// Reads the data with validation on (against its own schema, or the class schema given) and checks
// every constraint a commit checks; every violation is listed.
int Validate(const std::string& file, const std::string& schema)
{
  Output out("-");
  Doing("turning validation on", [] { corvexa::Replica::set_feature("validate", true); });
  corvexa::Replica replica = Read(file, schema);
  try {
    replica.commit();
  } catch (const corvexa::Error& e) {
    if (e.kind() != corvexa::ErrorKind::constraint) Fail(e, file);
    // the violations one a line, as the Java side lists them: "commit of replica 'r' refused: N
    // violations\n - ..."
    std::string problems = e.parameters().size() > 2 ? e.parameters()[2] : e.what();
    const std::size_t list = problems.find("refused: ");
    if (list != std::string::npos) problems = problems.substr(list + 9);
    out.Finish();
    std::fprintf(stderr, "%s: invalid: %s\n", file.c_str(), problems.c_str());
    return kInvalid;
  }
  out.Printf("%s: valid\n", file.c_str());
  out.Finish();
  return kOk;
}

// ---- diagram -----------------------------------------------------------------------------------

std::string Quoted(const std::string& s)
{
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string HtmlEscaped(const std::string& s)
{
  std::string out;
  for (char c : s)
    out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : c == '"' ? "&quot;" : std::string(1, c);
  return out;
}

std::string Multiplicity(const corvexa::AttributeDef& a)
{
  const bool mandatory = a.mandatory();
  return a.multi_valued() ? (mandatory ? "1..*" : "0..*") : (mandatory ? "1" : "0..1");
}

// The schema as a class diagram in DOT: classes with their attributes and types, inheritance,
// relationships with their multiplicity, compositions with a diamond.
std::string Dot(const corvexa::Replica& replica)
{
  using corvexa::Type;
  std::ostringstream dot;
  dot << "digraph schema {\n  rankdir=BT;\n  node [shape=plaintext fontname=\"Helvetica\" fontsize=10];\n"
         "  edge [fontname=\"Helvetica\" fontsize=9];\n";
  const std::vector<corvexa::ClassDef> classes = replica.classes();
  for (const corvexa::ClassDef& c : classes) {
    dot << "  " << Quoted(c.name()) << " [label=<<table border=\"0\" cellborder=\"1\" cellspacing=\"0\">"
        << "<tr><td><b>" << HtmlEscaped(c.name()) << "</b></td></tr><tr><td align=\"left\" balign=\"left\">";
    for (const corvexa::AttributeDef& a : c.own_attributes())
      if (a.type() != Type::reference)
        dot << HtmlEscaped(a.name()) << " : " << TypeName(a.type()) << (a.multi_valued() ? "[*]" : "")
            << (a.mandatory() ? " {1}" : "") << "<br/>";
    dot << "</td></tr></table>>];\n";
  }
  for (const corvexa::ClassDef& c : classes) {
    const std::string name = c.name(), super = c.super_name();
    if (!super.empty()) dot << "  " << Quoted(name) << " -> " << Quoted(super) << " [arrowhead=empty];\n";
    for (const corvexa::AttributeDef& a : c.own_attributes()) {
      if (a.type() != Type::reference) continue;
      const std::vector<std::string> targets = a.targets();
      for (const std::string& target : targets.empty() ? std::vector<std::string>{name} : targets)
        dot << "  " << Quoted(name) << " -> " << Quoted(target) << " [label=" << Quoted(a.name())
            << " headlabel=" << Quoted(Multiplicity(a))
            << " dir=both arrowhead=vee arrowtail=" << (a.composition() ? "diamond" : "none") << "];\n";
    }
  }
  dot << "}\n";
  return dot.str();
}

// The picture's format: --format, else the output's extension; DOT on standard output.
std::string PictureFormat(const std::string& out, const std::string& format)
{
  if (!format.empty()) return format;
  if (out.empty() || out == "-") return "dot";
  const std::size_t dot = out.rfind('.');
  const std::string ext = dot == std::string::npos || out.find('/', dot) != std::string::npos ? "" : out.substr(dot + 1);
  if (ext == "dot" || ext == "gv") return "dot";
  if (ext == "svg" || ext == "png") return ext;
  Fail(kUsage, out + ": the diagram's format is not known from its name: give --format dot, svg or png");
}

// Draws DOT text with Graphviz's dot into out. dot reads the text from one pipe and writes the
// picture into another, read here and written through out, whose writes are checked (dot does not
// check its own). dot reads its whole input before it draws, so feeding it first cannot block.
void Draw(const std::string& text, Output& out, const std::string& format)
{
  int feed[2], result[2];
  if (pipe2(feed, O_CLOEXEC) != 0 || pipe2(result, O_CLOEXEC) != 0)
    Fail(kOther, out.Name() + ": cannot start Graphviz's dot: " + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, feed[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, result[1], STDOUT_FILENO);
  posix_spawnattr_t attributes;  // the tool's ignored SIGPIPE is not dot's
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  const std::string type = "-T" + format;
  const char* argv[] = {"dot", type.c_str(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "dot", &actions, &attributes, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(feed[0]);
  close(result[1]);
  for (std::size_t at = 0; spawned == 0 && at < text.size();) {  // dot's own failure says more than ours
    const ssize_t n = write(feed[1], text.data() + at, text.size() - at);
    if (n < 0 && errno != EINTR) break;
    at += n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  close(feed[1]);
  try {
    char picture[64 * 1024];
    for (ssize_t n; spawned == 0 && (n = read(result[0], picture, sizeof picture)) != 0;)
      if (n > 0) out.Write(picture, static_cast<std::size_t>(n));
      else if (errno != EINTR) break;
  } catch (...) {
    close(result[0]);  // dot, writing, then ends by SIGPIPE
    waitpid(pid, nullptr, 0);
    throw;
  }
  close(result[0]);
  int status = 0;
  while (spawned == 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (spawned != 0)
    Fail(kOther, out.Name() +
                     ": Graphviz's dot is not installed (Debian package graphviz); --format dot writes the DOT "
                     "text without it");
  CheckStop();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail(kOther, out.Name() + ": dot failed to draw the diagram");
}

void Diagram(const std::string& file, const std::string& schema, std::string out, const std::string& formatOption)
{
  const std::string format = PictureFormat(out, formatOption);
  if (out.empty() && format != "dot") out = file.substr(0, file.rfind('.')) + "." + format;
  Output output(out);
  const corvexa::Replica replica = Read(file, schema);
  const std::string text = Doing("reading the schema", [&] { return Dot(replica); });
  if (format == "dot")
    output.Write(text);
  else
    Draw(text, output, format);
  output.Finish();
}

// ---- dump --------------------------------------------------------------------------------------

// s with the characters of special behind a backslash and control characters as \u00XX.
std::string Backslashed(const std::string& s, const char* special)
{
  std::string out;
  for (unsigned char c : s) {
    if (c != 0 && std::strchr(special, c))
      out += '\\', out += static_cast<char>(c);
    else if (c < 0x20) {
      char u[8];
      std::snprintf(u, sizeof u, "\\u%04x", c);
      out += u;
    } else
      out += static_cast<char>(c);
  }
  return out;
}

std::string Escaped(const std::string& s, char format)
{
  if (format == 'j') return "\"" + Backslashed(s, "\"\\") + "\"";
  if (format == 'c' && s.find_first_of(",\"\n\r") != std::string::npos) {
    std::string out = "\"";
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
  }
  return s;
}

std::string Hex(const corvexa::bytes& b)
{
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const std::byte c : b) out += digits[std::to_integer<int>(c) >> 4], out += digits[std::to_integer<int>(c) & 15];
  return out;
}

// A date's milliseconds as the replica's XML writes them (xs:dateTime in UTC), for any year.
std::string IsoTime(long long ms)
{
  // Floor divisions, so that a date before 1970 counts back from its day; then the civil date of the
  // day (400-year eras of March-based years), which holds for every 64-bit count.
  const long long days = ms / 86'400'000 - (ms % 86'400'000 < 0);
  const long long inDay = ms % 86'400'000 + (ms % 86'400'000 < 0 ? 86'400'000 : 0);
  const long long z = days + 719'468, era = (z >= 0 ? z : z - 146'096) / 146'097;
  const long long dayOfEra = z - era * 146'097;
  const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long long mp = (5 * dayOfYear + 2) / 153, month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = era * 400 + yearOfEra + (month <= 2);
  char text[96];
  // Years before 1 as the replica's XML writes them: there is no year 0, so it is -0001.
  std::snprintf(text, sizeof text, "%s%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ", year <= 0 ? "-" : "",
                year <= 0 ? 1 - year : year, month, dayOfYear - (153 * mp + 2) / 5 + 1, inDay / 3'600'000,
                inDay / 60'000 % 60, inDay / 1000 % 60, inDay % 1000);
  return text;
}

std::string Number(double d)
{
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  char text[32];
  for (int digits = 15; digits <= 17; ++digits) {  // the shortest form that reads back as d
    std::snprintf(text, sizeof text, "%.*g", digits, d);
    if (std::strtod(text, nullptr) == d) break;
  }
  return text;
}

// The identifier of an instance ("" for none), as its text or "0x" and its bytes.
std::string IdOf(const corvexa::Instance& x)
{
  if (const std::optional<std::string> text = x.id()) return *text;
  const std::optional<corvexa::bytes> bytes = x.bytes_id();
  return bytes ? "0x" + Hex(*bytes) : "";
}

// The items of a row's value: its one value (single-valued) or its list, each shown as text.
template <class T, class Show>
std::vector<std::string> Items(const corvexa::Columns& b, std::size_t k, std::size_t r, bool multi, Show show)
{
  std::vector<std::string> items;
  if (!multi) return {show(b.get<T>(k, r))};
  for (const auto& v : b.get<std::vector<T>>(k, r)) items.push_back(show(v));
  return items;
}

// One value of a column's row, read, as text (j: JSON, quoted where JSON quotes; t, c: plain).
std::string ValueText(const corvexa::Columns& b, std::size_t k, std::size_t r, char format)
{
  if (!b.has_value(k, r)) return format == 'j' ? "null" : "";
  auto quote = [format](const std::string& s) { return format == 'j' ? Escaped(s, 'j') : s; };
  std::vector<std::string> items;
  using corvexa::Type;
  const bool multi = b.multi_valued(k);
  switch (b.type(k).value_or(Type::text)) {  // a column with a value was read: it has its type
    case Type::integer:
      items = Items<int>(b, k, r, multi, [](int v) { return std::to_string(v); });
      break;
    case Type::long_integer:  // every digit, in JSON too (a reader of JSON numbers as doubles loses some past 2^53)
      items = Items<std::int64_t>(b, k, r, multi, [](std::int64_t v) { return std::to_string(v); });
      break;
    case Type::floating:
      items = Items<double>(b, k, r, multi, [&](double v) { return std::isfinite(v) ? Number(v) : quote(Number(v)); });
      break;
    case Type::boolean:
      items = Items<bool>(b, k, r, multi, [](bool v) { return v ? "true" : "false"; });
      break;
    case Type::date:  // to the millisecond
      items = Items<corvexa::time_point>(b, k, r, multi, [&](corvexa::time_point t) {
        return quote(IsoTime(t.time_since_epoch().count()));
      });
      break;
    case Type::text:
      items = Items<std::string>(b, k, r, multi, quote);
      break;
    case Type::bytes:
      items = Items<corvexa::bytes>(b, k, r, multi, [&](const corvexa::bytes& v) { return quote("0x" + Hex(v)); });
      break;
    case Type::decimal:  // the plain text, a JSON number as it stands
      items = Items<corvexa::decimal>(b, k, r, multi, [](const corvexa::decimal& d) { return d.to_string(); });
      break;
    case Type::reference:
      items = Items<corvexa::Instance>(b, k, r, multi, [&](const corvexa::Instance& x) {
        const std::string id = IdOf(x);
        return quote(id.empty() ? "(instance without identifier)" : id);
      });
      break;
  }
  if (!multi) return items.empty() ? "" : items[0];
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
  return out + "]";
}

// The characters of UTF-8 text (its width in a table).
std::size_t Columns(const std::string& s)
{
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// One class's instances as rows (f: 't' table, 'j' JSON lines, 'c' CSV), read a page at a time so
// that the first rows go out early and a stop comes soon.
void DumpClass(Output& out, const std::string& file, const corvexa::Model& model, const std::string& name,
               std::size_t limit, char f)
{
  const std::size_t kPage = 4096;
  const std::string where = file + ": class " + name;
  corvexa::Columns batch;
  std::vector<std::string> header{"class", "id"};
  const corvexa::Instances set = Doing(where, [&] {
    for (const corvexa::AttributeDef& a : model.class_def().attributes()) header.push_back(a.name());
    for (std::size_t k = 2; k < header.size(); ++k) batch.add_column(header[k]);
    return model.instances();
  });
  auto csv = [&out](const std::vector<std::string>& line) {
    for (std::size_t k = 0; k < line.size(); ++k)
      out.Printf("%s%s", Escaped(line[k], 'c').c_str(), k + 1 < line.size() ? "," : "\n");
  };
  std::vector<std::vector<std::string>> table;  // a table's rows, kept until its widths are known
  if (f == 'c') csv(header);
  if (f == 't') table.push_back(header);
  const std::size_t count = std::min(set.size(), limit);
  for (std::size_t first = 0; first < count; first += kPage) {
    CheckStop();
    std::vector<std::vector<std::string>> rows = Doing(where, [&] {
      std::vector<corvexa::Instance> page;
      for (std::size_t r = first; r < count && r < first + kPage; ++r) page.push_back(set.at(r));
      if (batch.columns() > 0) batch.read(page);
      std::vector<std::vector<std::string>> texts;
      for (std::size_t r = 0; r < page.size(); ++r) {
        std::vector<std::string> row{name, IdOf(page[r])};
        for (std::size_t k = 0; k < batch.columns(); ++k) row.push_back(ValueText(batch, k, r, f));
        texts.push_back(std::move(row));
      }
      return texts;
    });
    for (std::vector<std::string>& row : rows) {
      if (f == 'j') {
        out.Printf("{\"class\": %s, \"id\": %s", Escaped(row[0], 'j').c_str(),
                   row[1].empty() ? "null" : Escaped(row[1], 'j').c_str());
        for (std::size_t k = 2; k < row.size(); ++k)
          out.Printf(", %s: %s", Escaped(header[k], 'j').c_str(), row[k].c_str());
        out.Printf("}\n");
      } else if (f == 'c') {
        csv(row);
      } else {
        table.push_back(std::move(row));
      }
    }
  }
  if (f != 't') return;
  std::vector<std::size_t> width;
  for (const auto& row : table)
    for (std::size_t k = 0; k < row.size(); ++k)
      width.resize(std::max(width.size(), k + 1)), width[k] = std::max(width[k], Columns(row[k]));
  for (const auto& row : table)
    for (std::size_t k = 0; k < row.size(); ++k)
      out.Printf("%s%s", row[k].c_str(),
                 k + 1 < row.size() ? std::string(width[k] - Columns(row[k]) + 2, ' ').c_str() : "\n");
}

// The names, as "a, b, c".
std::string Joined(const std::vector<std::string>& names)
{
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// A folder for one file per class: one that exists, or a name that ends with '/' (made if needed).
bool IsFolder(const std::string& path)
{
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (path.empty() || path.back() != '/') return false;
  if (mkdir(path.c_str(), 0777) != 0) Fail(kOther, path + ": cannot make the folder: " + std::strerror(errno));
  return true;
}

void Dump(const std::string& file, const std::string& schema, const std::string& only, std::size_t limit,
          const std::string& format, const std::string& output)
{
  const bool folder = !output.empty() && output != "-" && IsFolder(output);
  std::unique_ptr<Output> shared(folder ? nullptr : new Output(output));
  const corvexa::Replica replica = Read(file, schema);
  std::vector<corvexa::Model> models;
  std::vector<std::string> names;
  Doing(file, [&] {
    for (const corvexa::Model& m : replica.models()) {
      std::string name = m.name();
      if (!only.empty() && name != only) continue;
      models.push_back(m);
      names.push_back(std::move(name));
    }
  });
  if (models.empty() && !only.empty()) Fail(kUsage, file + ": no class '" + only + "'");
  if (format == "csv" && !folder && models.size() > 1)
    Fail(kUsage, file + ": CSV holds one class per output and the file has " + std::to_string(models.size()) +
                     " (" + Joined(names) + "): give --class CLASS, or -o FOLDER/ for one file per class");
  const std::string extension = format == "table" ? ".txt" : "." + format;
  for (std::size_t m = 0; m < models.size(); ++m) {
    if (shared) {
      DumpClass(*shared, file, models[m], names[m], limit, format[0]);
      continue;
    }
    Output own(output + (output.back() == '/' ? "" : "/") + names[m] + extension);
    DumpClass(own, file, models[m], names[m], limit, format[0]);
    own.Finish();
  }
  if (shared) shared->Finish();
}

// ---- diff --------------------------------------------------------------------------------------

// A replica to compare: --schema serves whichever of the two is an XML document. An invalid file
// exits kOther, not kInvalid, so that diff's exit 1 only ever means "they differ".
corvexa::Replica ReadToCompare(const std::string& file, const std::string& schema)
{
  const Form form = Detect(file);
  try {
    return Read(file, form == Form::Xml || form == Form::XmlWithSchema || form == Form::Document ? schema : std::string());
  } catch (Failure& f) {
    if (f.code == kInvalid) f.code = kOther;
    throw;
  }
}

// A difference as one JSON object: the fields it has, texts escaped.
std::string Json(const corvexa::Difference& d)
{
  auto text = [](const std::optional<std::string>& t) { return t ? Escaped(*t, 'j') : std::string("null"); };
  std::string s = "{\"kind\":" + Escaped(corvexa::to_string(d.kind), 'j') + ",\"class\":" + Escaped(d.class_name, 'j');
  if (!d.attribute.empty()) s += ",\"attribute\":" + Escaped(d.attribute, 'j');
  if (!d.property.empty()) s += ",\"property\":" + Escaped(d.property, 'j');
  if (d.match != corvexa::Difference::Match::none)
    s += std::string(",\"match\":\"") + (d.match == corvexa::Difference::Match::identifier ? "identifier" : "position") + "\"";
  if (d.identifier) s += ",\"id\":" + Escaped(*d.identifier, 'j');
  if (d.position_a >= 0) s += ",\"position_a\":" + std::to_string(d.position_a);
  if (d.position_b >= 0) s += ",\"position_b\":" + std::to_string(d.position_b);
  if (d.kind == corvexa::Difference::Kind::value_differs || !d.property.empty())
    s += ",\"a\":" + text(d.a) + ",\"b\":" + text(d.b);
  return s + "}\n";
}

// A difference as one line of text: control characters in its values escaped, so a line is a difference.
std::string Line(const corvexa::Difference& d) { return Backslashed(corvexa::to_string(d), "") + "\n"; }

// Streams the differences of two replica files; 0 when there are none, 1 when there are.
int Diff(const std::string& left, const std::string& right, const std::string& schema, const std::string& format)
{
  const corvexa::Replica a = ReadToCompare(left, schema);
  const corvexa::Replica b = ReadToCompare(right, schema);
  Output out("-");
  long long count = 0;
  Doing("comparing " + left + " with " + right, [&] {
    corvexa::diff(a, b, [&](const corvexa::Difference& d) {
      out.Write(format == "jsonl" ? Json(d) : Line(d));
      if (++count % 4096 == 0) CheckStop();
      return true;
    });
  });
  out.Finish();
  return count == 0 ? kOk : kInvalid;
}

// The versions of the tool, of the library it runs with and of the replica jar that library starts.
void Versions()
{
  Output out("-");
  out.Printf("corvexa %s\nlibrary %s\n", CORVEXA_VERSION, CorvexaVersion());
  // The library binds the jar only when it is of the library's own version, and otherwise fails
  // naming both: a started library means a jar of that version.
  Doing("starting the replica jar", [] { (void)corvexa::Replica::create(); });
  out.Printf("replica jar %s\n", CorvexaVersion());
  out.Finish();
}

}  // namespace

int main(int argc, char** argv)
{
  // A closed output shows as a failed write (EPIPE), which stops the work; see Output.h.
  std::signal(SIGPIPE, SIG_IGN);
  CatchInterrupt();
  CLI::App app{
      "corvexa: look into, check, convert, draw, dump and compare replica files.\n"
      "Exit codes: 0 ok, 1 the document or data is invalid (diff: the replicas differ), 2 usage error, 3 anything else. An output\n"
      "whose reader has gone (a pipe into head) stops the work quietly: the tool then ends by SIGPIPE\n"
      "(the shell shows 141), as Unix tools do; Ctrl-C ends it by SIGINT (130). OUT '-' is standard output."};
  app.require_subcommand(0, 1);
  bool version = false;
  app.add_flag("--version", version, "The versions of the tool, the library and the replica jar");
  std::vector<std::string> files;
  std::string in, out, to, schema, format, only, dumpFormat = "table", diffFormat = "text";
  bool withSchema = true, withState = false;
  std::size_t limit = 1000000000;
  auto schemaOption = [&schema](CLI::App* sub) {
    sub->add_option("--schema", schema,
                    "The class schema (XSD) of an XML document that has none of its own, or the schema of a "
                    "document of your own")
        ->check(CLI::ExistingFile);
  };

  CLI::App* info = app.add_subcommand("info", "The form, size, classes (attributes, instances) of each file.");
  info->add_option("FILE", files, "Replica files: XML, XSD or binary")->required()->check(CLI::ExistingFile);
  schemaOption(info);
  CLI::App* convert = app.add_subcommand("convert", "Any form to any form, streamed.");
  convert->add_option("IN", in, "The file to read")->required()->check(CLI::ExistingFile);
  convert
      ->add_option("OUT", out,
                   "The file to write (its form from --to, else its extension .xml, .xsd, .bin); '-': standard "
                   "output (XML unless --to says otherwise)")
      ->required();
  convert->add_option("--to", to, "xml, binary, compressed, xsd or document (of the user's schema read with --schema)")
      ->check(CLI::IsMember({"xml", "binary", "compressed", "xsd", "document"}));
  convert->add_flag("--with-schema,!--without-schema", withSchema,
                    "XML: embed the schema (the default, so that the document reads back on its own)");
  convert->add_flag("--with-state", withState, "XML: write the pending changes");
  schemaOption(convert);
  CLI::App* validate = app.add_subcommand("validate", "Read with validation on and check every constraint.");
  validate->add_option("FILE", in, "The replica file")->required()->check(CLI::ExistingFile);
  schemaOption(validate);
  CLI::App* diagram = app.add_subcommand("diagram", "The schema as a class diagram.");
  diagram->add_option("FILE", in, "The replica or schema file")->required()->check(CLI::ExistingFile);
  diagram->add_option("-o,--output", out, "The file to write (default: DOT on standard output; '-': standard output)");
  diagram->add_option("--format", format, "dot, svg or png (svg and png through Graphviz's dot); default: -o's extension")
      ->check(CLI::IsMember({"dot", "svg", "png"}));
  schemaOption(diagram);
  CLI::App* dump = app.add_subcommand("dump", "Instances as rows.");
  dump->add_option("FILE", in, "The replica file")->required()->check(CLI::ExistingFile);
  dump->add_option("--class", only, "Only this class");
  dump->add_option("--limit", limit, "At most this many instances per class")->check(CLI::PositiveNumber);
  dump->add_option("--format", dumpFormat, "table, jsonl or csv (CSV: one class per output)")
      ->check(CLI::IsMember({"table", "jsonl", "csv"}));
  dump->add_option("-o,--output", out,
                   "The file to write (default: standard output); a folder (existing, or a name ending with '/'): "
                   "one file per class, CLASS.txt, .jsonl or .csv");
  schemaOption(dump);
  CLI::App* compare = app.add_subcommand(
      "diff", "The differences between two replicas, one per line: exit 0 when equal, 1 when they differ, 3 when a "
              "file cannot be read.");
  compare->add_option("A", in, "The first (old) replica file, of any form")->required()->check(CLI::ExistingFile);
  compare->add_option("B", out, "The second (new) replica file, of any form")->required()->check(CLI::ExistingFile);
  compare->add_option("--format", diffFormat, "text (the default) or jsonl")->check(CLI::IsMember({"text", "jsonl"}));
  schemaOption(compare);

  try {
    app.parse(argc, argv);
    if (!version && app.get_subcommands().empty()) throw CLI::RequiredError("A subcommand");
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kUsage;
  }
  try {
    if (version) return Versions(), kOk;
    StartProgress();
    if (info->parsed()) Info(files, schema);
    if (convert->parsed()) Convert(in, schema, out, to, withSchema, withState);
    if (validate->parsed()) return Validate(in, schema);
    if (diagram->parsed()) Diagram(in, schema, out, format);
    if (dump->parsed()) Dump(in, schema, only, limit, dumpFormat, out);
    if (compare->parsed()) return Diff(in, out, schema, diffFormat);
    return kOk;
  } catch (const Stopped& stopped) {
    DieBy(stopped.signal);
  } catch (const Failure& f) {
    std::fflush(stdout);
    std::fprintf(stderr, "corvexa: %s\n", f.message.c_str());
    return f.code;
  }
}
