#include "VLXJBXJNIUtilities.h"

#include "VLXError.h"
#include "VLXJBXException.h"
#include "VLXJBXInternal.h"
#include "VLXJBXJvmOptions.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

using VLXJBXDetail::LocalRef;
using VLXJBXDetail::Raise;

namespace {
const char kReplicaJar[] = "corvexa-replica.jar";
const char kAttachedThreadPrefix[] = "VLXJBX-attached-";

// The process's JVM, published once it is found or created.
std::atomic<JavaVM*> g_vm{nullptr};
// Guards the start of the JVM and remembers a failed start (a JVM cannot be created twice).
std::mutex g_startMutex;
bool g_startFailed = false;
std::string g_startFailure;

// The environment of threads whose attachment the bridge controls: the threads it attached and
// the thread that created the JVM. Other threads (Java threads calling native code, threads
// attached by someone else) ask the JVM each time: whoever attached them may detach them.
thread_local JNIEnv* t_env = nullptr;

// Detaches, at thread exit, the threads the bridge attached (the key's value is the JVM). Key
// destructors do not run for the main thread when the process exits, which is what we want:
// the JVM outlives it.
pthread_key_t g_detachKey;
bool g_detachKeyReady = false;
std::once_flag g_detachKeyOnce;

std::atomic<long> g_attachSerial{0};
std::atomic<long> g_globalRefs{0};

// The Java thread of the bridge's own attachment of the calling thread (a weak reference). The
// application may detach that attachment and attach the thread itself, and its new environment
// may have the old one's address; the Java thread tells the two apart.
thread_local jweak t_ownThread = nullptr;

// The calling thread's java.lang.Thread (a local reference), or null.
jobject CurrentJavaThread(JNIEnv* env)
{
  LocalRef cls(env, env->FindClass("java/lang/Thread"));
  const jmethodID current =
      cls.get() ? env->GetStaticMethodID(static_cast<jclass>(cls.get()), "currentThread", "()Ljava/lang/Thread;")
                : nullptr;
  jobject thread = current ? env->CallStaticObjectMethod(static_cast<jclass>(cls.get()), current) : nullptr;
  if (env->ExceptionCheck()) env->ExceptionClear();
  return thread;
}

// Marks the calling thread's attachment as the bridge's own: it is detached at thread exit.
void OwnAttachment(JavaVM* vm, JNIEnv* env)
{
  if (g_detachKeyReady) pthread_setspecific(g_detachKey, vm);
  if (t_ownThread) env->DeleteWeakGlobalRef(t_ownThread);
  LocalRef thread(env, CurrentJavaThread(env));
  t_ownThread = thread.get() ? env->NewWeakGlobalRef(thread.get()) : nullptr;
}

// Detaches the thread at its exit when it is still attached through the bridge's own attachment.
void DetachAtThreadExit(void* value)
{
  t_env = nullptr;
  JavaVM* vm = static_cast<JavaVM*>(value);
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_8) != JNI_OK) return;
  bool own = true;
  if (t_ownThread && !env->ExceptionCheck()) {
    LocalRef thread(env, CurrentJavaThread(env));
    own = env->IsSameObject(t_ownThread, thread.get());
  }
  if (t_ownThread) env->DeleteWeakGlobalRef(t_ownThread);
  t_ownThread = nullptr;
  if (own) vm->DetachCurrentThread();
}

void MakeDetachKey()
{
  std::call_once(g_detachKeyOnce,
                 [] { g_detachKeyReady = pthread_key_create(&g_detachKey, &DetachAtThreadExit) == 0; });
}

const char* JniCodeText(jint code)
{
  switch (code) {
    case JNI_ERR:
      return "unknown error";
    case JNI_EDETACHED:
      return "thread detached";
    case JNI_EVERSION:
      return "JNI version not supported";
    case JNI_ENOMEM:
      return "not enough memory";
    case JNI_EEXIST:
      return "a Java virtual machine already exists";
    case JNI_EINVAL:
      return "invalid arguments, such as an unrecognised option";
    default:
      return "unexpected code";
  }
}

