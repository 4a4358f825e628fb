#include "platform/fs/root_fs.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace plat::fs {
namespace {

std::mutex g_mu;
std::string g_root;

// Folders of a fresh handset, with their modes.
struct LayoutDir {
  const char* path;
  unsigned mode;
};
constexpr LayoutDir kLayout[] = {
    {"/data", 0755},       {"/data/eep", 0700},   {"/data/app", 0755},
    {"/data/sms", 0755},   {"/data/mms", 0755},   {"/data/certs", 0700},
    {"/home", 0755},       {"/home/certs", 0700}, {"/phone", 0755},
    {"/dev", 0755},        {"/proc/sys", 0755},   {"/etc", 0755},
    {"/tmp", 01777},       {"/var/log", 0755},    {"/run", 0755},
    {"/board", 0755},
};

// Splits a path into components, dropping ".", resolving ".." without
// ever leaving the top.
std::vector<std::string_view> Normalise(std::string_view p) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && p[i] == '/') ++i;
    size_t j = i;
    while (j < p.size() && p[j] != '/') ++j;
    std::string_view c = p.substr(i, j - i);
    if (c.empty() || c == ".") {
    } else if (c == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(c);
    }
    i = j;
  }
  return parts;
}

}  // namespace

bool MakeDirs(const std::string& host_path, unsigned mode, std::string* err) {
  std::string cur;
  if (!host_path.empty() && host_path[0] == '/') cur = "/";
  for (auto c : Normalise(host_path)) {
    if (!cur.empty() && cur.back() != '/') cur += '/';
    cur += c;
    if (mkdir(cur.c_str(), mode) != 0 && errno != EEXIST) {
      if (err) *err = "cannot create " + cur + ": " + std::strerror(errno);
      return false;
    }
  }
  struct stat st {};
  if (stat(host_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (err) *err = host_path + " is not a folder";
    return false;
  }
  return true;
}

bool SetRoot(const std::string& dir, std::string* err) {
  if (dir.empty()) {
    if (err) *err = "empty root folder";
    return false;
  }
  std::string abs = dir;
  if (abs[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) {
      if (err) *err = std::string("getcwd: ") + std::strerror(errno);
      return false;
    }
    abs = std::string(cwd) + "/" + dir;
  }
  if (!MakeDirs(abs, 0755, err)) return false;
  char real[PATH_MAX];
  if (!realpath(abs.c_str(), real)) {
    if (err) *err = "cannot resolve " + abs + ": " + std::strerror(errno);
    return false;
  }
  // The host's own "/" would map every handset path onto the host.
  if (std::strcmp(real, "/") == 0) {
    if (err) *err = "the host's / cannot be the root folder";
    return false;
  }
  if (access(real, W_OK | X_OK) != 0) {
    if (err) *err = std::string("root folder ") + real + " is not writable";
    return false;
  }
  std::lock_guard<std::mutex> lk(g_mu);
  g_root = real;
  return true;
}

bool HasRoot() {
  std::lock_guard<std::mutex> lk(g_mu);
  return !g_root.empty();
}

const std::string& Root() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_root;  // set once at start, before other threads run
}

std::string Map(std::string_view handset_path) {
  if (handset_path.empty() || handset_path[0] != '/') return std::string(handset_path);
  // Without a root folder nothing may reach the host: paths under
  // /dev/null cannot be opened or created.
  std::string out = HasRoot() ? Root() : std::string("/dev/null/no-root");
  for (auto c : Normalise(handset_path)) {
    out += '/';
    out += c;
  }
  if (out.empty()) out = "/";
  return out;
}

bool MakeLayout(std::string* err) {
  if (!HasRoot()) {
    if (err) *err = "no root folder";
    return false;
  }
  for (const auto& d : kLayout) {
    std::string host = Map(d.path);
    if (!MakeDirs(host, d.mode, err)) return false;
    // mkdir applies the umask; the layout's modes are exact (/tmp is 01777).
    if (chmod(host.c_str(), d.mode) != 0) {
      if (err) *err = "cannot set the mode of " + host + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace plat::fs
