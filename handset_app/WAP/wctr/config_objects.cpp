/*
 * Serves the browser kit's named configuration objects from the stored WAP and MMS profile blocks,
 * from fixed texts and from certificate files. A name is resolved to a table row, and the row's
 * handler decides in ReadRow or WriteRow where the value lives and how it is written as text.
 * Reads use the stored data, while writes to rows not marked kObjAtOnce wait in a queue. Commit
 * runs the queue, collects profile edits in working copies and saves those copies last; revert or
 * a refused write drops both. A queued write is therefore not visible to reads before the commit.
 */
#include "handset_app/WAP/wctr/config_objects.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "handset_app/WAP/profile/wap_items.h"
#include "handset_app/charset/cnv_maps.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/eep/image/wap_blocks.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"
#include "platform/fs/root_fs.h"

namespace {

using eep::WapProfileBlock;
namespace blk = eep::block;
using H = ObjHandler;

constexpr size_t kMaxLength = 0xFFFF;
constexpr uint16_t kUaProfBytes = 129;
constexpr uint8_t kProvPinMaxText = 20;

uint8_t DefaultProfile() { return 0; }
// An index above 2 gives "", which wctr_BearerType turns into kObjBearerNone.
const char* DefaultBearerName(uint8_t, uint8_t bearer) {
  static const char* const names[3] = {"GSM_GPRS", "GSM_CSD", "GSM_SMS"};
  return bearer < 3 ? names[bearer] : "";
}
bool DefaultGprsInUse() { return false; }
char DefaultUrgency() { return '\0'; }

// Starts with the defaults so that lookups work before wctr_SetObjectEnv has run. The members are
// called without a null test; the setter upholds that by replacing each null with its default.
WctrObjectEnv env = {DefaultProfile, DefaultBearerName, DefaultGprsInUse, DefaultUrgency};
std::string provider_id;

// One queued object, merged from the writes made under the same name. `row` points into the object
// table, and `lowest` is the smallest offset written, which the commit passes to WriteRow as the
// offset of `data`.
struct PendingObjectWrite {
  const MMCObjParam* row;
  std::string key;
  std::vector<uint8_t> data;
  uint32_t lowest;
};
std::list<PendingObjectWrite> pending;
// Must follow the state of `pending`: cleared when an entry is added, set again by DropAll. The
// commit returns at once while it is true.
bool nothing_pending = true;

// `block` has meaning only while `present` is true; DropAll resets the flag and leaves the bytes.
struct ProfileWorkingCopy {
  bool present = false;
  WapProfileBlock block;
};
ProfileWorkingCopy copies[eep::kWapProfileCount];

// The pointer leads into the RAM image itself. Code here reads or copies through it and stores
// changes with hfd2_31SaveBlockNameInRamImage, never by writing to it directly.
WapProfileBlock* StoredProfile(uint8_t n) {
  if (n >= eep::kWapProfileCount) return nullptr;
  return reinterpret_cast<WapProfileBlock*>(hfd2_30ReadBlockNameInRamImage(static_cast<uint16_t>(eep::kWapFirstProfileBlock + n)));
}

// The first edit of a profile copies its stored block; later edits in the same commit add to that
// copy, so several objects of one profile end up in a single save.
WapProfileBlock* WorkingCopy(uint8_t n) {
  if (n >= eep::kWapProfileCount) return nullptr;
  ProfileWorkingCopy& c = copies[n];
  if (!c.present) {
    const WapProfileBlock* stored = StoredProfile(n);
    if (!stored) return nullptr;
    std::memcpy(&c.block, stored, sizeof c.block);
    c.present = true;
  }
  return &c.block;
}

// The selector lives in profile 0's block and chooses among the WAP profiles only. A missing block
// or a selector in the MMS range falls back to profile 0.
uint8_t SelectedWapProfile() {
  const WapProfileBlock* p0 = StoredProfile(0);
  return p0 && p0->selector < eep::kWapMmsProfileFirst ? p0->selector : 0;
}

// A negative `proxy` means the current profile. It is looked up at each call, so a queued write to
// such a row goes to the profile that is current at commit time.
uint8_t RowProfile(const MMCObjParam& row) {
  return row.proxy >= 0 ? static_cast<uint8_t>(row.proxy) : env.current_profile();
}

uint8_t RowBearerType(const MMCObjParam& row) {
  if (row.bearer < 0) return kObjBearerNone;
  const char* name = env.bearer_name(RowProfile(row), static_cast<uint8_t>(row.bearer));
  return wctr_BearerType(name);
}

// The plain-value rule: a text built in memory, at most the row's size.
int PlainValue(const MMCObjParam& row, const std::string& value, void* buffer, int32_t* length, int32_t offset) {
  // `n` counts characters without a terminator. For "sms" in a large enough row, n is 3, a call
  // without a buffer reports 4, and a buffer of 4 receives the text and its NUL.
  const size_t n = value.size() < row.max_size ? value.size() : row.max_size;
  if (n == 0) {
    *length = 0;
    return kStOK;
  }
  if (static_cast<size_t>(offset) >= n) return kStsMMCEndOfData;
  if (buffer == nullptr) {
    *length = static_cast<int32_t>(n + 1);
    return kStOK;
  }
  if (*length <= 0) return kStsMMCInvalidSize;
  auto* out = static_cast<char*>(buffer);
  // Here the remaining text is shorter than the buffer, so the length is lowered to the text plus
  // its NUL. Otherwise the buffer is filled completely.
  if (n < static_cast<size_t>(offset) + static_cast<size_t>(*length)) {
    std::memcpy(out, value.data() + offset, n - static_cast<size_t>(offset));
    *length = static_cast<int32_t>(n - static_cast<size_t>(offset) + 1);
  } else {
    std::memcpy(out, value.data() + offset, static_cast<size_t>(*length));
  }
  // In a completely filled buffer this replaces the last copied character: "sms" read into 3 bytes
  // gives "sm".
  out[*length - 1] = '\0';
  return kStOK;
}

// A whole text with its terminator, whatever the offset.
int WholeText(const std::string& value, void* buffer, int32_t* length, size_t reported = 0) {
  // `reported` replaces the natural length for objects with a fixed size. "GSM_CSD" with 32 is
  // announced as 32 bytes and padded with zeros.
  const size_t want = reported ? reported : value.size() + 1;
  if (buffer == nullptr) {
    *length = static_cast<int32_t>(want);
    return kStOK;
  }
  if (*length <= 0) return kStsMMCInvalidSize;
  auto* out = static_cast<char*>(buffer);
  const size_t room = static_cast<size_t>(*length);
  const size_t fill = want < room ? want : room;
  std::memset(out, 0, fill);
  // `fill` is at least 1 here, so the subtraction cannot wrap, and the last byte stays zero from
  // the memset as terminator.
  const size_t copy = value.size() < fill - 1 ? value.size() : fill - 1;
  std::memcpy(out, value.data(), copy);
  *length = static_cast<int32_t>(fill);
  return kStOK;
}

// The ASCII form of a stored MMI text field (at most `width` bytes, no
// terminator when full); false when a code has no ASCII form.
bool StoredAscii(const char* field, size_t width, std::string* out) {
  // A field that is completely full holds no NUL, so the scan is bounded by the width.
  const size_t len = strnlen(field, width);
  out->assign(len, '\0');
  if (len == 0) return true;
  size_t written = 0;
  const uint8_t r = cnv_MmiTextToAscii(reinterpret_cast<const uint8_t*>(field), len, reinterpret_cast<uint8_t*>(out->data()),
                                       &written, kMaxLength);
  // Both tests are needed: the converter's code must lie below the failure range, and the output
  // must have as many characters as the input.
  return r < kCnvMapNotRepresentable && written == len;
}

// The stored-text rule over an ASCII text.
int StoredRule(const MMCObjParam& row, const std::string& text, void* buffer, int32_t* length, int32_t offset) {
  // Unlike PlainValue, the terminator counts towards the row's size: "abc" gives m = 4, and with a
  // max_size of 3 the reader gets "ab" and a NUL.
  const size_t m = text.size() + 1;
  const size_t n = m < row.max_size ? m : row.max_size;
  if (static_cast<size_t>(offset) >= n) return kStsMMCEndOfData;
  // An empty text has n = 1, the terminator alone, and is reported as length 0.
  if (buffer == nullptr) {
    *length = n == 1 ? 0 : static_cast<int32_t>(n);
    return kStOK;
  }
  if (*length <= 0) return kStsMMCInvalidSize;
  auto* out = static_cast<char*>(buffer);
  const std::string value = text + '\0';
  size_t copied = static_cast<size_t>(*length);
  // Limits the copy to what is left after `offset`. The earlier end-of-data test guarantees at
  // least one byte, so the terminator below has a place.
  if (n < static_cast<size_t>(offset) + copied) copied = n - static_cast<size_t>(offset);
  std::memcpy(out, value.data() + offset, copied);
  out[copied - 1] = '\0';
  *length = static_cast<int32_t>(copied);
  return kStOK;
}

int StoredField(const MMCObjParam& row, const char* field, size_t width, void* buffer, int32_t* length, int32_t offset) {
  std::string text;
  if (!StoredAscii(field, width, &text)) return kStsError;
  return StoredRule(row, text, buffer, length, offset);
}

// Writes a text into a stored MMI text field at `offset`: length 0 clears
// it; a byte above 0x7F, a control other than LF and CR, an empty measure
// or a text running past the field is refused.
int PutStoredText(char* field, size_t width, const uint8_t* data, size_t length, uint32_t offset) {
  if (length == 0) {
    std::memset(field, 0, width);
    return kStOK;
  }
  // The offset is tested first because `width - offset` would wrap for a larger offset.
  if (offset > width || length > width - offset) return kStsError;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t c = data[i];
    if (c > 0x7F || (c < 0x20 && c != '\n' && c != '\r') || c == 0x7F) return kStsError;
  }
  if (cnv_CountCodedLength(data, length, 3, kCnvKindText, 2, false, width) == 0) return kStsError;
  // The text is converted into a temporary buffer, so a refused conversion leaves the field as it
  // was.
  std::vector<uint8_t> coded(length);
  size_t written = 0;
  if (cnv_AsciiToMmiText(data, length, coded.data(), &written, kMaxLength) >= kCnvMapNotRepresentable || written != length)
    return kStsError;
  std::memcpy(field + offset, coded.data(), length);
  // A text that ends exactly at the field's end is stored without a terminator; StoredAscii reads
  // it back by the width.
  if (offset + length < width) field[offset + length] = '\0';
  return kStOK;
}

