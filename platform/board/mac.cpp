#include "platform/board/mac.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/fs/root_fs.h"

namespace plat::board {
namespace {

constexpr char kMacFile[] = "/board/mac";

// The address of the last root read, so that each call does not read the
// file.
std::mutex g_mu;
std::string g_root;
Mac g_mac{};

// FNV-1a (64 bits) of the root folder's path gives the five octets after
// 0x02 (locally administered, unicast).
Mac DerivedMac(const std::string& root) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : root) {
    h ^= c;
    h *= 1099511628211ull;
  }
  Mac mac{};
  mac[0] = 0x02;
  for (int i = 1; i < 6; ++i) mac[i] = static_cast<uint8_t>(h >> (8 * (i - 1)));
  return mac;
}

std::string MacText(const Mac& mac) {
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4],
                mac[5]);
  return text;
}

// Six hexadecimal pairs with colons, an optional line end, nothing else.
bool ParseMac(const std::string& text, Mac* mac) {
  unsigned v[6];
  int end = 0;
  if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%n", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &end) < 6)
    return false;
  const std::string tail = text.substr(static_cast<size_t>(end));
  if (end != 17 || (!tail.empty() && tail != "\n")) return false;
  for (int i = 0; i < 6; ++i) (*mac)[i] = static_cast<uint8_t>(v[i]);
  return true;
}

}  // namespace

Mac BoardMac() {
  if (!plat::fs::HasRoot()) return kNoRootMac;
  const std::string& root = plat::fs::Root();
  std::lock_guard<std::mutex> lk(g_mu);
  if (g_root == root) return g_mac;
  std::string text;
  Mac mac{};
  if (plat::fs::ReadFile(kMacFile, &text, 64) < 0 || !ParseMac(text, &mac) || (mac[0] & 1) != 0 || mac == Mac{}) {
    // Every writer of one root writes the same text.
    mac = DerivedMac(root);
    if (plat::fs::ReplaceFile(kMacFile, MacText(mac) + "\n", 0644) != 0)
      std::fprintf(stderr, "board: cannot write %s: %s\n", kMacFile, std::strerror(errno));
  }
  g_root = root;
  g_mac = mac;
  return mac;
}

}  // namespace plat::board