// The directories the dynamic loader searches for a library this one loads: its run path first.
std::vector<std::string> RunPathDirectories()
{
  std::vector<std::string> directories;
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&RunPathDirectories), &info) == 0 || !info.dli_fname) return directories;
  void* self = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (!self) return directories;
  Dl_serinfo size;
  if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0) {
    std::vector<char> buffer(size.dls_size);
    Dl_serinfo* paths = reinterpret_cast<Dl_serinfo*>(buffer.data());
    if (dlinfo(self, RTLD_DI_SERINFOSIZE, paths) == 0 && dlinfo(self, RTLD_DI_SERINFO, paths) == 0)
      for (unsigned i = 0; i < paths->dls_cnt; ++i) directories.emplace_back(paths->dls_serpath[i].dls_name);
  }
  dlclose(self);
  return directories;
}

}  // namespace

VLXJBXDetail::Jvm VLXJBXDetail::LoadJvmFrom(bool fromProcess, const std::vector<std::string>& candidates)
{
  Jvm found;
  auto take = [&found](void* handle, const std::string& path) {
    found.create = reinterpret_cast<decltype(found.create)>(dlsym(handle, "JNI_CreateJavaVM"));
    found.created = reinterpret_cast<decltype(found.created)>(dlsym(handle, "JNI_GetCreatedJavaVMs"));
    if (found.create && found.created)
      found.path = path;
    else
      found.create = nullptr, found.created = nullptr;
    return found.create != nullptr;
  };
  if (fromProcess && take(RTLD_DEFAULT, "the process's own libjvm")) return found;
  std::string tried;
  for (const std::string& path : candidates) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (handle && take(handle, path)) return found;
    const char* error = handle ? nullptr : dlerror();
    if (handle) dlclose(handle);
    tried += (tried.empty() ? "" : "; ") + path + " (" + (error ? error : "no JNI_CreateJavaVM in it") + ")";
  }
  found.problem = "no Java virtual machine library (libjvm.so) could be loaded; set JAVA_HOME to a JDK 17. Tried: " +
                  tried + (std::getenv("JAVA_HOME") ? "" : "; JAVA_HOME is not set");
  return found;
}

const VLXJBXDetail::Jvm& VLXJBXDetail::LoadJvm()
{
  static const Jvm jvm = [] {
    // A JVM already in the process (a Java program that loaded the library, or a program linked
    // with libjvm) is the one to use: a second libjvm in one process cannot work.
    std::vector<std::string> candidates;
    if (const char* home = std::getenv("JAVA_HOME"); home && *home)
      candidates.push_back(std::string(home) + "/lib/server/libjvm.so");
    // The directories this library's run path names (the JDK it was built with), looked up here:
    // dlopen's own search may not start from this library (a sanitizer runtime intercepts it).
    for (const std::string& directory : RunPathDirectories())
      if (access((directory + "/libjvm.so").c_str(), F_OK) == 0) candidates.push_back(directory + "/libjvm.so");
    candidates.push_back("/usr/lib/jvm/default-java/lib/server/libjvm.so");
    return LoadJvmFrom(true, candidates);
  }();
  return jvm;
}

