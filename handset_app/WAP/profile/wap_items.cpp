#include "handset_app/WAP/profile/wap_items.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/eep/image/wap_blocks.h"

namespace {

using eep::WapBookmark;
using eep::WapProfileBlock;
namespace blk = eep::block;

constexpr size_t kItem42Chars = 20;
constexpr size_t kItem42Result = 22;

// The calling thread's result buffers: the widest text field plus its
// terminator, the number byte, the address and port texts.
struct Results {
  char text[128];
  char number[2];
  char address[16];
  char port[8];
  char item42[kItem42Result + 1];
};
thread_local Results results;

std::mutex& DefaultLock() {
  static std::mutex m;
  return m;
}
std::string& DefaultCentre() {
  static std::string s;
  return s;
}

uint16_t ProfileBlock(uint8_t index) { return static_cast<uint16_t>(eep::kWapFirstProfileBlock + index); }

WapProfileBlock* Profile(uint8_t index) {
  return reinterpret_cast<WapProfileBlock*>(hfd2_30ReadBlockNameInRamImage(ProfileBlock(index)));
}

WapBookmark* Bookmarks() {
  return reinterpret_cast<WapBookmark*>(hfd2_30ReadBlockNameInRamImage(blk::HEE_WAP_DATA_BOOKMARK_ARRAY));
}

uint8_t* Options() { return hfd2_30ReadBlockNameInRamImage(blk::HEE_WAP_DATA_USER_FEATURES); }

const char* Text(const char* field, size_t width) {
  const size_t n = strnlen(field, width);
  std::memcpy(results.text, field, n);
  results.text[n] = '\0';
  return results.text;
}

const char* Number(uint8_t v) {
  results.number[0] = static_cast<char>(v);
  results.number[1] = '\0';
  return results.number;
}

const char* Empty() { return Number(0); }

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

const char* Address(const uint8_t* p) {
  std::snprintf(results.address, sizeof results.address, "%d.%d.%d.%d", p[0], p[1], p[2], p[3]);
  return results.address;
}

const char* Port(const uint8_t* p) {
  std::snprintf(results.port, sizeof results.port, "%d", Be16(p));
  return results.port;
}

// A piece of an option field: `width` bits at `shift` of option byte
// `byte`. A field is one or two pieces, the high one first.
struct Piece {
  uint8_t byte, shift, width;
};
struct OptionField {
  Piece high, low;  // low.width 0: one piece
};
// Items 24..27 and 29..32.
constexpr OptionField kQos[2][4] = {
    {{{3, 3, 2}, {0, 0, 0}}, {{2, 0, 3}, {0, 0, 0}}, {{3, 5, 3}, {0, 0, 0}}, {{2, 3, 4}, {0, 0, 0}}},
    {{{1, 0, 1}, {2, 7, 1}}, {{1, 4, 3}, {0, 0, 0}}, {{1, 1, 3}, {0, 0, 0}}, {{0, 0, 3}, {1, 7, 1}}},
};
constexpr OptionField kOption14 = {{3, 0, 1}, {0, 0, 0}};

uint8_t Mask(uint8_t width) { return static_cast<uint8_t>((1u << width) - 1); }

uint8_t GetPiece(const uint8_t* o, Piece p) { return static_cast<uint8_t>((o[p.byte] >> p.shift) & Mask(p.width)); }

void PutPiece(uint8_t* o, Piece p, uint8_t v) {
  const uint8_t m = static_cast<uint8_t>(Mask(p.width) << p.shift);
  o[p.byte] = static_cast<uint8_t>((o[p.byte] & ~m) | ((v << p.shift) & m));
}

uint8_t GetField(const uint8_t* o, const OptionField& f) {
  if (f.low.width == 0) return GetPiece(o, f.high);
  return static_cast<uint8_t>(GetPiece(o, f.high) << f.low.width | GetPiece(o, f.low));
}

void PutField(uint8_t* o, const OptionField& f, uint8_t v) {
  if (f.low.width == 0) {
    PutPiece(o, f.high, v);
    return;
  }
  PutPiece(o, f.low, v);
  PutPiece(o, f.high, static_cast<uint8_t>(v >> f.low.width));
}

void SaveBlock(uint16_t id, void* data) { hfd2_31SaveBlockNameInRamImage(id, static_cast<uint8_t*>(data)); }

// Copies at most `width` bytes of the text, zero-padding the rest.
void PutText(char* field, size_t width, const uint8_t* data) {
  const char* text = data ? reinterpret_cast<const char*>(data) : "";
  const size_t n = strnlen(text, width);
  std::memset(field, 0, width);
  std::memcpy(field, text, n);
}

// Decimal digits of `text` up to its first other character; values
// above 65535 stay 65535.
uint32_t Decimal(const char* text, bool* any) {
  uint32_t v = 0;
  *any = false;
  for (; text && *text >= '0' && *text <= '9'; ++text) {
    *any = true;
    v = v * 10 + static_cast<uint32_t>(*text - '0');
    if (v > 65535) v = 65535;
  }
  return v;
}

void PutAddress(uint8_t* field, const uint8_t* data) {
  const char* text = data ? reinterpret_cast<const char*>(data) : "";
  uint8_t octets[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4 && *text; ++i) {
    long v = 0;
    bool digits = false;
    while (*text >= '0' && *text <= '9') {
      digits = true;
      if (v < 1000) v = v * 10 + (*text - '0');
      ++text;
    }
    octets[i] = (digits && v >= 1 && v <= 255) ? static_cast<uint8_t>(v) : 0;
    while (*text && *text != '.') ++text;
    if (*text == '.') ++text;
  }
  std::memcpy(field, octets, 4);
}

void PutPort(uint8_t* field, const uint8_t* data) {
  bool any = false;
  const uint32_t v = Decimal(reinterpret_cast<const char*>(data), &any);
  field[0] = static_cast<uint8_t>(v >> 8);
  field[1] = static_cast<uint8_t>(v);
}

uint8_t SelectedProfile() {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(blk::HEE_WAP_ENCRYPTED_DATA_SELECTED_PROFILE);
  return b ? *b : 0;
}

uint8_t Mode(const WapProfileBlock* p) { return static_cast<uint8_t>((p->bearer >> eep::kWapModeShift) & eep::kWapModeMask); }

bool IsProfileItem(uint8_t item) {
  switch (item) {
    case TPW_HOMEPAGE_URL: case TPW_ISP_NUMBER: case TPW_IP_ADDRESS: case TPW_IP_PORT: case TPW_LINE_TYPE:
    case TPW_ISP_LOGIN: case TPW_ISP_PASSWORD: case TPW_PROFILE_OPTION: case TPW_APN: case TPW_GPRS_IP_ADDRESS:
    case TPW_GPRS_IP_PORT: case TPW_GPRS_LOGIN: case TPW_GPRS_PASSWORD: case TPW_CONNECTION_MODE: case TPW_PROFILE_NAME:
      return true;
    default:
      return false;
  }
}

// The text field of a profile item, with its width; null for the others.
char* ProfileText(WapProfileBlock* p, uint8_t item, size_t* width) {
  switch (item) {
    case TPW_HOMEPAGE_URL: *width = sizeof p->homepage; return p->homepage;
    case TPW_ISP_NUMBER: *width = sizeof p->isp_number; return p->isp_number;
    case TPW_ISP_LOGIN: *width = sizeof p->isp_login; return p->isp_login;
    case TPW_ISP_PASSWORD: *width = sizeof p->isp_password; return p->isp_password;
    case TPW_APN: *width = sizeof p->apn; return p->apn;
    case TPW_GPRS_LOGIN: *width = sizeof p->gprs_login; return p->gprs_login;
    case TPW_GPRS_PASSWORD: *width = sizeof p->gprs_password; return p->gprs_password;
    case TPW_PROFILE_NAME: *width = sizeof p->name; return p->name;
    default: return nullptr;
  }
}

const char* ReadProfileItem(uint8_t item, WapProfileBlock* p) {
  size_t width = 0;
  if (char* field = ProfileText(p, item, &width)) {
    if (item == TPW_HOMEPAGE_URL && field[0] == '\0') std::memcpy(field, eep::kWapEmptyUrl, sizeof eep::kWapEmptyUrl - 1);
    return Text(field, width);
  }
  switch (item) {
    case TPW_IP_ADDRESS: return Address(p->isp_address);
    case TPW_IP_PORT: return Port(p->isp_port);
    case TPW_GPRS_IP_ADDRESS: return Address(p->gprs_address);
    case TPW_GPRS_IP_PORT: return Port(p->gprs_port);
    case TPW_LINE_TYPE: return Number((p->bearer & eep::kWapLineTypeBit) ? 1 : 0);
    case TPW_PROFILE_OPTION: return Number(p->option);
    case TPW_CONNECTION_MODE: return Number(Mode(p));
    default: return Empty();
  }
}

void WriteProfileItem(uint8_t item, uint8_t index, WapProfileBlock* stored, const uint8_t* data) {
  std::lock_guard<std::recursive_mutex> lock(hfd_ImageLock());
  WapProfileBlock p;
  std::memcpy(&p, stored, sizeof p);
  const uint8_t first = data ? data[0] : 0;
  size_t width = 0;
  if (char* field = ProfileText(&p, item, &width)) {
    PutText(field, width, data);
  } else {
    switch (item) {
      case TPW_IP_ADDRESS: PutAddress(p.isp_address, data); break;
      case TPW_IP_PORT: PutPort(p.isp_port, data); break;
      case TPW_GPRS_IP_ADDRESS: PutAddress(p.gprs_address, data); break;
      case TPW_GPRS_IP_PORT: PutPort(p.gprs_port, data); break;
      case TPW_LINE_TYPE:
        p.bearer = static_cast<uint8_t>((p.bearer & ~eep::kWapLineTypeBit) | ((first & 1) ? eep::kWapLineTypeBit : 0));
        break;
      case TPW_PROFILE_OPTION: p.option = first; break;
      case TPW_CONNECTION_MODE: {
        const uint8_t m = static_cast<uint8_t>(eep::kWapModeMask << eep::kWapModeShift);
        p.bearer = static_cast<uint8_t>((p.bearer & ~m) | ((first & eep::kWapModeMask) << eep::kWapModeShift));
        break;
      }
      default: return;
    }
  }
  SaveBlock(ProfileBlock(index), &p);
}

void WriteQos(uint8_t item, uint8_t flag, uint8_t value) {
  const bool minimum = flag == 1;
  if (item == TPW_QOS_MEAN) {
    const uint16_t id = minimum ? blk::HEE_WAP_QOS_MINMEAN_REQ : blk::HEE_WAP_QOS_MEAN_REQ;
    uint8_t byte = value;
    SaveBlock(id, &byte);
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(hfd_ImageLock());
  const uint8_t* stored = Options();
  if (!stored) return;
  uint8_t o[4];
  std::memcpy(o, stored, sizeof o);
  PutField(o, kQos[minimum ? 1 : 0][item - TPW_QOS_FIRST], value);
  SaveBlock(blk::HEE_WAP_DATA_USER_FEATURES, o);
}

void WriteBookmark(uint8_t item, uint8_t index, const uint8_t* data) {
  std::lock_guard<std::recursive_mutex> lock(hfd_ImageLock());
  WapBookmark* stored = Bookmarks();
  if (!stored) return;
  WapBookmark marks[eep::kWapBookmarkCount];
  std::memcpy(marks, stored, sizeof marks);
  WapBookmark& m = marks[index];
  if (item == TPW_BOOKMARK_TITLE) {
    PutText(m.title, sizeof m.title, data);
  } else if (item == TPW_BOOKMARK_URL) {
    PutText(m.url, sizeof m.url, data);
  } else {
    std::memset(&m, 0, sizeof m);
    std::memcpy(m.url, eep::kWapEmptyUrl, sizeof eep::kWapEmptyUrl - 1);
  }
  SaveBlock(blk::HEE_WAP_DATA_BOOKMARK_ARRAY, marks);
}

uint8_t ReadByte(uint16_t id) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(id);
  return b ? *b : 0;
}

}  // namespace

