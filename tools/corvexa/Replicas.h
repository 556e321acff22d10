// What the corvexa tool does with replica files: the forms it recognises by their content, reading
// and writing each, and the failures it reports (one sentence and an exit code).
#pragma once

#include <string>
#include <vector>

#include "corvexa/corvexa.hpp"

namespace corvexa_tool {

// Exit codes, as documented in the tool's help.
enum Exit : int { kOk = 0, kInvalid = 1, kUsage = 2, kOther = 3 };

// A failure of the tool: the exit code and one sentence naming the file and the cause.
struct Failure {
  int code;
  std::string message;
};
[[noreturn]] void Fail(int code, const std::string& message);
// Fails with a library error's sentence, led by what (the file or the step) unless the sentence
// names it already; the exit code follows the error's kind (kInvalid for a document, data or a
// limit it passed, else kOther). Throws Stopped (Output.h) instead when the operation stopped
// because Ctrl-C or a closed standard output asked for it.
[[noreturn]] void Fail(const corvexa::Error& error, const std::string& what);
// Runs step (a call of the library) and answers its result; its corvexa::Error fails as above.
template <class Step>
auto Doing(const std::string& what, Step step) -> decltype(step())
{
  try {
    return step();
  } catch (const corvexa::Error& error) {
    Fail(error, what);
  }
}

// Document: a document of a user's own schema, read and written with that schema (--schema).
enum class Form { Xml, XmlWithSchema, Binary, Compressed, Xsd, Document };
const char* FormName(Form form);
// The form of a file, from its first bytes (not its name); fails for anything else.
Form Detect(const std::string& path);
// The form a name's extension asks for (.xml, .xsd, .bin); false when it asks for none.
bool FormOfName(const std::string& path, Form& form);

// A replica read from a file of any form (an XSD gives the schema without instances), or from an
// XML document whose schema is the XSD file schema (when not empty): a replica document without
// one, or a document of the user's own schema. Reading fails with kInvalid for
// a document or data the readers refuse, kOther when the file cannot be read.
corvexa::Replica Read(const std::string& path, const std::string& schema);
// Writes the replica in a form (XML with or without schema and states, or a document of the user's
// schema it was read with), streamed to a file that
// replaces path whole, or to standard output when path is "-".
void Write(const corvexa::Replica& replica, const std::string& path, Form form, bool withSchema, bool withState);

// The name of a value type in the schema ("Integer", "String", ...).
const char* TypeName(corvexa::Type type);

// The calling thread's progress bar on standard error (only when it is a terminal, and only for
// work that lasts more than about a second). Starts the JVM; from then on Ctrl-C, or standard
// output's reader going away, stops the operation through the handler (see Output.h).
void StartProgress();

}  // namespace corvexa_tool