namespace {

long StartFailed(const std::string& why)
{
  g_startFailed = true;
  g_startFailure = why;
  return VLX_E_FAIL;
}

// The options the library puts before the application's, so that the application's own settings
// win: the class path; -Xrs, so that the host keeps SIGINT, SIGTERM, SIGHUP and SIGQUIT (without it
// the JVM replaces the host's handlers with its own, which end the process, exit code 130 on
// SIGINT, or print thread dumps); a free heap ratio of 10 %, so that after a collection the JVM
// gives the host back what the data no longer needs (the JVM's own 40 to 70 % keeps up to three
// times the live data resident; 10 % fills no slower than 20 % did, a million rows measured in
// processor time), unless the application sets either ratio; the replica's classes
// from the shared archive made for this jar and this JDK, when the class path is the jar alone (`jar` is then not empty: the archive records
// the class path) and the application chose no sharing of its own.
std::vector<std::string> LibraryOptions(const std::string& classPath, const std::string& jar,
                                        const std::vector<std::string>& applicationOptions)
{
  std::vector<std::string> options;
  if (!classPath.empty()) options.push_back("-Djava.class.path=" + classPath);
  if (!VLXJBXDetail::KeepsJvmSignals(applicationOptions)) options.push_back("-Xrs");
  if (!VLXJBXDetail::NamesHeapFreeRatio(applicationOptions)) {
    options.push_back("-XX:MinHeapFreeRatio=10");
    options.push_back("-XX:MaxHeapFreeRatio=10");
  }
  const std::string archive = jar.empty() || VLXJBXDetail::NamesSharing(applicationOptions)
                                  ? std::string()
                                  : VLXJBXDetail::SharedArchiveFor(jar);
  if (!archive.empty()) {
    options.push_back("-Xshare:auto");
    options.push_back("-XX:SharedArchiveFile=" + archive);
  }
  return options;
}

// Creates the JVM (the caller holds g_startMutex and saw no JVM). On success the calling thread is
// attached and *env is its environment. Faults that would leave a JVM without the replica, or end
// the process, are found first, and no JVM is created.
long CreateJavaVM(const VLXListValVLXUnicodeString& extraOptions, JavaVM*& vm, JNIEnv*& env)
{
  vm = nullptr;
  std::vector<std::string> userOptions = VLXJBXDetail::SplitOptions(std::getenv("VLXJBX_JVM_OPTIONS"));
  for (int i = 1; i <= extraOptions.Size(); ++i)
    if (extraOptions[i].GetLengthInByte() > 0) userOptions.emplace_back(extraOptions[i].view());

  const char* classPathVariable = std::getenv("VLXJBX_CLASSPATH");
  const std::string libraryDirectory = VLXJBXDetail::LibraryDirectory();
  const std::string classPath = VLXJBXDetail::BuildClassPath(classPathVariable, libraryDirectory);
  // Without a class path of the application's own (VLXJBX_CLASSPATH or -Djava.class.path), the
  // replica classes can come only from the replica jar.
  bool ownClassPath =
      classPathVariable != nullptr && std::string(classPathVariable).find_first_not_of(':') != std::string::npos;
  for (const std::string& option : userOptions)
    if (option.rfind("-Djava.class.path=", 0) == 0) ownClassPath = true;
  std::string jar;  // the replica jar, when the class path is the library's
  if (!ownClassPath) {
    const VLXJBXDetail::ReplicaJarSearch search = VLXJBXDetail::FindReplicaJar(libraryDirectory);
    if (search.found.empty()) return StartFailed(search.problem);
    jar = search.found;
  }

  // The JVM reads JAVA_TOOL_OPTIONS too, before the options it is given: they are judged with them
  // (the launcher reads the variable itself).
  std::vector<std::string> allOptions = VLXJBXDetail::SplitOptions(std::getenv("JAVA_TOOL_OPTIONS"));
  allOptions.insert(allOptions.end(), userOptions.begin(), userOptions.end());
  const VLXJBXDetail::OptionsVerdict verdict = VLXJBXDetail::JudgeJvmOptions(allOptions);
  if (verdict.kind == VLXJBXDetail::OptionsVerdict::Refused) return StartFailed(verdict.reason);
  std::string refusal;
  if (verdict.kind == VLXJBXDetail::OptionsVerdict::AskLauncher && !VLXJBXDetail::LauncherAccepts(userOptions, refusal))
    return StartFailed(refusal);

  std::vector<std::string> texts = LibraryOptions(classPath, jar, allOptions);
  texts.insert(texts.end(), userOptions.begin(), userOptions.end());
  std::vector<JavaVMOption> options(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    options[i].optionString = const_cast<char*>(texts[i].c_str());
    options[i].extraInfo = nullptr;
  }
  JavaVMInitArgs args;
  args.version = JNI_VERSION_1_8;
  args.nOptions = static_cast<jint>(options.size());
  args.options = options.empty() ? nullptr : options.data();
  args.ignoreUnrecognized = JNI_FALSE;

  void* envOut = nullptr;
  const jint rc = VLXJBXDetail::LoadJvm().create(&vm, &envOut, &args);
  if (rc == JNI_OK) {
    env = static_cast<JNIEnv*>(envOut);
    return VLX_S_OK;
  }
  vm = nullptr;
  return StartFailed("JNI_CreateJavaVM returned " + std::to_string(rc) + " (" + JniCodeText(rc) +
                     ") for the options [" + VLXJBXDetail::Joined(texts) + "]");
}

long SlowGetJNIEnv(JNIEnv*& env, const VLXListValVLXUnicodeString& options)
{
  env = nullptr;
  MakeDetachKey();
  JavaVM* vm = g_vm.load(std::memory_order_acquire);
  if (vm == nullptr) {
    std::lock_guard<std::mutex> lock(g_startMutex);
    vm = g_vm.load(std::memory_order_acquire);
    if (vm == nullptr) {
      if (g_startFailed)
        return Raise(VLX_E_FAIL, VLXJBXMessages::JvmCreationFailed, {g_startFailure}, __FILE__, __LINE__);
      jsize count = 0;
      JavaVM* existing = nullptr;
      const VLXJBXDetail::Jvm& jvm = VLXJBXDetail::LoadJvm();
      if (!jvm.create) {
        g_startFailed = true;
        g_startFailure = jvm.problem;
        return Raise(VLX_E_FAIL, VLXJBXMessages::JvmCreationFailed, {g_startFailure}, __FILE__, __LINE__);
      }
      if (jvm.created(&existing, 1, &count) == JNI_OK && count > 0 && existing != nullptr) {
        vm = existing;
      } else {
        JNIEnv* created = nullptr;
        if (CreateJavaVM(options, vm, created) != VLX_S_OK)
          return Raise(VLX_E_FAIL, VLXJBXMessages::JvmCreationFailed, {g_startFailure}, __FILE__, __LINE__);
        g_vm.store(vm, std::memory_order_release);
        // The creating thread is detached at its exit like every thread the bridge attached (the
        // process's main thread runs no key destructor at exit, so it stays with the JVM).
        OwnAttachment(vm, created);
        t_env = created;
        env = created;
        return VLX_S_OK;
      }
      g_vm.store(vm, std::memory_order_release);
    }
  }

  void* found = nullptr;
  const jint rc = vm->GetEnv(&found, JNI_VERSION_1_8);
  if (rc == JNI_OK) {
    // Attached by someone else (perhaps after detaching a thread the bridge had attached): not
    // cached, and never detached by the bridge.
    if (g_detachKeyReady) pthread_setspecific(g_detachKey, nullptr);
    env = static_cast<JNIEnv*>(found);
    if (t_ownThread) env->DeleteWeakGlobalRef(t_ownThread);
    t_ownThread = nullptr;
    return VLX_S_OK;
  }
  if (rc != JNI_EDETACHED)
    return Raise(
        VLX_E_FAIL, VLXJBXMessages::NoEnvironment,
        {"VLXJBXJNIUtilities::GetJNIEnv", "GetEnv returned " + std::to_string(rc) + " (" + JniCodeText(rc) + ")"},
        __FILE__, __LINE__);
  if (!g_detachKeyReady)
    return Raise(VLX_E_FAIL, VLXJBXMessages::NoEnvironment,
                 {"VLXJBXJNIUtilities::GetJNIEnv", "no thread-exit hook could be installed to detach the thread"},
                 __FILE__, __LINE__);

  std::string name = kAttachedThreadPrefix + std::to_string(g_attachSerial.fetch_add(1) + 1);
  JavaVMAttachArgs attach;
  attach.version = JNI_VERSION_1_8;
  attach.name = const_cast<char*>(name.c_str());
  attach.group = nullptr;
  const jint attached = vm->AttachCurrentThreadAsDaemon(&found, &attach);
  if (attached != JNI_OK || found == nullptr)
    return Raise(VLX_E_FAIL, VLXJBXMessages::NoEnvironment,
                 {"VLXJBXJNIUtilities::GetJNIEnv", "AttachCurrentThreadAsDaemon returned " + std::to_string(attached) +
                                                       " (" + JniCodeText(attached) + ")"},
                 __FILE__, __LINE__);
  if (pthread_setspecific(g_detachKey, vm) != 0) {
    vm->DetachCurrentThread();
    return Raise(VLX_E_FAIL, VLXJBXMessages::NoEnvironment,
                 {"VLXJBXJNIUtilities::GetJNIEnv", "the thread-exit hook could not be set"}, __FILE__, __LINE__);
  }
  OwnAttachment(vm, static_cast<JNIEnv*>(found));
  t_env = static_cast<JNIEnv*>(found);
  env = t_env;
  return VLX_S_OK;
}

// Names a class for error texts: its Java name when it can be obtained, else "(unknown class)".
std::string ClassName(JNIEnv* env, jclass cls)
{
  if (cls == nullptr) return "(null class)";
  const jmethodID getName = VLXJBXDetail::Lang(env).classGetName;
  if (getName == nullptr) return "(unknown class)";
  LocalRef name(env, env->CallObjectMethod(cls, getName));
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return "(unknown class)";
  }
  return VLXJBXDetail::JavaToUtf8(env, static_cast<jstring>(name.get()));
}