extern "C" const char* wap1_0ReadEeprom(uint8_t item, uint8_t index) {
  if (index >= eep::kWapProfileCount) return Empty();
  if (IsProfileItem(item)) {
    WapProfileBlock* p = Profile(index);
    return p ? ReadProfileItem(item, p) : Empty();
  }
  switch (item) {
    case TPW_BOOKMARK_TITLE:
    case TPW_BOOKMARK_URL: {
      const WapBookmark* m = Bookmarks();
      if (!m) return Empty();
      return item == TPW_BOOKMARK_TITLE ? Text(m[index].title, sizeof m[index].title)
                                        : Text(m[index].url, sizeof m[index].url);
    }
    case TPW_OPTION_14: {
      const uint8_t* o = Options();
      return Number(o ? GetField(o, kOption14) : 0);
    }
    case TPW_QOS_MEAN: return Number(ReadByte(blk::HEE_WAP_QOS_MEAN_REQ));
    case TPW_QOS_MIN_MEAN: return Number(ReadByte(blk::HEE_WAP_QOS_MINMEAN_REQ));
    case TPW_SELECTED_PROFILE: return Number(SelectedProfile());
    case TPW_WAP_BEARER: {
      const uint8_t selected = SelectedProfile();
      const WapProfileBlock* p = selected < eep::kWapProfileCount ? Profile(selected) : nullptr;
      return Number(p ? Mode(p) : 0);
    }
    case TPW_WAP_PUSH_MESSAGE: return Number(ReadByte(blk::HEE_WAP_DATA_PUSH_MESSAGE_SET));
    case TPW_PUSH_SMSC_NUMBER: {
      const uint8_t* b = hfd2_30ReadBlockNameInRamImage(blk::HEE_WAP_DATA_PUSH_MESSAGE_SMSC_NUMBER);
      return b ? Text(reinterpret_cast<const char*>(b), kItem42Chars) : Empty();
    }
    default: break;
  }
  if (item >= TPW_QOS_FIRST && item < TPW_QOS_MEAN) {
    const uint8_t* o = Options();
    return Number(o ? GetField(o, kQos[0][item - TPW_QOS_FIRST]) : 0);
  }
  if (item >= TPW_QOS_MIN_FIRST && item < TPW_QOS_MIN_MEAN) {
    const uint8_t* o = Options();
    return Number(o ? GetField(o, kQos[1][item - TPW_QOS_MIN_FIRST]) : 0);
  }
  return Empty();
}