// An MMS profile uses its own home page. With a WAP profile current, the page comes from the
// profile chosen by the stored selector, which may be a different one from the current profile.
std::string Homepage() {
  const uint8_t current = env.current_profile();
  const uint8_t n = current >= eep::kWapMmsProfileFirst ? current : SelectedWapProfile();
  const WapProfileBlock* p = StoredProfile(n);
  std::string text;
  if (!p || !StoredAscii(p->homepage, sizeof p->homepage, &text) || text.empty()) return text;
  // A field holding only a scheme (an empty field reads as "http://")
  // names no home page.
  for (const char* prefix : {"http://", "device:", "https://"})
    if (text == prefix) return {};
  for (const char* prefix : {"http://", "device:", "https://"}) {
    const size_t plen = std::strlen(prefix);
    if (plen >= text.size()) continue;
    const size_t at = text.find(prefix);
    if (at != std::string::npos) return text.substr(at);
  }
  return "http://" + text;
}

// Joins the bytes in hexadecimal without leading zeros, so 0x08 and 0x22 give "822". The stored
// count is capped at 8 bytes, and a missing block gives an empty text.
std::string ProvPin() {
  const uint8_t* imsi = hfd2_30ReadBlockNameInRamImage(blk::HEE_SETTINGS_IMSI);
  const uint8_t* count = hfd2_30ReadBlockNameInRamImage(blk::HEE_SETTINGS_IMSILENGTH);
  std::string text;
  if (!imsi || !count) return text;
  const uint8_t n = *count < 8 ? *count : 8;
  for (uint8_t i = 0; i < n && text.size() < kProvPinMaxText; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%x", imsi[i]);
    text += hex;
  }
  return text;
}