template <class Id, class Lookup>
long LookupMember(JNIEnv* env, jclass cls, const char* kind, const char* name, const char* signature, Id& id,
                  const char* operation, Lookup lookup)
{
  if (env == nullptr || cls == nullptr || name == nullptr || signature == nullptr)
    return Raise(VLX_E_INVALIDARG, VLXJBXMessages::InvalidArgument,
                 {operation, env == nullptr    ? "null environment"
                             : cls == nullptr  ? "null class"
                             : name == nullptr ? "null member name"
                                               : "null signature"},
                 __FILE__, __LINE__);
  if (env->ExceptionCheck())
    return Raise(VLX_E_FAIL, VLXJBXMessages::ExceptionPending, {operation}, __FILE__, __LINE__);
  Id found = lookup(env, cls, name, signature);
  if (env->ExceptionCheck() || found == nullptr) {
    std::string exception = env->ExceptionCheck() ? VLXJBXDetail::TakeException(env).Describe() : "no exception";
    return Raise(VLX_E_FAIL, VLXJBXMessages::LookupFailed,
                 {std::string(kind) + " '" + name + "' with signature '" + signature + "' of class '" +
                      ClassName(env, cls) + "'",
                  exception},
                 __FILE__, __LINE__);
  }
  id = found;
  return VLX_S_OK;
}
}  // namespace