extern "C" void wap1_1WriteEeprom(uint8_t item, uint8_t index, const uint8_t* data, uint8_t flag) {
  if (index >= eep::kWapProfileCount) return;
  const uint8_t first = data ? data[0] : 0;
  if (IsProfileItem(item)) {
    if (WapProfileBlock* p = Profile(index)) WriteProfileItem(item, index, p, data);
    return;
  }
  if (item >= TPW_QOS_FIRST && item <= TPW_QOS_MEAN) {
    WriteQos(item, flag, first);
    return;
  }
  switch (item) {
    case TPW_BOOKMARK_TITLE:
    case TPW_BOOKMARK_URL:
    case TPW_BOOKMARK_RESET:
      WriteBookmark(item, index, data);
      break;
    case TPW_OPTION_14: {
      std::lock_guard<std::recursive_mutex> lock(hfd_ImageLock());
      const uint8_t* stored = Options();
      if (!stored) return;
      uint8_t o[4];
      std::memcpy(o, stored, sizeof o);
      PutField(o, kOption14, first & 1);
      SaveBlock(blk::HEE_WAP_DATA_USER_FEATURES, o);
      break;
    }
    case TPW_SELECTED_PROFILE: {
      uint8_t byte = first;
      SaveBlock(blk::HEE_WAP_ENCRYPTED_DATA_SELECTED_PROFILE, &byte);
      break;
    }
    case TPW_WAP_PUSH_MESSAGE: {
      uint8_t byte = first;
      SaveBlock(blk::HEE_WAP_DATA_PUSH_MESSAGE_SET, &byte);
      break;
    }
    case TPW_PUSH_SMSC_NUMBER: {
      char number[kItem42Chars + 1];
      PutText(number, kItem42Chars, data);
      number[kItem42Chars] = '\0';
      SaveBlock(blk::HEE_WAP_DATA_PUSH_MESSAGE_SMSC_NUMBER, number);
      break;
    }
    default:
      break;
  }
}

