// The emulated host name, kept as one line in /etc/hostname under the root
// folder; the host's own name is never set.
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/fs/root_fs.h"
#include "platform/os/os.h"

namespace plat::os {
namespace {

constexpr size_t kHostNameMax = 64;
constexpr char kHostNameFile[] = "/etc/hostname";
constexpr char kDefaultHostName[] = "localhost";
std::mutex g_host_mu;

// The stored name, or the default when none was set.
std::string StoredName() {
  std::string value;
  std::lock_guard<std::mutex> lk(g_host_mu);
  if (fs::ReadFile(kHostNameFile, &value, kHostNameMax + 1) != 0) return kDefaultHostName;
  size_t nl = value.find('\n');
  if (nl != std::string::npos) value.resize(nl);
  if (value.size() > kHostNameMax) value.resize(kHostNameMax);
  return value;
}

}  // namespace

int SetHostName(const char* name, size_t len) {
  if (name == nullptr && len > 0) {
    errno = EFAULT;
    return -1;
  }
  if (len > kHostNameMax) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::string value(name ? name : "", name ? strnlen(name, len) : 0);
  // The name is kept as one line.
  if (value.find('\n') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  std::lock_guard<std::mutex> lk(g_host_mu);
  return fs::ReplaceFile(kHostNameFile, value + "\n", 0644);
}

int GetHostName(char* name, size_t len) {
  if (name == nullptr) {
    errno = EFAULT;
    return -1;
  }
  const std::string value = StoredName();
  if (len == 0) {
    errno = ENAMETOOLONG;
    return -1;
  }
  // As gethostname: a short buffer gets the start of the name, terminated.
  size_t n = value.size() < len ? value.size() : len - 1;
  std::memcpy(name, value.data(), n);
  name[n] = '\0';
  if (n < value.size()) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return 0;
}

}  // namespace plat::os