std::string Hex(const uint8_t* bytes, size_t n) {
  std::string s;
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    s += two;
  }
  return s;
}

// Builds 16 hex digits: 4 for the fixed head, 4 for the port and 8 for the address. Port bytes 23
// F1 with address bytes 0A 00 00 01 read as "c40023f10a000001".
std::string WdpText(const WapProfileBlock& p) {
  const bool gprs = env.gprs_in_use();
  const uint8_t head[2] = {0xC4, 0x00};
  return Hex(head, 2) + Hex(gprs ? p.gprs_port : p.isp_port, 2) + Hex(gprs ? p.gprs_address : p.isp_address, 4);
}

int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses the WDP address text written at `offset` into both address sets.
int PutWdp(WapProfileBlock* p, const uint8_t* data, size_t length, uint32_t offset) {
  if (length == 0) {
    std::memset(p->isp_address, 0, 4);
    std::memset(p->isp_port, 0, 2);
    std::memset(p->gprs_address, 0, 4);
    std::memset(p->gprs_port, 0, 2);
    return kStOK;
  }
  // Where the port and the address start in the data (or none).
  long port_at = -1, address_at = -1;
  // `offset` is a position in the 16-digit text of WdpText, so only the starts of its parts are
  // accepted. Data at offset 2 begins with the head's second byte, which puts the port at 2 and
  // the address at 6.
  switch (offset) {
    case 0:
      if (length < 2 || HexDigit(data[1]) < 0 || HexDigit(data[1]) > 4) return kStsError;
      port_at = 4, address_at = 8;
      break;
    case 2: port_at = 2, address_at = 6; break;
    case 4: port_at = 0, address_at = 4; break;
    case 8: address_at = 0; break;
    default: return kStsError;
  }
  // Returns 1 for a parsed byte, 0 when the pair is absent or lies past the end of the data, and
  // -1 for a character that is not hexadecimal.
  auto byte_at = [&](long at, uint8_t* out) {
    if (at < 0 || static_cast<size_t>(at) + 2 > length) return 0;
    const int hi = HexDigit(data[at]), lo = HexDigit(data[at + 1]);
    if (hi < 0 || lo < 0) return -1;
    *out = static_cast<uint8_t>(hi << 4 | lo);
    return 1;
  };
  // All pairs are parsed before any is stored, so a bad digit leaves the profile unchanged. A pair
  // that was not supplied keeps its stored byte.
  uint8_t parsed[6];
  int got[6] = {};
  for (int i = 0; i < 2; ++i)
    if ((got[i] = byte_at(port_at < 0 ? -1 : port_at + 2 * i, &parsed[i])) < 0) return kStsError;
  for (int i = 0; i < 4; ++i)
    if ((got[2 + i] = byte_at(address_at + 2 * i, &parsed[2 + i])) < 0) return kStsError;
  for (int i = 0; i < 2; ++i)
    if (got[i]) p->isp_port[i] = p->gprs_port[i] = parsed[i];
  for (int i = 0; i < 4; ++i)
    if (got[2 + i]) p->isp_address[i] = p->gprs_address[i] = parsed[2 + i];
  return kStOK;
}