// The cached environment of the calling thread while the thread is still attached with it: the
// application may have detached the thread (and attached it again) since the cache was filled.
static JNIEnv* CachedEnv()
{
  JNIEnv* cached = t_env;
  if (cached == nullptr) return nullptr;
  void* current = nullptr;
  if (g_vm.load(std::memory_order_relaxed)->GetEnv(&current, JNI_VERSION_1_8) == JNI_OK && current == cached)
    return cached;
  t_env = nullptr;
  return nullptr;
}

long VLXJBXJNIUtilities::GetJNIEnv(JNIEnv*& env, VLXListValVLXUnicodeString options)
{
  if (JNIEnv* cached = CachedEnv()) {
    env = cached;
    return VLX_S_OK;
  }
  return SlowGetJNIEnv(env, options);
}

JavaVM* VLXJBXJNIUtilities::GetJavaVM() { return g_vm.load(std::memory_order_acquire); }

JNIEnv* VLXJBXDetail::CurrentEnv()
{
  if (JNIEnv* cached = CachedEnv()) return cached;
  JNIEnv* env = nullptr;
  SlowGetJNIEnv(env, VLXListValVLXUnicodeString());
  return env;
}

long VLXJBXJNIUtilities::NewGlobalRefForClass(JNIEnv* env, const char* classPath, jclass& cls)
{
  static const char kOperation[] = "VLXJBXJNIUtilities::NewGlobalRefForClass";
  if (env == nullptr || classPath == nullptr)
    return Raise(VLX_E_INVALIDARG, VLXJBXMessages::InvalidArgument,
                 {kOperation, env == nullptr ? "null environment" : "null class path"}, __FILE__, __LINE__);
  if (env->ExceptionCheck())
    return Raise(VLX_E_FAIL, VLXJBXMessages::ExceptionPending, {kOperation}, __FILE__, __LINE__);
  LocalRef local(env, env->FindClass(classPath));
  if (env->ExceptionCheck() || local.get() == nullptr) {
    std::string exception = env->ExceptionCheck() ? VLXJBXDetail::TakeException(env).Describe() : "no exception";
    return Raise(VLX_E_FAIL, VLXJBXMessages::LookupFailed, {std::string("class '") + classPath + "'", exception},
                 __FILE__, __LINE__);
  }
  jobject global = env->NewGlobalRef(local.get());
  if (global == nullptr)
    return Raise(VLX_E_OUTOFMEMORY, VLXJBXMessages::OperationFailed,
                 {kOperation, std::string("no global reference could be made for class '") + classPath + "'"}, __FILE__,
                 __LINE__);
  VLXJBXDetail::CountGlobalRefs(1);
  cls = static_cast<jclass>(global);
  return VLX_S_OK;
}

