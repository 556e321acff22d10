#include "Replicas.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>

#include "Output.h"

namespace corvexa_tool {

void Fail(int code, const std::string& message) { throw Failure{code, message}; }

void Fail(const corvexa::Error& error, const std::string& what)
{
  // a stop asked for by Ctrl-C or a closed output is not a failure to report
  if (const int signal = StopSignal()) throw Stopped{signal};
  std::string cause = error.what();
  // A Java exception's cause, when its own words say more than a chain of exceptions
  // ("; caused by java.io.Some: its words").
  const std::vector<std::string>& p = error.parameters();
  const std::size_t colon = p.size() == 4 ? p[3].find(": ") : std::string::npos;
  static const std::regex javaName("[a-z][a-z0-9_]*(\\.[a-z][a-z0-9_]*)+\\.[A-Z][A-Za-z0-9_$]*");
  if (colon != std::string::npos && !std::regex_search(p[3].substr(colon + 2), javaName))
    cause += " (" + p[3].substr(colon + 2) + ")";
  for (char& c : cause)
    if (c == '\n' || c == '\r') c = ' ';
  using K = corvexa::ErrorKind;
  const K kind = error.kind();
  // the replica's document errors name their file themselves
  Fail(kind == K::document || kind == K::limit || kind == K::constraint ? kInvalid : kOther,
       cause.find(what) != std::string::npos ? cause : what + ": " + cause);
}

const char* FormName(Form form)
{
  switch (form) {
    case Form::Xml:
      return "XML document";
    case Form::XmlWithSchema:
      return "XML document with its schema";
    case Form::Binary:
      return "binary replica";
    case Form::Compressed:
      return "compressed binary replica";
    case Form::Xsd:
      return "XSD schema";
    case Form::Document:
      return "document of a user's schema";
  }
  return "?";  // every form has its case above: -Wswitch names a new one that lacks it
}

namespace {

bool Exists(const std::string& path)
{
  struct stat s;
  return stat(path.c_str(), &s) == 0;
}

// The local name of the next start tag at or after at (prolog, comments and declarations
// skipped); empty when there is none in the text.
std::string NextElement(const std::string& text, std::size_t& at)
{
  while ((at = text.find('<', at)) != std::string::npos) {
    ++at;
    if (at < text.size() && (text[at] == '?' || text[at] == '!' || text[at] == '/')) continue;
    std::size_t end = at;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != '>' &&
           text[end] != '/')
      ++end;
    const std::string name = text.substr(at, end - at);
    const std::size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
  }
  return "";
}

// A document in UTF-16 or UTF-32 (by its byte order mark or the zero bytes around its first '<')
// as one byte per unit, so that its markup reads as ASCII; any other text as it is.
std::string AsciiMarkup(const std::string& head)
{
  auto byte = [&head](std::size_t i) { return i < head.size() ? static_cast<unsigned char>(head[i]) : 0x100u; };
  std::size_t width = 1, low = 0;  // bytes per unit, and which of them is the low one
  if (byte(0) == 0 && byte(1) == 0)
    width = 4, low = 3;  // 00 00 FE FF, 00 00 00 3C
  else if (byte(2) == 0 && byte(3) == 0 && (byte(1) == 0 || byte(0) == 0xFF))
    width = 4;  // FF FE 00 00, 3C 00 00 00
  else if ((byte(0) == 0xFE && byte(1) == 0xFF) || byte(0) == 0)
    width = 2, low = 1;  // FE FF, 00 3C
  else if ((byte(0) == 0xFF && byte(1) == 0xFE) || byte(1) == 0)
    width = 2;  // FF FE, 3C 00
  if (width == 1) return head;
  std::string narrow;
  for (std::size_t i = 0; i + width <= head.size(); i += width) {
    bool ascii = static_cast<unsigned char>(head[i + low]) < 0x80;
    for (std::size_t k = 0; k < width; ++k) ascii = ascii && (k == low || head[i + k] == 0);
    narrow += ascii ? head[i + low] : '?';
  }
  return narrow;
}

// The first bytes of a file, which the replica's readers then read whole: a regular file.
std::string Head(const std::string& path)
{
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    Fail(kUsage, path + ": not a regular file (the tool reads replica files, not pipes or devices)");
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(kOther, path + ": " + (Exists(path) ? "the file cannot be read" : "no such file"));
  std::string head(64 * 1024, '\0');
  in.read(&head[0], static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head;
}

// The replica's name on a document's root element, when the document is in UTF-8 and writes the
// name plainly (no character reference); else "replica".
std::string DocumentName(const std::string& path)
{
  const std::string head = Head(path);
  std::size_t at = 0;
  if (AsciiMarkup(head) != head || NextElement(head, at) != "replica") return "replica";
  static const std::regex name("\\sname\\s*=\\s*([\"'])([^\"'&<]*)\\1");
  std::smatch match;
  const std::string tag = head.substr(at, head.find('>', at) - at);
  return std::regex_search(tag, match, name) ? match[2].str() : "replica";
}

}  // namespace

Form Detect(const std::string& path)
{
  std::string head = Head(path);
  if (head.compare(0, 4, "CVRB") == 0) return head.size() > 5 && (head[5] & 1) ? Form::Compressed : Form::Binary;
  head = AsciiMarkup(head);
  std::size_t at = 0;
  const std::string root = NextElement(head, at);
  if (root == "schema") return Form::Xsd;
  if (root == "replica") return NextElement(head, at) == "schema" ? Form::XmlWithSchema : Form::Xml;
  if (!root.empty()) return Form::Document;
  Fail(kInvalid, path + ": not a replica document, an XSD schema or a binary replica (no XML element, no binary header)");
}

bool FormOfName(const std::string& path, Form& form)
{
  const std::size_t dot = path.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
  if (ext == "xml")
    form = Form::Xml;
  else if (ext == "xsd")
    form = Form::Xsd;
  else if (ext == "bin")
    form = Form::Binary;
  else
    return false;
  return true;
}

namespace {

corvexa::Replica ReadForm(const std::string& path, Form form)
{
  return Doing(path, [&] {
    if (form == Form::Xsd) {
      corvexa::Replica replica = corvexa::Replica::create("schema");
      replica.insert_schema_file(path);
      return replica;
    }
    if (form == Form::Binary || form == Form::Compressed) return corvexa::Replica::read_binary_file(path);
    return corvexa::Replica::read_xml_file(path);
  });
}

}  // namespace

corvexa::Replica Read(const std::string& path, const std::string& schema)
{
  const Form form = Detect(path);
  if (form == Form::Document) {
    if (schema.empty()) {
      std::size_t at = 0;
      Fail(kInvalid, path + ": not a replica document, an XSD schema or a binary replica (its first element is '" +
                       NextElement(AsciiMarkup(Head(path)), at) + "'): give the schema of a document of your own "
                       "with --schema XSD");
    }
    return Doing(path, [&] { return corvexa::Replica::read_document_file(path, schema); });
  }
  if (schema.empty()) return ReadForm(path, form);
  if (form != Form::Xml && form != Form::XmlWithSchema)
    Fail(kUsage, path + ": --schema names the schema of an XML document, and this is a " + FormName(form));
  corvexa::Replica replica = Doing(path, [&] { return corvexa::Replica::create(DocumentName(path)); });
  Doing(schema, [&] { replica.insert_schema_file(schema); });
  Doing(path, [&] { replica.populate_from_xml_file(path); });
  return replica;
}

namespace {

// The library writes files: standard output gets the replica through a temporary file, streamed
// both ways (the document is never whole in memory), and removed on every path.
struct Temporary {
  std::string path;
  Temporary()
  {
    const char* folder = std::getenv("TMPDIR");
    path = std::string(folder && *folder ? folder : "/tmp") + "/corvexa-XXXXXX";
    const int fd = mkstemp(&path[0]);
    if (fd < 0) Fail(kOther, path + ": cannot make a temporary file: " + std::strerror(errno));
    close(fd);
  }
  ~Temporary() { unlink(path.c_str()); }
};

void WriteFile(const corvexa::Replica& replica, const std::string& file, Form form, bool withSchema, bool withState)
{
  if (form == Form::Xsd)
    replica.write_xsd_file(file);
  else if (form == Form::Binary || form == Form::Compressed)
    replica.write_binary_file(file, form == Form::Compressed ? corvexa::Compression::on : corvexa::Compression::off);
  else if (form == Form::Document)
    replica.write_document_file(file);
  else
    replica.write_xml_file(file, withSchema, withState);
}

}  // namespace

void Write(const corvexa::Replica& replica, const std::string& path, Form form, bool withSchema, bool withState)
{
  withSchema = withSchema || form == Form::XmlWithSchema;
  if (path != "-") {
    Doing(path, [&] { WriteFile(replica, path, form, withSchema, withState); });
    return;
  }
  if ((form == Form::Binary || form == Form::Compressed) && isatty(STDOUT_FILENO))
    Fail(kUsage, "standard output: a binary replica is not written to a terminal: redirect it, or give a file");
  Output out("-");
  const Temporary temporary;
  Doing(out.Name(), [&] { WriteFile(replica, temporary.path, form, withSchema, withState); });
  std::ifstream in(temporary.path, std::ios::binary);
  char chunk[64 * 1024];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) out.Write(chunk, static_cast<std::size_t>(in.gcount()));
  if (in.bad()) Fail(kOther, temporary.path + ": the temporary file cannot be read back");
  out.Finish();
}

