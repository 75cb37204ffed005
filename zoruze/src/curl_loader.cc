// The forwarders keep libcurl's own prototypes (curl/curl.h), so the callers compile against the
// real header unchanged. The variadic setters take exactly one argument whose type the option
// number encodes (CURLOPTTYPE_*: long, object pointer, function pointer, curl_off_t, blob
// pointer; curl_easy_getinfo always takes a pointer): each forwarder reads it with that type and
// passes it on. The library is opened RTLD_NOW | RTLD_LOCAL: every symbol is bound during the
// load (on the loading thread, not at a first request) and nothing of it leaks into our scope.
#define CURL_DISABLE_TYPECHECK  // the type-checking macros would rename the functions below
#include "curl_loader.h"

#include <dlfcn.h>

#include <cstdarg>
#include <functional>
#include <mutex>
#include <string>

#include <curl/curl.h>

namespace zoruze::curl_loader {
namespace {

// The soname of libcurl 4 (Debian's libcurl4, every libcurl since 7.16).
constexpr const char* library_name = "libcurl.so.4";

using AnyFunction = void (*)();

struct Api {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  void (*easy_cleanup)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
  CURLM* (*multi_init)();
  CURLMcode (*multi_add_handle)(CURLM*, CURL*);
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
  CURLMcode (*multi_cleanup)(CURLM*);
  CURLMsg* (*multi_info_read)(CURLM*, int*);
  CURLMcode (*multi_setopt)(CURLM*, CURLMoption, ...);
  CURLMcode (*multi_socket_action)(CURLM*, curl_socket_t, int, int*);
};

struct Loader {
  std::once_flag once;
  bool loaded = false;
  std::string failure;  // set once, before `once` completes
  Api api{};
};

// Never destroyed: callers may load from any thread, up to the process's end.
Loader& loader() {
  static Loader* instance = new Loader;
  return *instance;
}

template <typename Fn>
bool bind(void* library, const char* name, Fn& slot, std::string& failure) {
  void* symbol = ::dlsym(library, name);
  if (symbol == nullptr) {
    failure = std::string(library_name) + " has no " + name;
    return false;
  }
  slot = reinterpret_cast<Fn>(symbol);
  return true;
}

void load(Loader& l) {
  void* library = ::dlopen(library_name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = ::dlerror();
    l.failure = why != nullptr ? why : std::string("cannot load ") + library_name;
    return;
  }
  Api& a = l.api;
  std::string& f = l.failure;
  bool ok = bind(library, "curl_global_init", a.global_init, f) &&
            bind(library, "curl_easy_init", a.easy_init, f) &&
            bind(library, "curl_easy_setopt", a.easy_setopt, f) &&
            bind(library, "curl_easy_perform", a.easy_perform, f) &&
            bind(library, "curl_easy_cleanup", a.easy_cleanup, f) &&
            bind(library, "curl_easy_getinfo", a.easy_getinfo, f) &&
            bind(library, "curl_easy_strerror", a.easy_strerror, f) &&
            bind(library, "curl_slist_append", a.slist_append, f) &&
            bind(library, "curl_slist_free_all", a.slist_free_all, f) &&
            bind(library, "curl_multi_init", a.multi_init, f) &&
            bind(library, "curl_multi_add_handle", a.multi_add_handle, f) &&
            bind(library, "curl_multi_remove_handle", a.multi_remove_handle, f) &&
            bind(library, "curl_multi_cleanup", a.multi_cleanup, f) &&
            bind(library, "curl_multi_info_read", a.multi_info_read, f) &&
            bind(library, "curl_multi_setopt", a.multi_setopt, f) &&
            bind(library, "curl_multi_socket_action", a.multi_socket_action, f);
  if (!ok) return;
  // Reference-counted: the callers' own curl_global_init calls stay valid.
  if (CURLcode rc = a.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    f = std::string("curl_global_init failed: ") + a.easy_strerror(rc);
    return;
  }
  l.loaded = true;
}

// The table of a loaded library, or nullptr when it cannot be loaded.
const Api* api() {
  Loader& l = loader();
  std::call_once(l.once, load, std::ref(l));
  return l.loaded ? &l.api : nullptr;
}

}  // namespace

Result<void> wait() {
  if (api() != nullptr) return Ok{};
  return Error("libcurl could not be loaded").context(loader().failure).context(
      "the HTTP client could not be made");
}

}  // namespace zoruze::curl_loader

// ---- the forwarders, with libcurl's own names and prototypes ----

using zoruze::curl_loader::api;

extern "C" {

CURLcode curl_global_init(long flags) {
  const auto* a = api();
  return a != nullptr ? a->global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
  const auto* a = api();
  return a != nullptr ? a->easy_init() : nullptr;
}

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  const auto* a = api();
  if (a == nullptr) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, option);
  CURLcode rc;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    rc = a->easy_setopt(handle, option, va_arg(args, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    rc = a->easy_setopt(handle, option, va_arg(args, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    rc = a->easy_setopt(handle, option, va_arg(args, zoruze::curl_loader::AnyFunction));
  } else if (option < CURLOPTTYPE_BLOB) {
    rc = a->easy_setopt(handle, option, va_arg(args, curl_off_t));
  } else {
    rc = a->easy_setopt(handle, option, va_arg(args, void*));
  }
  va_end(args);
  return rc;
}

CURLcode curl_easy_perform(CURL* handle) {
  const auto* a = api();
  return a != nullptr ? a->easy_perform(handle) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* handle) {
  if (const auto* a = api()) a->easy_cleanup(handle);
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
  const auto* a = api();
  if (a == nullptr) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, info);
  CURLcode rc = a->easy_getinfo(handle, info, va_arg(args, void*));
  va_end(args);
  return rc;
}

const char* curl_easy_strerror(CURLcode code) {
  const auto* a = api();
  return a != nullptr ? a->easy_strerror(code) : "libcurl could not be loaded";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  const auto* a = api();
  return a != nullptr ? a->slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  if (const auto* a = api()) a->slist_free_all(list);
}

CURLM* curl_multi_init() {
  const auto* a = api();
  return a != nullptr ? a->multi_init() : nullptr;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
  const auto* a = api();
  return a != nullptr ? a->multi_add_handle(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
  const auto* a = api();
  return a != nullptr ? a->multi_remove_handle(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
  const auto* a = api();
  return a != nullptr ? a->multi_cleanup(multi) : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
  const auto* a = api();
  return a != nullptr ? a->multi_info_read(multi, left) : nullptr;
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...) {
  const auto* a = api();
  if (a == nullptr) return CURLM_INTERNAL_ERROR;
  va_list args;
  va_start(args, option);
  CURLMcode rc;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    rc = a->multi_setopt(multi, option, va_arg(args, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    rc = a->multi_setopt(multi, option, va_arg(args, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    rc = a->multi_setopt(multi, option, va_arg(args, zoruze::curl_loader::AnyFunction));
  } else if (option < CURLOPTTYPE_BLOB) {
    rc = a->multi_setopt(multi, option, va_arg(args, curl_off_t));
  } else {
    rc = a->multi_setopt(multi, option, va_arg(args, void*));
  }
  va_end(args);
  return rc;
}

CURLMcode curl_multi_socket_action(CURLM* multi, curl_socket_t socket, int events, int* running) {
  const auto* a = api();
  return a != nullptr ? a->multi_socket_action(multi, socket, events, running) : CURLM_INTERNAL_ERROR;
}

}  // extern "C"
