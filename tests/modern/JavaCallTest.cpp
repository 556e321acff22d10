// corvexa::java::call_static against the test doubles' class JavaCalls: every argument and answer
// type, and each failure as corvexa::Error naming the call, with no reference left behind.
#include <gtest/gtest.h>

#include <functional>

#include "VLXJBXJNIUtilities.h"
#include "corvexa/java.hpp"

using namespace corvexa;
using java::call_static;

namespace {

// The class is named in slash form here; the dotted form used later is accepted too.
const char kCalls[] = "com/velmora/tessara/testdoubles/JavaCalls";

// The JNI signature is built at compile time: Replica becomes an object type, std::string becomes
// String, and int, long long, double and bool become I, J, D and Z. The answer type follows the
// closing parenthesis.
static_assert(std::string_view(java::detail::signature<Replica, Replica, std::string, int, long long, double, bool>
                                   .data()) == "(Lcom/velmora/tessara/kdmreplica/Replica;Ljava/lang/String;IJDZ)"
                                               "Lcom/velmora/tessara/kdmreplica/Replica;");
// No arguments and no answer give the shortest signature.
static_assert(std::string_view(java::detail::signature<void>.data()) == "()V");

}  // namespace

TEST(JavaCall, EveryArgumentAndAnswerType)
{
  Replica in = Replica::create("in");
  // describe renames its Replica argument by joining all the arguments with '|', then answers with
  // that same replica. 1LL << 40 shows up as 1099511627776.
  const Replica out = call_static<Replica>(kCalls, "describe", in, std::string("h\xC3\xA9llo \xF0\x9F\x98\x80"), -7,
                                           1LL << 40, 2.5, true);
  EXPECT_EQ("in|h\xC3\xA9llo \xF0\x9F\x98\x80|-7|1099511627776|2.5|true", in.name());
  // Equal proxies show the answer wraps the same Java object that was passed in, not a copy.
  EXPECT_EQ(in.proxy(), out.proxy());  // the same Java object
  EXPECT_EQ("made", call_static<Replica>("com.velmora.tessara.testdoubles.JavaCalls", "create", "made").name());

  in.define(ClassDeclaration("Part"));
  const Instance part = in.model("Part").create();
  EXPECT_EQ(part, call_static<Instance>(kCalls, "first", in.model("Part")));
  EXPECT_EQ("Part", call_static<Model>(kCalls, "modelOf", in, part).name());

  EXPECT_EQ(3, call_static<int>(kCalls, "length", std::string_view("\xF0\x9F\x98\x80x")));
  // A null const char* reaches Java as null, and length answers -1 for it.
  EXPECT_EQ(-1, call_static<int>(kCalls, "length", static_cast<const char*>(nullptr)));
  // -(2^61) doubled is -(2^62), which still fits a 64-bit long, so the long long crosses both ways
  // without loss.
  EXPECT_EQ(-(1LL << 62), call_static<long long>(kCalls, "twice", -(1LL << 61)));
  EXPECT_EQ(-0.75, call_static<double>(kCalls, "half", -1.5));
  EXPECT_FALSE(call_static<bool>(kCalls, "not", true));
  EXPECT_EQ("\xF0\x9F\x98\x80" "ba", call_static<std::string>(kCalls, "reversed", "ab\xF0\x9F\x98\x80"));
  // A null argument comes back as an empty std::string.
  EXPECT_EQ("", call_static<std::string>(kCalls, "reversed", static_cast<const char*>(nullptr)));
}

TEST(JavaCall, FailuresThrowNamingTheCallAndLeaveNoReference)
{
  // Each case pairs a failing call with a fragment its detail() must contain. "other signature"
  // fails because length is looked up with an int argument, (I)I, which does not exist.
  const struct {
    const char* what;
    std::function<void()> call;
    const char* expected;  // in detail()
  } cases[] = {
      {"unknown class", [] { call_static(kCalls + std::string("Nope"), "fail", "x"); }, "NoClassDefFoundError"},
      {"unknown method", [] { call_static(kCalls, "absent", 1); }, "method 'absent' with signature '(I)V'"},
      {"other signature", [] { call_static<int>(kCalls, "length", 1); }, "method 'length' with signature '(I)I'"},
      {"Java exception", [] { call_static(kCalls, "fail", "boom"); }, "java.lang.IllegalStateException: boom"},
      {"null answer", [] { call_static<Replica>(kCalls, "none"); }, "answered null, not a corvexa::Replica"},
      {"empty handle", [] { call_static<Replica>(kCalls, "describe", Replica(), "", 0, 0LL, 0.0, false); },
       "argument 1 is an empty corvexa::Replica handle"},
      {"bad UTF-8", [] { call_static<int>(kCalls, "length", "ok\xFF"); }, "the byte at offset 2"},
      {"NUL in a name", [] { call_static(std::string("a\0b", 3), "fail", "x"); }, "hold no NUL byte"},
  };
  // Repeated on this native thread: a leaked local reference would exceed the JNI check's capacity.
  const long globals = VLXJBXJNIUtilities::GetGlobalRefCount();
  // Twenty rounds of every failure: a local reference kept by any failure path would pile up on
  // this thread.
  for (int round = 0; round < 20; ++round) {
    for (const auto& c : cases) {
      try {
        c.call();
        ADD_FAILURE() << c.what << ": no exception";
      } catch (const Error& e) {
        EXPECT_LT(e.code(), 0) << c.what;
        EXPECT_NE(std::string::npos, e.detail().find(c.expected)) << c.what << ": " << e.detail();
        // The detail must begin with the call's name, not merely contain it.
        EXPECT_EQ(0u, e.detail().find("corvexa::java::call_static")) << c.what;
      }
    }
    // A successful call after the failures shows the thread is left able to call Java.
    EXPECT_EQ("r", call_static<Replica>(kCalls, "create", "r").name());
  }
  // Global references are counted before and after, so no failure or success may keep one.
  EXPECT_EQ(globals, VLXJBXJNIUtilities::GetGlobalRefCount());
}
