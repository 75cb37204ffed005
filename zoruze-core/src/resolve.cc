// The module resolver: Node.js resolution with the browser conditions, and development URLs.
//
//   resolve("/app/src", "./a?raw")  ->  /app/src/a.tsx?raw   (./a.tsx before ./a.ts)
//   resolve("/app/src", "pkg/sub")  ->  the real path of what pkg's "exports" maps "./sub" to
//
// Invariant: every answer learnt from the file system (a path's kind, a real path, a parsed
// package.json, failures included) is kept for the resolver's whole life, and the first answer
// stored wins, so every thread sees one consistent view. Nothing here throws out of resolve():
// bad manifests and bad targets become errors that describe the failure.
#include "resolve.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "text.h"

namespace zoruze::resolve {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::array<std::string_view, 6> extensions = {".tsx", ".ts", ".jsx", ".js", ".mjs",
                                                         ".json"};
constexpr std::array<std::string_view, 4> conditions = {"browser", "import", "module", "default"};
constexpr std::array<std::string_view, 3> main_fields = {"module", "browser", "main"};

// Nested conditions and arrays deeper than this are refused rather than recursed into.
constexpr int max_target_depth = 64;

// A map from path text to a value, split into shards that each take a reader-writer lock. A
// value once stored is never replaced or dropped.
template <typename V>
class ShardedMap {
 public:
  std::optional<V> find(const std::string& key) const {
    const Shard& s = shard(key);
    std::shared_lock lock(s.mutex);
    auto it = s.map.find(key);
    if (it == s.map.end()) return std::nullopt;
    return it->second;
  }

  // The stored value for `key`, computing and storing it first if there is none. `compute` runs
  // without the lock; when two threads race, the first value stored is the one both return.
  template <typename F>
  V get(const std::string& key, F&& compute) {
    if (auto found = find(key)) return *std::move(found);
    V value = compute();
    Shard& s = shard(key);
    std::unique_lock lock(s.mutex);
    return s.map.try_emplace(key, std::move(value)).first->second;
  }

  void insert(const std::string& key, V value) {
    Shard& s = shard(key);
    std::unique_lock lock(s.mutex);
    s.map.try_emplace(key, std::move(value));
  }

 private:
  static constexpr std::size_t shard_count = 64;
  struct Shard {
    mutable std::shared_mutex mutex;
    std::unordered_map<std::string, V> map;
  };
  Shard& shard(const std::string& key) { return shards_[std::hash<std::string>{}(key) % shard_count]; }
  const Shard& shard(const std::string& key) const {
    return shards_[std::hash<std::string>{}(key) % shard_count];
  }
  std::array<Shard, shard_count> shards_;
};

enum class Kind : unsigned char { Missing, File, Directory, Other };

// A parsed package.json. `error` is set when it cannot be read, is not JSON or is not an object.
struct Manifest {
  std::string path;  // .../package.json
  std::string dir;   // the package directory
  std::string error;
  Json doc;
};
using ManifestPtr = std::shared_ptr<const Manifest>;

std::string lossy(std::string_view path) { return text::lossy_utf8(path); }

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Lexically normal, without a trailing "/" (but for the root itself).
std::string normal(const std::string& path) {
  std::string out = std::filesystem::path(path).lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string join(const std::string& dir, std::string_view rest) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += rest;
  return out;
}

std::string parent_of(const std::string& dir) {
  auto slash = dir.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return dir.substr(0, slash);
}

std::string_view base_name(std::string_view dir) {
  auto slash = dir.rfind('/');
  return slash == std::string_view::npos ? dir : dir.substr(slash + 1);
}

std::string join_list(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ", ";
    out += lossy(item);
  }
  return out;
}

std::string condition_list() {
  std::string out;
  for (auto c : conditions) {
    if (!out.empty()) out += ", ";
    out += c;
  }
  return out;
}

bool is_condition(std::string_view key) {
  return std::find(conditions.begin(), conditions.end(), key) != conditions.end();
}