extern "C" const char* wap_GetItem42Text(void) {
  const char* item = wap1_0ReadEeprom(TPW_PUSH_SMSC_NUMBER, 0);
  if (item[0] != '\0') {
    std::snprintf(results.item42, sizeof results.item42, "%s", item);
  } else {
    std::lock_guard<std::mutex> lock(DefaultLock());
    std::snprintf(results.item42, sizeof results.item42, "%.*s", static_cast<int>(kItem42Result), DefaultCentre().c_str());
  }
  return results.item42;
}

void wap_SetDefaultPushCentre(const char* number) {
  std::lock_guard<std::mutex> lock(DefaultLock());
  DefaultCentre() = number ? number : "";
}

extern "C" uint16_t get_mms_as_port(void) {
  const uint8_t* current = hfd2_30ReadBlockNameInRamImage(blk::HEE_MMS_CURRENT_SERVER);
  uint8_t mms = current ? current[0] : 0;
  if (mms >= eep::kWapProfileCount - eep::kWapMmsProfileFirst) mms = 0;
  bool any = false;
  const uint32_t v = Decimal(wap1_0ReadEeprom(TPW_GPRS_IP_PORT, static_cast<uint8_t>(eep::kWapMmsProfileFirst + mms)), &any);
  return any ? static_cast<uint16_t>(v) : eep::kWapDefaultPort;
}
