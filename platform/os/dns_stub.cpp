#include "platform/os/dns_stub.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/crypto/random.h"
#include "platform/fs/root_fs.h"

namespace plat::os {

namespace {

constexpr size_t kMaxName = 253;
constexpr size_t kMaxPacket = 512;

std::string ReadFile(const char* path) {
  const int fd = plat::fs::Open(path, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return {};
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0 && text.size() < 16384) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}

// The query for an A record of `host` with id `id`; false for a bad name.
bool BuildQuery(const std::string& host, uint16_t id, std::vector<uint8_t>* out) {
  std::string name = host;
  if (!name.empty() && name.back() == '.') name.pop_back();
  if (name.empty() || name.size() > kMaxName) return false;
  out->assign({static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0});
  size_t start = 0;
  while (start <= name.size()) {
    size_t dot = name.find('.', start);
    if (dot == std::string::npos) dot = name.size();
    const size_t len = dot - start;
    if (len == 0 || len > 63) return false;
    out->push_back(static_cast<uint8_t>(len));
    for (size_t i = start; i < dot; ++i) {
      const unsigned char c = static_cast<unsigned char>(name[i]);
      if (c <= 0x20 || c >= 0x7F) return false;
      out->push_back(c);
    }
    start = dot + 1;
  }
  out->insert(out->end(), {0, 0, 1, 0, 1});
  return true;
}

// Skips a (possibly compressed) name at `at`; false when it runs out.
bool SkipName(const uint8_t* p, size_t n, size_t* at) {
  for (int labels = 0; labels < 128; ++labels) {
    if (*at >= n) return false;
    const uint8_t len = p[*at];
    if ((len & 0xC0) == 0xC0) {
      *at += 2;
      return *at <= n;
    }
    if (len & 0xC0) return false;
    *at += 1 + len;
    if (len == 0) return *at <= n;
  }
  return false;
}

// The A records of an answer to query `id`; kDnsNoAnswer when it is not one.
int ParseAnswer(const uint8_t* p, size_t n, uint16_t id, uint32_t* addresses, int max) {
  if (n < 12 || (p[0] << 8 | p[1]) != id || !(p[2] & 0x80)) return kDnsNoAnswer;
  const int rcode = p[3] & 0x0F;
  if (rcode == 3) return kDnsNoSuchName;
  if (rcode != 0) return kDnsServerFailed;
  const int questions = p[4] << 8 | p[5];
  const int answers = p[6] << 8 | p[7];
  size_t at = 12;
  for (int q = 0; q < questions; ++q) {
    if (!SkipName(p, n, &at) || at + 4 > n) return kDnsNoAnswer;
    at += 4;
  }
  int count = 0;
  for (int a = 0; a < answers && count < max; ++a) {
    if (!SkipName(p, n, &at) || at + 10 > n) break;
    const int type = p[at] << 8 | p[at + 1];
    const int klass = p[at + 2] << 8 | p[at + 3];
    const size_t rdlength = static_cast<size_t>(p[at + 8] << 8 | p[at + 9]);
    at += 10;
    if (at + rdlength > n) break;
    if (type == 1 && klass == 1 && rdlength == 4) {
      uint32_t v;
      std::memcpy(&v, p + at, 4);
      addresses[count++] = v;
    }
    at += rdlength;
  }
  return count;
}

}  // namespace

uint32_t DnsServerAddress() {
  std::string text = ReadFile("/etc/resolv.conf");
  if (text.empty()) text = ReadFile("/etc/config/resolv.conf");
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string key, value;
    if (!(words >> key >> value) || key != "nameserver") continue;
    in_addr a{};
    if (inet_pton(AF_INET, value.c_str(), &a) == 1) return a.s_addr;
  }
  return 0;
}

int ResolveHostA(const std::string& host, uint32_t* addresses, int max, int timeout_ms, uint32_t server, uint16_t port) {
  if (!addresses || max <= 0) return kDnsRefused;
  in_addr dotted{};
  if (inet_pton(AF_INET, host.c_str(), &dotted) == 1) {
    addresses[0] = dotted.s_addr;
    return 1;
  }
  uint8_t idb[2] = {0, 0};
  RandomBytes(idb, sizeof idb);
  const uint16_t id = static_cast<uint16_t>(idb[0] << 8 | idb[1]);
  std::vector<uint8_t> query;
  if (!BuildQuery(host, id, &query)) return kDnsRefused;
  if (server == 0) server = DnsServerAddress();
  if (server == 0) return kDnsNoServer;
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kDnsNoAnswer;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = server;
  int result = kDnsNoAnswer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 && send(fd, query.data(), query.size(), 0) ==
                                                                           static_cast<ssize_t>(query.size())) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      pollfd pfd{fd, POLLIN, 0};
      if (poll(&pfd, 1, static_cast<int>(left)) <= 0) break;
      uint8_t answer[kMaxPacket];
      const ssize_t n = recv(fd, answer, sizeof answer, 0);
      if (n < 0) break;  // e.g. the port refused: no server there
      const int r = ParseAnswer(answer, static_cast<size_t>(n), id, addresses, max);
      if (r != kDnsNoAnswer) {
        result = r;
        break;
      }
    }
  }
  close(fd);
  return result;
}

}  // namespace plat::os