const char* TypeName(corvexa::Type type)
{
  static const char* const names[] = {"Integer", "Double", "String", "Date", "Boolean",
                                      "Binary",  "Relationship", "Long", "Decimal"};
  const auto k = static_cast<std::size_t>(type);
  return k < sizeof names / sizeof *names ? names[k] : "?";
}

// ---- Progress ----------------------------------------------------------------------------------

namespace {

struct Bar {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  bool tty = false;
};

bool ShowProgress(Bar& bar, long long done, long long total)
{
  const bool late = std::chrono::steady_clock::now() - bar.start > std::chrono::seconds(1);
  if (bar.tty && late && total > 0) {
    const int filled = static_cast<int>(30 * done / total);
    std::fprintf(stderr, "\r[%-30s] %3d%%", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 static_cast<int>(100 * done / total));
    if (done == total) std::fprintf(stderr, "\r%40s\r", "");
  }
  if (done == total) bar.start = std::chrono::steady_clock::now();  // the next operation's second
  return StopSignal() == 0;
}

}  // namespace

void StartProgress()
{
  static Bar bar;
  bar.tty = isatty(STDERR_FILENO) != 0;
  Doing("starting the replica jar", [] {
    corvexa::Replica::set_progress_handler([](long long done, long long total) { return ShowProgress(bar, done, total); });
  });
  // The JVM has started: the handler set now is the one in force, whatever the JVM's options.
  CatchInterrupt();
}

}  // namespace corvexa_tool