// A user root slot's file: "tls.x509.rootcert..N" keeps its DER bytes in
// /phone/wap/rootcerts/N.der.
std::string UserRootPath(const MMCObjParam& row) {
  // The slot is the part after the last dot of the table key: "tls.x509.rootcert..3" gives
  // "3.der".
  const char* slot = std::strrchr(row.key, '.');
  return std::string("/phone/wap/rootcerts/") + (slot ? slot + 1 : "") + ".der";
}

// The slot's bytes from `offset`, unterminated; an empty slot is no object.
int ReadUserRoot(const MMCObjParam& row, void* buffer, int32_t* length, int32_t offset) {
  std::string der;
  if (plat::fs::ReadFile(UserRootPath(row), &der, row.max_size) != 0 || der.empty()) return kStsMMCBadObject;
  if (static_cast<size_t>(offset) >= der.size()) return kStsMMCEndOfData;
  // The bytes are binary, so neither the reported length nor the copy includes a terminator.
  const size_t left = der.size() - static_cast<size_t>(offset);
  if (buffer == nullptr) {
    *length = static_cast<int32_t>(left);
    return kStOK;
  }
  if (*length <= 0) return kStsMMCInvalidSize;
  const size_t n = left < static_cast<size_t>(*length) ? left : static_cast<size_t>(*length);
  std::memcpy(buffer, der.data() + offset, n);
  *length = static_cast<int32_t>(n);
  return kStOK;
}

// Bytes written at `offset` (the slot cut there); nothing at offset 0
// empties the slot.
int WriteUserRoot(const MMCObjParam& row, const uint8_t* data, size_t length, uint32_t offset) {
  const std::string path = UserRootPath(row);
  std::string der;
  // At offset 0 the old content is not needed, so a slot without a file can be written; continuing
  // at a later offset requires one that can be read.
  if (offset > 0 && plat::fs::ReadFile(path, &der, row.max_size) != 0) return kStsError;
  // An offset past the current end is refused because it would leave a gap in the certificate.
  if (offset > der.size() || offset + length > row.max_size) return kStsMMCInvalidSize;
  der.resize(offset);
  if (length > 0) der.append(reinterpret_cast<const char*>(data), length);
  // Removing a file that does not exist counts as success, so clearing an empty slot does not
  // fail.
  if (der.empty()) return plat::fs::Unlink(path) == 0 || errno == ENOENT ? kStOK : kStsError;
  return plat::fs::ReplaceFile(path, der, 0644) == 0 ? kStOK : kStsError;
}