long VLXJBXJNIUtilities::GetMethodID(JNIEnv* env, jclass cls, const char* name, const char* signature, jmethodID& id)
{
  return LookupMember(env, cls, "method", name, signature, id, "VLXJBXJNIUtilities::GetMethodID",
                      [](JNIEnv* e, jclass c, const char* n, const char* s) { return e->GetMethodID(c, n, s); });
}

long VLXJBXJNIUtilities::GetStaticMethodID(JNIEnv* env, jclass cls, const char* name, const char* signature,
                                           jmethodID& id)
{
  return LookupMember(env, cls, "static method", name, signature, id, "VLXJBXJNIUtilities::GetStaticMethodID",
                      [](JNIEnv* e, jclass c, const char* n, const char* s) { return e->GetStaticMethodID(c, n, s); });
}

long VLXJBXJNIUtilities::GetStaticFieldID(JNIEnv* env, jclass cls, const char* name, const char* signature,
                                          jfieldID& id)
{
  return LookupMember(env, cls, "static field", name, signature, id, "VLXJBXJNIUtilities::GetStaticFieldID",
                      [](JNIEnv* e, jclass c, const char* n, const char* s) { return e->GetStaticFieldID(c, n, s); });
}

long VLXJBXJNIUtilities::HandleJavaError(JNIEnv* env, long code, const char* context, VLXError* error, int flag)
{
  const std::string operation = context != nullptr ? context : "(unnamed operation)";
  if (env != nullptr && env->ExceptionCheck()) {
    if (flag != 0) {
      // ExceptionDescribe clears the exception: keep it to describe it afterwards.
      const LocalRef pending(env, env->ExceptionOccurred());
      env->ExceptionDescribe();
      env->ExceptionClear();
      env->Throw(static_cast<jthrowable>(pending.get()));
    }
    if (error != nullptr) {
      env->ExceptionClear();
      return VLXError::GetReturn(VLXError::ReturnError, error, nullptr, __FILE__, __LINE__);
    }
    const VLXJBXDetail::JavaExceptionText exception = VLXJBXDetail::TakeException(env);
    return Raise(VLX_E_FAIL, VLXJBXMessages::JavaException,
                 {operation, exception.className, exception.message, exception.cause}, __FILE__, __LINE__);
  }
  if (code >= 0) {
    if (error != nullptr) error->Release();
    return VLX_S_OK;
  }
  if (error != nullptr) return VLXError::GetReturn(VLXError::ReturnError, error, nullptr, __FILE__, __LINE__);
  // The failure's own error, if it recorded one since the operation started; never an older one.
  if (VLXError* own = VLXError::VLXGetOperationError()) {
    own->Release();
    return VLX_E_FAIL;
  }
  return Raise(VLX_E_FAIL, VLXJBXMessages::OperationFailed,
               {operation, "it returned the failure code " + std::to_string(code) + " and recorded no cause"}, __FILE__,
               __LINE__);
}

long VLXJBXJNIUtilities::GetClassName(JNIEnv* env, jobject object, VLXUnicodeString& name)
{
  static const char kOperation[] = "VLXJBXJNIUtilities::GetClassName";
  if (env == nullptr || object == nullptr)
    return Raise(VLX_E_INVALIDARG, VLXJBXMessages::InvalidArgument,
                 {kOperation, env == nullptr ? "null environment" : "null object"}, __FILE__, __LINE__);
  std::string text;
  if (!VLXJBXDetail::ClassName(env, object, text))
    return Raise(VLX_E_FAIL, VLXJBXMessages::OperationFailed, {kOperation, "Class.getName failed"}, __FILE__, __LINE__);
  name = VLXUnicodeString(text.data(), static_cast<int>(text.size()));
  return VLX_S_OK;
}