// A key such as "0" or "12", which JavaScript would order before the others.
bool is_array_index(std::string_view key) {
  return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "http:", "node:", "data:" and the like.
bool has_url_scheme(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (std::size_t i = 1; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ':') return true;
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

// True when some "/"- or "\"-separated segment is "", ".", ".." or "node_modules" (any case):
// such a target or pattern part could leave the package or reach into another one.
bool has_bad_segment(std::string_view s) {
  std::size_t start = 0;
  while (true) {
    std::size_t end = s.find_first_of("/\\", start);
    std::string_view seg = s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (seg.empty() || seg == "." || seg == "..") return true;
    if (seg.size() == 12) {
      std::string lower(seg);
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower == "node_modules") return true;
    }
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

// The form a package name must have: not empty, not starting with ".", no "\\" or "%".
bool package_name_form(std::string_view name) {
  return !name.empty() && name[0] != '.' && name.find_first_of("\\%") == std::string_view::npos;
}

std::string replace_stars(std::string_view s, std::string_view with) {
  std::string out;
  for (char c : s) {
    if (c == '*')
      out += with;
    else
      out += c;
  }
  return out;
}

// Node's order of "exports"/"imports" pattern keys: the longer part before "*" first, then the
// longer key.
bool pattern_key_before(std::string_view a, std::string_view b) {
  std::size_t base_a = a.find('*') + 1, base_b = b.find('*') + 1;
  if (base_a != base_b) return base_a > base_b;
  return a.size() > b.size();
}

const char* json_type(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    case Json::value_t::binary: return "binary";
    case Json::value_t::discarded: return "invalid";
    default: return "a number";
  }
}

// The outcome of mapping one "exports"/"imports" target.
struct Target {
  enum class Kind { Found, Excluded, Unmatched, Failed };
  Kind kind;
  std::string text;  // Found: the real path; Failed: what went wrong
  static Target found(std::string path) { return {Kind::Found, std::move(path)}; }
  static Target failed(std::string why) { return {Kind::Failed, std::move(why)}; }
};

// What the resolver has learnt, shared by every thread.
struct Caches {
  mutable ShardedMap<Kind> kinds;
  mutable ShardedMap<std::optional<std::string>> real_paths;
  mutable ShardedMap<ManifestPtr> manifests;
  mutable ShardedMap<bool> resolved;

  Kind kind(const std::string& path) const {
    return kinds.get(path, [&] {
      struct stat st;
      if (::stat(path.c_str(), &st) != 0) return Kind::Missing;
      if (S_ISREG(st.st_mode)) return Kind::File;
      if (S_ISDIR(st.st_mode)) return Kind::Directory;
      return Kind::Other;
    });
  }

  // The real path of the directory is learnt once: a file's real path is then its directory's
  // and its own name unless the file itself is a link, one lstat where realpath(3) reads every
  // component.
  std::optional<std::string> real_path(const std::string& path) const {
    return real_paths.get(path, [&]() -> std::optional<std::string> {
      std::size_t slash = path.rfind('/');
      std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
      if (slash == std::string::npos || name.empty() || name == "." || name == "..") {
        return system_real_path(path);
      }
      std::optional<std::string> dir = real_path(slash == 0 ? std::string("/") : path.substr(0, slash));
      if (!dir) return std::nullopt;
      std::string joined = *dir == "/" ? "/" : *dir + "/";
      joined += name;
      struct stat st;
      if (::lstat(joined.c_str(), &st) != 0) return std::nullopt;
      if (S_ISLNK(st.st_mode)) return system_real_path(joined);
      return joined;
    });
  }

  static std::optional<std::string> system_real_path(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return std::nullopt;
    std::string out(real);
    std::free(real);
    return out;
  }

  // The manifest at `path` (a package.json), or null when there is no such file.
  ManifestPtr manifest(const std::string& path) const {
    if (kind(path) != Kind::File) return nullptr;
    return manifests.get(path, [&] { return load_manifest(path); });
  }

  static ManifestPtr load_manifest(const std::string& path) {
    auto m = std::make_shared<Manifest>();
    m->path = path;
    m->dir = parent_of(path);
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
      char buf[16384];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
      bool failed = std::ferror(f);
      std::fclose(f);
      if (failed) m->error = lossy(path) + " cannot be read";
    } else {
      m->error = lossy(path) + " cannot be read";
    }
    if (!m->error.empty()) return m;
    try {
      m->doc = Json::parse(text);
    } catch (const std::exception& e) {
      m->error = lossy(path) + " is not valid JSON (" + e.what() + ")";
      return m;
    }
    if (!m->doc.is_object()) m->error = lossy(path) + " is " + json_type(m->doc) + ", not a JSON object";
    return m;
  }
};

// One resolve() call: the specifier (without query and fragment), the directory, and the paths
// tried so far for the failure message.
class Resolution {
 public:
  Resolution(const Caches& r, std::string dir, std::string_view request)
      : r_(r), dir_(std::move(dir)), request_(request) {}

  Result<std::string> run() {
    if (request_.empty()) return Error("Cannot resolve an empty specifier from '" + lossy(dir_) + "'");
    if (request_.find('\0') != std::string_view::npos) return cannot_resolve("a specifier cannot contain NUL");
    if (request_[0] == '/' || request_ == "." || request_ == ".." || starts_with(request_, "./") ||
        starts_with(request_, "../")) {
      std::string path = normal(request_[0] == '/' ? std::string(request_) : join(dir_, request_));
      if (auto found = file_or_directory(path, names_directory(request_))) return *found;
      return Error(cannot_find() + " (tried: " + join_list(tried_) + ")");
    }
    if (request_[0] == '#') return package_import();
    return package(dir_, request_);
  }

 private:
  std::string from() const { return "'" + lossy(request_) + "' from '" + lossy(dir_) + "'"; }
  std::string cannot_find() const { return "Cannot find module " + from(); }
  Error cannot_resolve(const std::string& why) const {
    return Error("Cannot resolve " + from() + ": " + why);
  }

  // "." and "..", and specifiers ending in "/", "/." or "/..", name directories only.
  static bool names_directory(std::string_view s) {
    return ends_with(s, "/") || s == "." || s == ".." || ends_with(s, "/.") || ends_with(s, "/..");
  }

  std::optional<std::string> take(const std::string& path) {
    tried_.push_back(path);
    if (r_.kind(path) != Kind::File) return std::nullopt;
    return r_.real_path(path);
  }

  // The file itself, then the file with each extension.
  std::optional<std::string> file(const std::string& path) {
    if (auto found = take(path)) return found;
    for (auto ext : extensions)
      if (auto found = take(path + std::string(ext))) return found;
    return std::nullopt;
  }

  std::optional<std::string> directory_index(const std::string& dir) {
    if (r_.kind(dir) != Kind::Directory) return std::nullopt;
    for (auto ext : extensions)
      if (auto found = take(join(dir, "index") + std::string(ext))) return found;
    return std::nullopt;
  }

  std::optional<std::string> file_or_directory(const std::string& path, bool directory_only) {
    if (!directory_only)
      if (auto found = file(path)) return found;
    return directory_index(path);
  }

  // A bare specifier: "pkg", "pkg/sub", "@scope/pkg/sub", looked up from `dir` upwards.
  Result<std::string> package(const std::string& dir, std::string_view request) {
    std::size_t name_end = request.find('/');
    if (request[0] == '@') {
      if (name_end == std::string_view::npos || name_end == 1 || name_end + 1 == request.size())
        return cannot_resolve("'" + lossy(request) + "' is not a valid package name (a scoped name is @scope/name)");
      name_end = request.find('/', name_end + 1);
    }
    std::string_view name = request.substr(0, name_end);
    std::string subpath = name_end == std::string_view::npos ? "." : "." + std::string(request.substr(name_end));
    if (!package_name_form(name))
      return cannot_resolve("'" + lossy(name) + "' is not a valid package name");

    if (auto self = self_reference(dir, name, subpath)) return *std::move(self);

    std::vector<std::string> looked;
    for (std::string cur = dir;; cur = parent_of(cur)) {
      if (base_name(cur) != "node_modules") {
        std::string candidate = join(join(cur, "node_modules"), name);
        looked.push_back(candidate);
        if (r_.kind(candidate) == Kind::Directory) return package_at(candidate, subpath);
      }
      if (cur == "/") break;
    }
    return Error("Cannot find package '" + lossy(name) + "' imported as " + from() +
                 " (looked for: " + join_list(looked) + ")");
  }

  // A package may import itself by its own name when its manifest has "exports".
  std::optional<Result<std::string>> self_reference(const std::string& dir, std::string_view name,
                                                    const std::string& subpath) {
    ManifestPtr scope = package_scope(dir);
    if (!scope || !scope->error.empty()) return std::nullopt;
    auto name_it = scope->doc.find("name");
    if (name_it == scope->doc.end() || !name_it->is_string() || name_it->get_ref<const std::string&>() != name)
      return std::nullopt;
    auto exports = scope->doc.find("exports");
    if (exports == scope->doc.end() || exports->is_null()) return std::nullopt;
    return package_exports(*scope, *exports, subpath);
  }

  // The nearest package.json from `dir` upwards, stopping at a node_modules directory.
  ManifestPtr package_scope(const std::string& dir) {
    for (std::string cur = dir;; cur = parent_of(cur)) {
      if (base_name(cur) == "node_modules") return nullptr;
      if (ManifestPtr m = r_.manifest(join(cur, "package.json"))) return m;
      if (cur == "/") return nullptr;
    }
  }

  Result<std::string> package_at(const std::string& pkg_dir, const std::string& subpath) {
    ManifestPtr m = r_.manifest(join(pkg_dir, "package.json"));
    if (m && !m->error.empty()) return cannot_resolve(m->error);
    if (m) {
      auto exports = m->doc.find("exports");
      if (exports != m->doc.end() && !exports->is_null()) return package_exports(*m, *exports, subpath);
    }
    if (subpath != ".") {
      std::string path = normal(join(pkg_dir, std::string_view(subpath).substr(2)));
      if (auto found = file_or_directory(path, names_directory(subpath))) return *found;
      return Error(cannot_find() + " (tried: " + join_list(tried_) + ")");
    }
    if (m) {
      for (auto field : main_fields) {
        auto it = m->doc.find(std::string(field));
        if (it == m->doc.end() || it->is_null()) continue;
        if (!it->is_string()) {
          if (field == "browser") continue;  // the object form maps files; it is not used here
          return cannot_resolve("field \"" + std::string(field) + "\" of " + lossy(m->path) + " is " +
                                json_type(*it) + ", not a string");
        }
        const std::string& entry = it->get_ref<const std::string&>();
        if (entry.empty()) continue;
        std::string path = normal(entry[0] == '/' ? entry : join(pkg_dir, entry));
        if (auto found = file_or_directory(path, names_directory(entry))) return *found;
      }
    }
    if (auto found = directory_index(pkg_dir)) return *found;
    return Error(cannot_find() + ": the package " + lossy(pkg_dir) + " has no entry file (tried: " +
                 join_list(tried_) + ")");
  }

  Result<std::string> package_exports(const Manifest& m, const Json& exports, const std::string& subpath) {
    if (!exports.is_string() && !exports.is_array() && !exports.is_object())
      return cannot_resolve("\"exports\" of " + lossy(m.path) + " is " + json_type(exports) +
                            ", not a string, an array or an object");
    // Sugar: a string, an array or an object of conditions stands for the "." entry alone.
    bool sugar = !exports.is_object();
    if (exports.is_object() && !exports.empty()) {
      bool dotted = false, plain = false;
      for (const auto& item : exports.items()) (starts_with(item.key(), ".") ? dotted : plain) = true;
      if (dotted && plain)
        return cannot_resolve("\"exports\" of " + lossy(m.path) +
                              " mixes subpath keys (starting with \".\") with condition keys");
      sugar = plain;
    }
    std::optional<Target> t;
    if (sugar) {
      if (subpath == ".") t = target(m, exports, nullptr, false, 0);
    } else {
      t = match_map(m, exports, subpath, false);
    }
    std::string not_exported = "Package subpath '" + lossy(subpath) + "' is not exported by " + lossy(m.path) +
                               " (imported as " + from() + ")";
    if (!t) return Error(not_exported);
    return finish(*t, not_exported);
  }

  Result<std::string> package_import() {
    if (request_ == "#" || starts_with(request_, "#/"))
      return cannot_resolve("'#' and '#/' do not name package imports");
    ManifestPtr scope = package_scope(dir_);
    if (!scope) return cannot_resolve("no package.json encloses the directory, so there is no \"imports\" map");
    if (!scope->error.empty()) return cannot_resolve(scope->error);
    std::string not_defined = "Package import '" + lossy(request_) + "' is not defined by " + lossy(scope->path) +
                              " (imported from '" + lossy(dir_) + "')";
    auto imports = scope->doc.find("imports");
    if (imports == scope->doc.end() || imports->is_null()) return Error(not_defined);
    if (!imports->is_object())
      return cannot_resolve("\"imports\" of " + lossy(scope->path) + " is " + json_type(*imports) +
                            ", not an object");
    std::optional<Target> t = match_map(*scope, *imports, std::string(request_), true);
    if (!t) return Error(not_defined);
    return finish(*t, not_defined);
  }

  Result<std::string> finish(const Target& t, const std::string& not_mapped) {
    switch (t.kind) {
      case Target::Kind::Found: return t.text;
      case Target::Kind::Excluded: return Error(not_mapped + "; its target is null");
      case Target::Kind::Unmatched:
        return Error(not_mapped + " for the conditions " + condition_list());
      case Target::Kind::Failed: return cannot_resolve(t.text);
    }
    return cannot_resolve("unknown target outcome");
  }

  // The entry of an "exports" (subpaths) or "imports" map for `key`: the exact key, else the
  // best pattern key with one "*". No value when no key matches.
  std::optional<Target> match_map(const Manifest& m, const Json& map, const std::string& key, bool imports) {
    auto exact = map.find(key);
    if (exact != map.end() && key.find('*') == std::string::npos) return target(m, *exact, nullptr, imports, 0);
    const std::string* best = nullptr;
    const Json* best_value = nullptr;
    for (const auto& item : map.items()) {
      const std::string& k = item.key();
      std::size_t star = k.find('*');
      if (star == std::string::npos || k.find('*', star + 1) != std::string::npos) continue;
      std::string_view base = std::string_view(k).substr(0, star), trailer = std::string_view(k).substr(star + 1);
      if (!starts_with(key, base) || key.size() < k.size() || !ends_with(key, trailer)) continue;
      if (!best || pattern_key_before(k, *best)) {
        best = &k;
        best_value = &item.value();
      }
    }
    if (!best) return std::nullopt;
    std::size_t star = best->find('*');
    std::string match = key.substr(star, key.size() - star - (best->size() - star - 1));
    return target(m, *best_value, &match, imports, 0);
  }

  Target target(const Manifest& m, const Json& t, const std::string* match, bool imports, int depth) {
    if (depth > max_target_depth)
      return Target::failed("the targets in " + lossy(m.path) + " are nested more than " +
                            std::to_string(max_target_depth) + " levels deep");
    switch (t.type()) {
      case Json::value_t::string: return string_target(m, t.get_ref<const std::string&>(), match, imports);
      case Json::value_t::null: return {Target::Kind::Excluded, {}};
      case Json::value_t::object: {
        for (const auto& item : t.items())
          if (is_array_index(item.key()))
            return Target::failed("a conditions object in " + lossy(m.path) + " has the numeric key \"" +
                                  item.key() + "\"");
        for (const auto& item : t.items()) {
          if (!is_condition(item.key())) continue;
          Target inner = target(m, item.value(), match, imports, depth + 1);
          if (inner.kind != Target::Kind::Unmatched) return inner;
        }
        return {Target::Kind::Unmatched, {}};
      }
      case Json::value_t::array: {
        if (t.empty()) return {Target::Kind::Excluded, {}};
        Target last{Target::Kind::Unmatched, {}};
        for (const auto& item : t) {
          Target inner = target(m, item, match, imports, depth + 1);
          if (inner.kind == Target::Kind::Found) return inner;
          if (inner.kind != Target::Kind::Unmatched) last = std::move(inner);
        }
        return last;
      }
      default:
        return Target::failed("a target in " + lossy(m.path) + " is " + json_type(t) +
                              ", not a string, an object, an array or null");
    }
  }

  Target string_target(const Manifest& m, const std::string& t, const std::string* match, bool imports) {
    std::string invalid = "invalid target '" + lossy(t) + "' in " + lossy(m.path) + ": ";
    if (!starts_with(t, "./")) {
      if (!imports || starts_with(t, "../") || starts_with(t, "/") || has_url_scheme(t))
        return Target::failed(invalid + "a target must start with \"./\" and stay inside the package");
      // An "imports" target may name another package.
      std::string request = match ? replace_stars(t, *match) : t;
      if (request.empty() || request[0] == '#')
        return Target::failed(invalid + "it names neither a file nor a package");
      Result<std::string> found = package(m.dir, request);
      if (!found) return Target::failed(found.error().message());
      return Target::found(*std::move(found));
    }
    std::string_view rest = std::string_view(t).substr(2);
    if (has_bad_segment(rest))
      return Target::failed(invalid + "a target must stay inside the package and may not name \"node_modules\"");
    if (match && has_bad_segment(*match))
      return Target::failed("the part '" + lossy(*match) + "' matched by \"*\" in " + lossy(m.path) +
                            " would leave the target's directory");
    std::string path = join(m.dir, match ? replace_stars(rest, *match) : std::string(rest));
    tried_.push_back(path);
    Kind k = r_.kind(path);
    if (k == Kind::File)
      if (auto real = r_.real_path(path)) return Target::found(*std::move(real));
    return Target::failed("the target '" + lossy(t) + "' in " + lossy(m.path) + " names " + lossy(path) +
                          (k == Kind::Directory ? ", which is a directory" : ", which does not exist"));
  }

  const Caches& r_;
  std::string dir_;
  std::string_view request_;
  std::vector<std::string> tried_;
};

}  // namespace