// Reads the stored profile, not a working copy. Handlers differ in how they use `offset`: those
// going through PlainValue, StoredRule or ReadUserRoot honour it, while WholeText starts from the
// beginning each time.
int ReadRow(const MMCObjParam& row, void* buffer, int32_t* length, int32_t offset) {
  const uint8_t type = RowBearerType(row);
  const uint8_t n = RowProfile(row);
  const WapProfileBlock* p = StoredProfile(n);
  const uint8_t selected = SelectedWapProfile();
  switch (row.handler) {
    case H::kIgnore: return kStsError;
    case H::kUserRoot: return ReadUserRoot(row, buffer, length, offset);
    case H::kAutosl: {
      const char c = env.sl_urgency();
      return WholeText(c ? std::string(1, c) : std::string(), buffer, length, 2);
    }
    case H::kSlmode: return WholeText("convert", buffer, length);
    case H::kHomepage: return PlainValue(row, Homepage(), buffer, length, offset);
    case H::kProvPin: return PlainValue(row, ProvPin(), buffer, length, offset);
    case H::kProxyCurrent: return PlainValue(row, "0", buffer, length, offset);
    case H::kWdp:
      if (row.proxy == 0) return kStsMMCBadObject;
      return p ? PlainValue(row, WdpText(*p), buffer, length, offset) : kStsError;
    case H::kWdp1: return kStsError;
    case H::kBearerName: {
      const char* name = row.bearer >= 0 ? env.bearer_name(n, static_cast<uint8_t>(row.bearer)) : "";
      return PlainValue(row, name ? name : "", buffer, length, offset);
    }
    case H::kApAddrtype:
      if (type == kObjBearerGprs) return kStsError;
      if (type == kObjBearerSms) return PlainValue(row, "sms", buffer, length, offset);
      // The line type bit is reported as "v32" when set and "v110" when clear, the same pairing
      // that WriteRow uses.
      return p ? PlainValue(row, (p->bearer & eep::kWapLineTypeBit) ? "v32" : "v110", buffer, length, offset) : kStsError;
    case H::kApAddress:
      if (type != kObjBearerCsd || !p) return kStsError;
      return StoredField(row, p->isp_number, sizeof p->isp_number, buffer, length, offset);
    case H::kApUsername:
    case H::kApPassword: {
      if (!p) return kStsError;
      const bool user = row.handler == H::kApUsername;
      // One object name covers two stored logins; the row's bearer decides between the dial-up and
      // the GPRS field. Other bearers have neither.
      if (type == kObjBearerCsd)
        return user ? StoredField(row, p->isp_login, sizeof p->isp_login, buffer, length, offset)
                    : StoredField(row, p->isp_password, sizeof p->isp_password, buffer, length, offset);
      if (type == kObjBearerGprs)
        return user ? StoredField(row, p->gprs_login, sizeof p->gprs_login, buffer, length, offset)
                    : StoredField(row, p->gprs_password, sizeof p->gprs_password, buffer, length, offset);
      return kStsError;
    }
    case H::kApAuthtype: return PlainValue(row, "a", buffer, length, offset);
    case H::kGprsApn:
      if (type != kObjBearerGprs || !p) return kStsError;
      return StoredField(row, p->apn, sizeof p->apn, buffer, length, offset);
    case H::kGprsUsername:
      if (type != kObjBearerGprs || !p) return kStsError;
      return StoredField(row, p->gprs_login, sizeof p->gprs_login, buffer, length, offset);
    case H::kGprsPassword:
      if (type != kObjBearerGprs || !p) return kStsError;
      return StoredField(row, p->gprs_password, sizeof p->gprs_password, buffer, length, offset);
    case H::kGprsLinger: {
      if (type != kObjBearerGprs || !p) return kStsError;
      char text[8];
      // The high byte comes first: 0x01 and 0x2C give "300". The largest value, 65535, has five
      // digits.
      std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(p->linger[0] << 8 | p->linger[1]));
      return StoredRule(row, std::string(text).substr(0, 5), buffer, length, offset);
    }
    case H::kUaprof: {
      const uint8_t* b = hfd2_30ReadBlockNameInRamImage(blk::HEE_WAP_ENCRYPTED_DATA_UA_PROF_URL);
      // A missing block or an empty first byte is reported as no such object, not as an empty
      // text.
      if (!b || b[0] == 0) return kStsMMCBadObject;
      return WholeText(std::string(reinterpret_cast<const char*>(b), strnlen(reinterpret_cast<const char*>(b), kUaProfBytes)),
                       buffer, length);
    }
    case H::kBearerList: return WholeText("GSM_GPRS, GSM_CSD, GSM_SMS", buffer, length);
    case H::kForcewtpsar: return WholeText("t", buffer, length);
    case H::kMaxRequestTime: return WholeText("45", buffer, length);
    case H::kFactoryAddress: return WholeText(wap1_0ReadEeprom(TPW_APN, selected), buffer, length);
    case H::kFactoryPort: return WholeText(wap1_0ReadEeprom(TPW_GPRS_IP_PORT, selected), buffer, length);
    case H::kCurrentUsername: return WholeText(wap1_0ReadEeprom(TPW_GPRS_LOGIN, selected), buffer, length);
    case H::kCurrentPassword: return WholeText(wap1_0ReadEeprom(TPW_GPRS_PASSWORD, selected), buffer, length);
    case H::kNap0: return WholeText("NAP0", buffer, length);
    case H::kNap1: return WholeText("NAP1", buffer, length);
    case H::kNetworkCurrent: return WholeText("228.001", buffer, length);
    case H::kAppid: return WholeText("w2", buffer, length);
    case H::kNapGprs: return WholeText("GSM_GPRS", buffer, length, 32);
    case H::kNapCsd: return WholeText("GSM_CSD", buffer, length, 32);
    case H::kEmpty: *length = 0; return kStOK;
    case H::kInternet: return WholeText("t", buffer, length);
    case H::kToProxy: {
      // Copied into a string at once because the returned buffer is overwritten by the thread's
      // next wap1_0ReadEeprom call.
      const std::string apn = wap1_0ReadEeprom(TPW_APN, selected);
      if (apn.empty()) {
        *length = 0;
        return kStOK;
      }
      return WholeText(apn, buffer, length);
    }
    case H::kProviderId: return WholeText(provider_id, buffer, length);
  }
  return kStsError;
}

