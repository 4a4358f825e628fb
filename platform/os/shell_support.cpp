/*
 * Small helpers on descriptors and path strings; the path functions work on text alone, so they
 * neither need the path to exist nor follow links.
 */
#include "platform/os/shell_support.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/fs/root_fs.h"

namespace plat::os::shell {

std::string Err(int e) { return std::strerror(e); }

bool WriteAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A short write just continues from `done`; a write that takes nothing counts as failure,
    // which prevents an endless loop.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, std::string* out) {
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // What was read before the error stays in *out.
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buf, static_cast<size_t>(n));
  }
}

bool IsRootFolder(const std::string& host) { return fs::HasRoot() && host == fs::Root(); }

std::string BaseName(const std::string& p) {
  std::string s = p;
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  size_t slash = s.rfind('/');
  // "/usr/lib/" gives "lib", while "/" gives an empty string.
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

// The result is always absolute: "a/b" becomes "/a/b", and "/a/./b/../../../c" becomes "/c".
std::string Normal(const std::string& p) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && p[i] == '/') ++i;
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string c = p.substr(i, j - i);
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!c.empty() && c != ".") {
      parts.push_back(c);
    }
    i = j;
  }
  std::string out;
  for (auto& c : parts) out += "/" + c;
  return out.empty() ? "/" : out;
}

}  // namespace plat::os::shell