long VLXJBXJNIUtilities::GetGlobalRefCount() { return g_globalRefs.load(std::memory_order_relaxed); }

void VLXJBXDetail::CountGlobalRefs(long delta) { g_globalRefs.fetch_add(delta, std::memory_order_relaxed); }

// ---- start-up configuration ----

std::string VLXJBXDetail::LibraryDirectory()
{
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&VLXJBXDetail::LibraryDirectory), &info) == 0 || info.dli_fname == nullptr)
    return std::string();
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

VLXJBXDetail::ReplicaJarSearch VLXJBXDetail::FindReplicaJar(const std::string& libraryDirectory)
{
  ReplicaJarSearch search;
  if (libraryDirectory.empty()) {
    search.problem = std::string(kReplicaJar) + " was not found: the directory of the library is unknown";
    return search;
  }
  std::string searched, unreadable;
  for (const std::string& path :
       {libraryDirectory + "/../share/corvexa/" + kReplicaJar, libraryDirectory + "/" + kReplicaJar}) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        close(fd);
        search.found = path;
        return search;
      }
      unreadable += "; " + path + " exists but cannot be read (" + std::generic_category().message(errno) + ")";
    }
    searched += (searched.empty() ? "" : ", ") + path;
  }
  search.problem = std::string(kReplicaJar) + (unreadable.empty() ? " was not found" : " could not be read") +
                   " (searched " + searched + unreadable + ")";
  return search;
}

// The identity of a file as its stamp line records it: "<size> <modification time in seconds>".
static std::string FileIdentity(const std::string& path)
{
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return std::string();
  return std::to_string(static_cast<long long>(st.st_size)) + " " + std::to_string(static_cast<long long>(st.st_mtime));
}

std::string VLXJBXDetail::SharedArchiveFor(const std::string& jar)
{
  const size_t dot = jar.rfind(".jar");
  if (jar.empty() || dot == std::string::npos) return std::string();
  const std::string archive = jar.substr(0, dot) + ".jsa";
  std::ifstream stamp(archive + ".stamp");
  std::string jvmLine, jarLine;
  if (!std::getline(stamp, jvmLine) || !std::getline(stamp, jarLine) || access(archive.c_str(), R_OK) != 0)
    return std::string();
  // The JVM refuses an archive of another JDK build or of another jar (its path, size and time),
  // and then runs with no archive at all, not even the JDK's own: such an archive is not offered.
  Dl_info info;
  const Jvm& jvm = LoadJvm();
  if (!jvm.create || dladdr(reinterpret_cast<void*>(jvm.create), &info) == 0 || !info.dli_fname) return std::string();
  char* real = realpath(jar.c_str(), nullptr);
  const std::string jarPath = real ? real : "";
  free(real);
  if (jvmLine != "jvm " + FileIdentity(info.dli_fname) || jarLine != "jar " + jarPath + " " + FileIdentity(jarPath))
    return std::string();
  return archive;
}

std::string VLXJBXDetail::BuildClassPath(const char* classPathVariable, const std::string& libraryDirectory)
{
  std::string classPath;
  auto add = [&classPath](const std::string& entry) {
    if (entry.empty()) return;
    if (!classPath.empty()) classPath += ':';
    classPath += entry;
  };
  if (classPathVariable != nullptr) {
    std::string entries = classPathVariable;
    size_t start = 0;
    while (start <= entries.size()) {
      size_t end = entries.find(':', start);
      if (end == std::string::npos) end = entries.size();
      add(entries.substr(start, end - start));
      start = end + 1;
    }
  }
  if (!libraryDirectory.empty()) add(FindReplicaJar(libraryDirectory).found);
  return classPath;
}

std::vector<std::string> VLXJBXDetail::SplitOptions(const char* text)
{
  std::vector<std::string> words;
  if (text == nullptr) return words;
  std::string word;
  for (const char* p = text;; ++p) {
    if (*p == '\0' || std::isspace(static_cast<unsigned char>(*p))) {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (*p == '\0') break;
    } else {
      word += *p;
    }
  }
  return words;
}