// Makes another profile current by storing its number. A number in the WAP range goes into profile
// 0's selector, a higher one into the MMS server block. Both are saved immediately, without a
// working copy.
int WriteProxyCurrent(const uint8_t* data, size_t length) {
  if (length == 0) return kStOK;
  unsigned v = 0;
  for (size_t i = 0; i < length; ++i) {
    const int d = HexDigit(data[i]);
    if (d < 0) return kStsError;
    // The digits are read as hexadecimal and reduced to one byte, so "12" is 18 and is refused by
    // the range test below.
    v = ((v << 4) | static_cast<unsigned>(d)) & 0xFFu;
  }
  if (v > 9) return kStsError;
  if (v < eep::kWapMmsProfileFirst) {
    // Held from reading the block to saving it, so that a change made by another holder of this
    // lock in between is not overwritten.
    std::lock_guard<std::recursive_mutex> lock(hfd_ImageLock());
    WapProfileBlock* p0 = StoredProfile(0);
    if (!p0) return kStsError;
    WapProfileBlock copy;
    std::memcpy(&copy, p0, sizeof copy);
    copy.selector = static_cast<uint8_t>(v);
    hfd2_31SaveBlockNameInRamImage(eep::kWapFirstProfileBlock, reinterpret_cast<uint8_t*>(&copy));
    // A working copy of profile 0 taken earlier still holds the old selector, and the commit saves
    // it later. Without this line that save would undo the selection.
    if (copies[0].present) copies[0].block.selector = static_cast<uint8_t>(v);
  } else {
    std::lock_guard<std::recursive_mutex> lock(hfd_ImageLock());
    const uint8_t* stored = hfd2_30ReadBlockNameInRamImage(blk::HEE_MMS_CURRENT_SERVER);
    if (!stored) return kStsError;
    uint8_t block[4];
    std::memcpy(block, stored, sizeof block);
    // The block counts MMS servers from 0, while `v` continues after the WAP profiles: with five
    // of those, profile 7 is stored as 2. The other three bytes are written back unchanged.
    block[0] = static_cast<uint8_t>(v - eep::kWapMmsProfileFirst);
    hfd2_31SaveBlockNameInRamImage(blk::HEE_MMS_CURRENT_SERVER, block);
  }
  return kStOK;
}

// Edits a local copy of the block and saves it only when the text was accepted, so a refused text
// leaves the stored one in place.
int WriteUaprof(const uint8_t* data, size_t length, uint32_t offset) {
  std::lock_guard<std::recursive_mutex> lock(hfd_ImageLock());
  const uint8_t* stored = hfd2_30ReadBlockNameInRamImage(blk::HEE_WAP_ENCRYPTED_DATA_UA_PROF_URL);
  if (!stored) return kStsError;
  char block[kUaProfBytes];
  std::memcpy(block, stored, sizeof block);
  if (length == 0) std::memset(block, 0, sizeof block);
  else if (PutStoredText(block, sizeof block, data, length, offset) != kStOK) return kStsError;
  hfd2_31SaveBlockNameInRamImage(blk::HEE_WAP_ENCRYPTED_DATA_UA_PROF_URL, reinterpret_cast<uint8_t*>(block));
  return kStOK;
}

// Profile handlers change only the working copy, which wctr_CommitObjects saves later. The current
// proxy, the UA profile and the user root slots are stored directly. A length of 0 means clear,
// and is accepted even by rows whose bearer has no field to clear.
int WriteRow(const MMCObjParam& row, const uint8_t* data, size_t length, uint32_t offset) {
  const uint8_t type = RowBearerType(row);
  const uint8_t n = RowProfile(row);
  switch (row.handler) {
    case H::kProxyCurrent: return WriteProxyCurrent(data, length);
    case H::kUaprof: return WriteUaprof(data, length, offset);
    case H::kUserRoot: return WriteUserRoot(row, data, length, offset);
    case H::kSlmode: upv2_1SpvTrace(PID_WCTR, "wcr4_348MCObjWriteCBFSLMode"); return kStOK;
    case H::kMaxRequestTime: upv2_1SpvTrace(PID_WCTR, "wcr4_346MMCObjWriteCBFct"); return kStOK;
    case H::kWdp: {
      WapProfileBlock* p = WorkingCopy(n);
      return p ? PutWdp(p, data, length, offset) : kStsError;
    }
    case H::kApAddrtype: {
      if (type == kObjBearerSms) return kStOK;
      if (type == kObjBearerGprs) return length == 0 ? kStOK : kStsError;
      if (length == 0) return kStOK;
      WapProfileBlock* p = WorkingCopy(n);
      if (!p) return kStsError;
      // Only a text starting with "v110" clears the bit; every other text sets it.
      if (length >= 4 && std::memcmp(data, "v110", 4) == 0) p->bearer = static_cast<uint8_t>(p->bearer & ~eep::kWapLineTypeBit);
      else p->bearer = static_cast<uint8_t>(p->bearer | eep::kWapLineTypeBit);
      return kStOK;
    }
    case H::kApAddress: {
      if (type != kObjBearerCsd) return length == 0 ? kStOK : kStsError;
      WapProfileBlock* p = WorkingCopy(n);
      return p ? PutStoredText(p->isp_number, sizeof p->isp_number, data, length, offset) : kStsError;
    }
    case H::kApUsername:
    case H::kApPassword:
    case H::kGprsUsername:
    case H::kGprsPassword: {
      const bool user = row.handler == H::kApUsername || row.handler == H::kGprsUsername;
      const bool gprs_only = row.handler == H::kGprsUsername || row.handler == H::kGprsPassword;
      // These combinations have no login field to write to: an empty write passes as nothing to
      // do, while a real text is refused.
      if (type == kObjBearerSms || type == kObjBearerNone || (gprs_only && type != kObjBearerGprs))
        return length == 0 ? kStOK : kStsError;
      WapProfileBlock* p = WorkingCopy(n);
      if (!p) return kStsError;
      char* csd = user ? p->isp_login : p->isp_password;
      char* gprs = user ? p->gprs_login : p->gprs_password;
      const size_t csd_width = user ? sizeof p->isp_login : sizeof p->isp_password;
      const size_t gprs_width = user ? sizeof p->gprs_login : sizeof p->gprs_password;
      // Clearing empties the dial-up and the GPRS field together, whereas a text goes only to the
      // field of the row's bearer.
      if (length == 0) {
        std::memset(csd, 0, csd_width);
        std::memset(gprs, 0, gprs_width);
        return kStOK;
      }
      return type == kObjBearerCsd ? PutStoredText(csd, csd_width, data, length, offset)
                                   : PutStoredText(gprs, gprs_width, data, length, offset);
    }
    case H::kGprsApn: {
      WapProfileBlock* p = nullptr;
      // Clearing is handled before the bearer test, so it empties the APN whatever the row's
      // bearer is.
      if (length == 0) {
        p = WorkingCopy(n);
        if (p) std::memset(p->apn, 0, sizeof p->apn);
        return p ? kStOK : kStsError;
      }
      if (type != kObjBearerGprs) return kStsError;
      p = WorkingCopy(n);
      return p ? PutStoredText(p->apn, sizeof p->apn, data, length, offset) : kStsError;
    }
    case H::kGprsLinger: {
      WapProfileBlock* p = nullptr;
      uint32_t v = 0;
      if (length != 0) {
        if (type != kObjBearerGprs || offset != 0) return kStsError;
        // The range is tested after each digit, so `v` cannot overflow however long the text is:
        // "65535" is accepted and "65536" is refused.
        for (size_t i = 0; i < length; ++i) {
          if (data[i] < '0' || data[i] > '9') return kStsError;
          v = v * 10 + (data[i] - '0');
          if (v > 0xFFFF) return kStsError;
        }
      }
      // Reached with v = 0 for an empty write, which stores a linger of zero. The working copy is
      // taken only after the text has been checked.
      p = WorkingCopy(n);
      if (!p) return kStsError;
      p->linger[0] = static_cast<uint8_t>(v >> 8);
      p->linger[1] = static_cast<uint8_t>(v);
      return kStOK;
    }
    default:
      return kStOK;  // writes that store nothing
  }
}

