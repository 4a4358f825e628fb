#include "handset_app/settings/set1_server.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/eep/image/catalogue.h"

namespace set1 {
namespace {

std::mutex g_server_mu;

enum class Kind : uint8_t { kNone, kText, kByte, kBe32, kBe16, kOwnNumber };

struct Param {
  Kind kind;
  BlockName block;
  uint16_t at;
  uint16_t size;   // text width
  bool writable;
};

constexpr int kParamCount = 25;
const Param kParams[kParamCount] = {
    /* 0  */ {Kind::kText, kServiceDomainBlock, 0, 64, true},
    /* 1  */ {Kind::kText, kServiceDomainBlock, 64, 5, true},
    /* 2  */ {Kind::kBe32, kServiceDomainBlock, 72, 4, true},
    /* 3  */ {Kind::kText, kSipProxyBlock, 0, 64, true},
    /* 4  */ {Kind::kText, kSipProxyBlock, 64, 5, true},
    /* 5  */ {Kind::kText, kSipMyPortBlock, 0, 5, true},
    /* 6  */ {Kind::kText, kSipMyPortBlock, 8, 5, true},
    /* 7  */ {Kind::kByte, kSipMyPortBlock, 16, 1, true},
    /* 8  */ {Kind::kByte, kSipMyPortBlock, 17, 1, true},
    /* 9  */ {Kind::kByte, kSipMyPortBlock, 18, 1, true},
    /* 10 */ {Kind::kByte, kSipMyPortBlock, 19, 1, true},
    /* 11 */ {Kind::kByte, kSipMyPortBlock, 20, 1, true},
    /* 12 */ {Kind::kByte, kSipMyPortBlock, 21, 1, true},
    /* 13 */ {Kind::kOwnNumber, kOwnNumberBlock, 0, 32, true},
    /* 14 */ {Kind::kNone, 0, 0, 0, false},
    /* 15 */ {Kind::kNone, 0, 0, 0, false},
    /* 16 */ {Kind::kNone, 0, 0, 0, false},
    /* 17 */ {Kind::kNone, 0, 0, 0, false},
    /* 18 */ {Kind::kBe16, kDhcpBlock, 0, 2, true},
    /* 19 */ {Kind::kText, kSipAuthBlock, 0, 64, true},
    /* 20 */ {Kind::kText, kSipKeyBlock, 0, 64, true},
    /* 21 */ {Kind::kText, kSipKeyBlock, 0, 64, true},
    /* 22 */ {Kind::kBe16, kMccBlock, 0, 2, false},
    /* 23 */ {Kind::kBe16, kMncBlock, 0, 2, false},
    /* 24 */ {Kind::kBe32, kEtcInfoBlock, 0, 4, false},
};

uint32_t GetBe(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

void PutBe(uint8_t* p, int n, uint32_t v) {
  for (int i = n - 1; i >= 0; --i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}

// The test telephone field of `entry` (0 to 19) at `at` in its entry.
uint8_t* TestField(int entry, size_t at) {
  if (entry < 0 || entry >= kTestPhoneEntries) return nullptr;
  uint8_t* b = hfd2_30ReadBlockNameInRamImage(kTestIndexBlock);
  return b ? b + kTestPhoneEntrySize * static_cast<size_t>(entry) + at : nullptr;
}

void ReadTest(uint8_t entry, char* buffer, size_t at, size_t size) {
  std::memset(buffer, 0, size);
  std::lock_guard<std::mutex> lk(g_server_mu);
  if (const uint8_t* f = TestField(entry, at)) std::memcpy(buffer, f, size);
}

void WriteTest(int entry, const char* text, size_t at, size_t size, const char* too_long, const char* done) {
  const size_t n = std::strlen(text);
  if (n > size) {
    std::printf("%s", too_long);
    return;
  }
  std::lock_guard<std::mutex> lk(g_server_mu);
  uint8_t* f = TestField(entry, at);
  if (f == nullptr) {
    std::printf("[ERROR] test phone entry %d is out of range\n", entry);
    return;
  }
  std::printf(done, entry, text);
  std::memset(f, 0, size);
  std::memcpy(f, text, n);
  hfd2_31SaveBlockNameInRamImage(kTestIndexBlock, hfd2_30ReadBlockNameInRamImage(kTestIndexBlock));
}

}  // namespace
}  // namespace set1

using namespace set1;

extern "C" {

int set1_ReadServerParam(uint8_t index, char* text, uint32_t* value) {
  if (index >= kParamCount || kParams[index].kind == Kind::kNone) return 0;
  const Param& p = kParams[index];
  std::lock_guard<std::mutex> lk(g_server_mu);
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(p.block);
  if (b == nullptr) return 0;
  switch (p.kind) {
    case Kind::kText:
    case Kind::kOwnNumber:
      if (text != nullptr) std::memcpy(text, b + p.at, p.size);
      break;
    case Kind::kByte:
      if (value != nullptr) *value = b[p.at];
      break;
    case Kind::kBe16:
    case Kind::kBe32:
      if (value != nullptr) *value = GetBe(b + p.at, p.size);
      break;
    case Kind::kNone:
      break;
  }
  return 1;
}

int set1_WriteServerParam(uint8_t index, const char* text, uint32_t value) {
  if (index >= kParamCount || !kParams[index].writable) return 0;
  const Param& p = kParams[index];
  std::lock_guard<std::mutex> lk(g_server_mu);
  uint8_t* b = hfd2_30ReadBlockNameInRamImage(p.block);
  if (b == nullptr) return 0;
  switch (p.kind) {
    case Kind::kText:
      if (text == nullptr) return 0;
      std::memcpy(b + p.at, text, p.size);
      break;
    case Kind::kOwnNumber: {
      if (text == nullptr) return 0;
      uint16_t offset = 0, size = 0;
      eep::LocateBlock(p.block, &offset, &size);
      uint8_t work[256];
      if (size > sizeof work) return 0;
      std::memcpy(work, b, size);
      std::memset(work, 0, kOwnNumberField);
      // The field keeps its terminator: a longer number is cut.
      std::memcpy(work, text, strnlen(text, kOwnNumberField - 1));
      hfd2_31SaveBlockNameInRamImage(p.block, work);
      return 1;
    }
    case Kind::kByte:
      b[p.at] = static_cast<uint8_t>(value);
      break;
    case Kind::kBe32:
      PutBe(b + p.at, 4, value);
      break;
    case Kind::kBe16: {
      const auto flag = static_cast<uint16_t>(value);
      std::printf("SET> _INDEX_DHCP_FLAG : %d\n", flag);
      gv_wifi_DhcpFlag = flag;
      PutBe(b, 2, flag);
      break;
    }
    case Kind::kNone:
      return 0;
  }
  hfd2_31SaveBlockNameInRamImage(p.block, b);
  return 1;
}

void set_read_testphone_num(uint8_t entry, char* buffer) { ReadTest(entry, buffer, 0, kTestPhoneNumberSize); }

void set_read_testphone_ip(uint8_t entry, char* buffer) {
  ReadTest(entry, buffer, kTestPhoneNumberSize, kTestPhoneAddressSize);
}

void set_write_testphone_num(int entry, const char* text) {
  WriteTest(entry, text, 0, kTestPhoneNumberSize, "[ERROR] phone number is too long\n ",
            " set_write_testphone_num : %d %s\n");
}

void set_write_testphone_ip(int entry, const char* text) {
  WriteTest(entry, text, kTestPhoneNumberSize, kTestPhoneAddressSize, "[ERROR] phone IP is too long\n ",
            " set_write_testphone_ip : %d %s\n");
}

}  // extern "C"