struct Resolver::Impl : Caches {};

Resolver::Resolver() : impl_(std::make_unique<Impl>()) {}
Resolver::~Resolver() = default;
Resolver::Resolver(Resolver&&) noexcept = default;
Resolver& Resolver::operator=(Resolver&&) noexcept = default;

void Resolver::preload_dependencies(const std::filesystem::path& root) const {
  try {
    const std::string dir = normal(root.string());
    ManifestPtr m = impl_->manifest(join(dir, "package.json"));
    if (!m || !m->error.empty()) return;
    auto deps = m->doc.find("dependencies");
    if (deps == m->doc.end() || !deps->is_object()) return;
    for (const auto& item : deps->items()) {
      // Only names a bare specifier could carry; nothing outside node_modules is read.
      const std::string& name = item.key();
      if (!package_name_form(name) || has_bad_segment(name)) continue;
      std::string pkg = join(join(dir, "node_modules"), name);
      if (impl_->kind(pkg) == Kind::Directory) (void)impl_->manifest(join(pkg, "package.json"));
    }
  } catch (const std::exception&) {
    // A cache that could not be filled is filled by the resolve() that needs it.
  }
}

Result<std::filesystem::path> Resolver::resolve(const std::filesystem::path& dir,
                                                std::string_view specifier) const {
  try {
    // The query and the fragment are split off; a leading "#" is a package import, no fragment.
    std::size_t cut = specifier.find_first_of("?#", specifier.empty() || specifier[0] != '#' ? 0 : 1);
    std::string_view request = specifier.substr(0, cut);
    std::string_view suffix = cut == std::string_view::npos ? std::string_view() : specifier.substr(cut);

    std::error_code ec;
    std::filesystem::path absolute = dir.is_absolute() ? dir : std::filesystem::absolute(dir, ec);
    if (ec) return Error::from_error_code(ec).context("Cannot resolve '" + lossy(specifier) + "'");

    Resolution resolution(*impl_, normal(absolute.string()), request);
    ZORUZE_TRY(std::string real, resolution.run());
    impl_->resolved.insert(real, true);
    return std::filesystem::path(real + std::string(suffix));
  } catch (const std::exception& e) {
    return Error("Cannot resolve '" + lossy(specifier) + "' from '" + lossy(dir.string()) + "': " + e.what());
  }
}

bool Resolver::has_resolved(const std::filesystem::path& real_path) const {
  return impl_->resolved.find(real_path.string()).has_value();
}

Resolver make_resolver() { return Resolver(); }

std::string fs_path_to_url(const std::filesystem::path& root, const std::filesystem::path& path) {
  // Component by component, so /app leads /app/src but not /application. An empty last
  // component (a trailing "/") of the root is ignored.
  auto r = root.begin(), r_end = root.end();
  if (r != r_end && std::prev(r_end)->empty()) --r_end;
  auto p = path.begin();
  for (; r != r_end && p != path.end(); ++r, ++p)
    if (*r != *p) break;
  if (r == r_end && root.begin() != root.end()) {
    std::string url;
    for (; p != path.end(); ++p) {
      url += '/';
      url += p->string();
    }
    return url.empty() ? "/" : text::lossy_utf8(url);
  }
  return "/@fs" + text::lossy_path_text(path);
}

}  // namespace zoruze::resolve