// Resets the queue, the working copies and the flag together. Leaving a copy marked present would
// carry abandoned edits into the next commit.
void DropAll() {
  pending.clear();
  for (auto& c : copies) c.present = false;
  nothing_pending = true;
}

}  // namespace

void wctr_SetObjectEnv(const WctrObjectEnv& e) {
  env.current_profile = e.current_profile ? e.current_profile : DefaultProfile;
  env.bearer_name = e.bearer_name ? e.bearer_name : DefaultBearerName;
  env.gprs_in_use = e.gprs_in_use ? e.gprs_in_use : DefaultGprsInUse;
  env.sl_urgency = e.sl_urgency ? e.sl_urgency : DefaultUrgency;
}

void wctr_SetProviderId(const char* id) { provider_id = id ? id : ""; }

// Compares only the beginning of the name, so "GSM_CSD 2" still counts as dial-up. A null or
// unknown name gives kObjBearerNone.
uint8_t wctr_BearerType(const char* name) {
  if (!name) return kObjBearerNone;
  struct Candidate {
    const char* text;
    uint8_t type;
  };
  static constexpr Candidate kCandidates[] = {{"GSM_CSD", kObjBearerCsd}, {"PDC_CSD", kObjBearerCsd}, {"GSM_SMS", kObjBearerSms},
                                              {"PDC_SMS", kObjBearerSms}, {"GSM_GPRS", kObjBearerGprs}};
  for (const auto& c : kCandidates)
    if (std::strncmp(name, c.text, std::strlen(c.text)) == 0) return c.type;
  return kObjBearerNone;
}

// A row matches when its key occurs anywhere in the name, so a prefix such as "phone:" does no
// harm. The first match wins: a row whose key contains another row's key must stand before it. The
// current profile selects the WAP or the MMS table, so one name can resolve to different rows over
// time.
const MMCObjParam* wctr_FindObject(const char* name) {
  if (!name) return nullptr;
  const MMCObjParam* table = env.current_profile() < eep::kWapMmsProfileFirst ? kWapObjectTable : kMmsObjectTable;
  for (const MMCObjParam* row = table; row->key; ++row)
    if (std::strstr(name, row->key)) return row;
  return nullptr;
}

// `length` is the buffer's size on entry and the result's size on return; without a buffer the
// call only asks for the size. Checks run in a fixed order: name, read permission, offset.
int wctr_DevReadObject(const char* name, void* buffer, int32_t* length, int32_t offset) {
  if (!length) return kStsError;
  const MMCObjParam* row = wctr_FindObject(name);
  if (!row) {
    upv2_1SpvTrace(PID_WCTR, "*** DevReadObject(kStsMMCBadObject) ->name:%s ***", name ? name : "");
    return kStsMMCBadObject;
  }
  if (!(row->v_permission & kObjReadable)) {
    upv2_1SpvTrace(PID_WCTR, "*** DevReadObject(kStsMMCFileLocked) ->name:%s (pl_MMCObjParam->v_permission)[%d]***", name, row->v_permission);
    return kStsMMCFileLocked;
  }
  // An offset equal to max_size passes here; the helpers that honour the offset answer it
  // themselves, normally with end of data.
  if (offset < 0 || offset > row->max_size) {
    upv2_1SpvTrace(PID_WCTR, "*** DevReadObject(kStsMMCInvalidSize)  ->name:%s ***", name);
    return kStsMMCInvalidSize;
  }
  const int status = ReadRow(*row, buffer, length, offset);
  if (*length < 500) upv2_1SpvTrace(PID_WCTR, "DevReadObject(%s) -> status %d length %d", name, status, static_cast<int>(*length));
  return status;
}

// Checks a write and either performs it at once or queues it. For a queued write, kStOK means only
// that name, permission and size were accepted; the content is examined at commit.
int wctr_DevWriteObject(const char* name, const void* data, int32_t length, int32_t offset) {
  const MMCObjParam* row = wctr_FindObject(name);
  if (!row) {
    upv2_1SpvTrace(PID_WCTR, "*** DevWriteObject() -> return : kStsMMCBadObject(%d) ***", kStsMMCBadObject);
    return kStsMMCBadObject;
  }
  if (!(row->v_permission & kObjWritable)) {
    upv2_1SpvTrace(PID_WCTR, "*** DevWriteObject() -> return : kStsMMCFileLocked(%d) ***", kStsMMCFileLocked);
    return kStsMMCFileLocked;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Texts end at their first NUL, so a terminator sent along is not stored. Certificate bytes may
  // contain zeros and are taken at full length. Null data or a length of 0 or less leaves 0, which
  // clears the object.
  size_t effective = 0;
  if (bytes && length > 0)
    effective = row->handler == ObjHandler::kUserRoot
                    ? static_cast<size_t>(length)
                    : strnlen(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  if (offset < 0 || static_cast<size_t>(offset) + effective > row->max_size) {
    upv2_1SpvTrace(PID_WCTR, "*** DevWriteObject() -> return : kStsMMCInvalidSize(%d) ***", kStsMMCInvalidSize);
    return kStsMMCInvalidSize;
  }
  if (row->v_permission & kObjAtOnce) return WriteRow(*row, bytes, effective, static_cast<uint32_t>(offset));
  // Entries are matched by the full name given, not by the row, so two spellings that reach the
  // same row are queued separately and run in the order they were first written.
  PendingObjectWrite* w = nullptr;
  for (auto& p : pending)
    if (p.key == name) w = &p;
  if (!w) {
    // `lowest` starts at max_size. A write with content has to end within that size, so its offset
    // is smaller and the first one always replaces this value.
    pending.push_back({row, name, {}, row->max_size});
    w = &pending.back();
    nothing_pending = false;
  }
  // An empty write discards the content queued so far and, with offset 0, makes the commit take
  // the row's clearing path.
  if (effective == 0) {
    w->data.clear();
    w->lowest = 0;
    return kStOK;
  }
  const size_t off = static_cast<size_t>(offset);
  if (off < w->data.size()) {
    if (off + effective > w->data.size()) w->data.resize(off + effective);
    std::memcpy(w->data.data() + off, bytes, effective);
  } else {
    w->data.insert(w->data.end(), bytes, bytes + effective);
  }
  if (static_cast<uint32_t>(offset) < w->lowest) w->lowest = static_cast<uint32_t>(offset);
  return kStOK;
}

// Runs the queue in order, then saves each touched profile once. Always leaves the queue empty,
// whether it succeeds or is refused.
int wctr_CommitObjects() {
  if (nothing_pending) return kStOK;
  for (const auto& w : pending) {
    if (WriteRow(*w.row, w.data.data(), w.data.size(), w.lowest) == kStsError) {
      upv2_1SpvTrace(PID_WCTR, "DevRunRegisteredCallbacks: %s refused", w.key.c_str());
      // Drops the working copies as well, so profile edits made by earlier entries of this batch
      // do not reach the stored blocks.
      DropAll();
      return kStsError;
    }
  }
  // Starts only when the whole queue has run, which lets one save carry all changes to a profile.
  for (int n = 0; n < eep::kWapProfileCount; ++n) {
    if (!copies[n].present) continue;
    hfd2_31SaveBlockNameInRamImage(static_cast<uint16_t>(eep::kWapFirstProfileBlock + n),
                                   reinterpret_cast<uint8_t*>(&copies[n].block));
  }
  DropAll();
  return kStOK;
}

// Forgets queued writes only; what was written at once or already committed stays.
void wctr_RevertObjects() { DropAll(); }

bool wctr_ObjectsPending() { return !nothing_pending; }
