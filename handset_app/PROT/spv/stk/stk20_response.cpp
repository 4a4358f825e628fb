// Terminal responses: the simple-TLV builders, the response assembly, the
// cause-to-result table and the session reset.
#include <algorithm>
#include <cstring>

#include "handset_app/PROT/spv/access/sap_msg.h"
#include "handset_app/PROT/spv/stk/stk_internal.h"
#include "handset_app/PROT/spv/stk/stk_tables.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/rapgen/rapgen.h"
#include "handset_app/ids/message_ids.h"

namespace stk {

namespace {

constexpr uint8_t kTagDetails = 0x01;
constexpr uint8_t kTagDevices = 0x02;
constexpr uint8_t kTagResult = 0x03;
constexpr uint8_t kTagDuration = 0x04;
constexpr uint8_t kTagTimerId = 0x24;
constexpr uint8_t kTagTimerValue = 0x25;
constexpr uint8_t kDeviceMe = 0x82;
constexpr uint8_t kDeviceSim = 0x81;
constexpr size_t kResponseMax = 255;

}  // namespace

// Writes one object whole or not at all. From 128 bytes on, the length takes two bytes, 0x81 and
// the value, so 200 bytes of value fill 203: tag, 81, C8, data. When the object does not fit,
// nothing is copied and overflow_ stays set for the caller to see. A zero length still writes tag
// and length.
bool TlvWriter::Put(uint8_t tag, const uint8_t* value, size_t length, bool raw) {
  const size_t head = length >= 128 ? 3 : 2;
  if (length > 255 || at_ + head + length > size_) {
    overflow_ = true;
    return false;
  }
  // raw keeps the tag as given; otherwise g.tag_cr decides whether bit 0x80 is added, so 0x03 goes
  // out as 0x83.
  buf_[at_++] = raw || !g.tag_cr ? tag : static_cast<uint8_t>(tag | 0x80);
  if (length >= 128) buf_[at_++] = 0x81;
  buf_[at_++] = static_cast<uint8_t>(length);
  if (length > 0) std::memcpy(buf_ + at_, value, length);
  at_ += length;
  return true;
}

// For bytes that already hold their own tags and lengths: nothing is added and g.tag_cr has no
// effect.
bool TlvWriter::PutRaw(const uint8_t* bytes, size_t length) {
  if (at_ + length > size_) {
    overflow_ = true;
    return false;
  }
  std::memcpy(buf_ + at_, bytes, length);
  at_ += length;
  return true;
}

void stk20_13FillHeader(TlvWriter* w) {
  if (g.saved_details != nullptr) {
    // The saved block is a complete object whose second byte is its value length, so 2 + 3 = 5
    // bytes go out for a three-byte value, with the tag exactly as it was saved.
    w->PutRaw(g.saved_details, 2u + g.saved_details[1]);
  } else {
    const uint8_t none[3] = {0, 0, 0};
    w->Put(kTagDetails, none, 3);
  }
  const uint8_t devices[2] = {kDeviceMe, kDeviceSim};
  w->Put(kTagDevices, devices, 2);
}

void stk20_16FillResult(TlvWriter* w, uint8_t result, const Additional& extra) {
  uint8_t v[3] = {result, extra.bytes[0], extra.bytes[1]};
  // g.cc_result replaces the caller's result and its additional bytes. The flag is only read here;
  // stk20_5FillSendTerminalRsp needs it once more and clears it afterwards.
  if (g.cc_result) {
    if (result < 0x10) {
      v[0] = 0x05;
      w->Put(kTagResult, v, 1);
    } else {
      // With both 0x30 bits set, as in 0x32, the object holds 39 02; 0x21 has only one of them and
      // gives 25 02.
      v[0] = (result & 0x30) == 0x30 ? 0x39 : 0x25;
      v[1] = 0x02;
      w->Put(kTagResult, v, 2);
    }
    return;
  }
  size_t n = 1;
  const bool with_info = result == 0x20 || result == 0x21 || result == 0x25 || result == 0x34 ||
                         result == 0x35 || result == 0x37 || result == 0x39;
  // One byte is the rule. Result 0x21 with one additional byte gives n = 2; command 0x11 may carry
  // additional bytes with any result, up to n = 3.
  if (g.command_type == 0x11 || (extra.length < 2 && with_info)) n = 1 + std::min<size_t>(extra.length, 2);
  w->Put(kTagResult, v, n);
}

void stk5_8FillString(TlvWriter* w, uint8_t tag, uint8_t dcs, const uint8_t* text, size_t length) {
  uint8_t value[256] = {dcs};
  size_t n = 1;
  if (dcs == 0x08) {
    n += upv5_4AppiToUcs2WithoutTypeByte(text, length, value + 1, 238);
  } else {
    uint8_t pcc[256] = {};
    // The zeroed buffer ends the text for strlen. Copying at most 254 bytes leaves room for the
    // added '\r' and the final zero, and a zero byte inside the text cuts it there.
    std::memcpy(pcc, text, std::min(length, sizeof pcc - 2));
    const uint8_t coding = dcs == 0x00 ? kUpvCodingGsm7Bit : kUpvCodingGsm8Bit;
    size_t chars = std::strlen(reinterpret_cast<char*>(pcc));
    // Seven septets take 49 bits of 7 bytes and leave 7 bits spare, which a reader could take for
    // an eighth character '@'. The carriage return fills them.
    if (coding == kUpvCodingGsm7Bit && chars % 8 == 7) pcc[chars++] = '\r';
    const size_t written = upv6_2PCCFormattoAllGsmFormats(coding, pcc, value + 1, 239);
    // The 7-bit count is in septets and is rounded up to whole bytes: 10 characters give (70 + 7)
    // / 8 = 9.
    n += coding == kUpvCodingGsm7Bit ? (written * 7 + 7) / 8 : written;
  }
  // With no text the coding byte goes too, unless g.empty_text asks for it; the object itself is
  // still written, with length 0.
  if (n == 1 && !g.empty_text) n = 0;
  w->Put(tag, value, n);
}

void FreeDetails() { upv0_22FreeBuffer(reinterpret_cast<void**>(&g.saved_details)); }

void ReleaseRecord() { upv0_22FreeBuffer(reinterpret_cast<void**>(&g.record)); }

// Common end of both response builders. It clears g.command_type, so whatever depends on that
// field, such as stk20_16FillResult and stk20_MapErrorToResult, has to run before it.
const RtkTransition* Send(const TlvWriter& w) {
  g.spv_command = false;
  auto* m = reinterpret_cast<MobiSapToolkitReq*>(NewBlock(sizeof(MobiSapToolkitReq)));
  if (m != nullptr) {
    // The builders' buffers hold at most kResponseMax = 255 bytes, so the size fits this one-byte
    // field.
    m->length = static_cast<uint8_t>(w.size());
    std::memcpy(m->data, w.data(), w.size());
    SendToProcess(PID_SAP, MOBI_SAP_TERMINAL_RESPONSE_REQ, &m->header);
  }
  g.command_type = 0;
  return s_stk_WaitSimRsp;
}

const RtkTransition* stk20_5FillSendTerminalRsp(uint8_t result, const Additional& extra, const uint8_t* more,
                                                size_t more_length) {
  uint8_t buffer[kResponseMax];
  TlvWriter w(buffer, sizeof buffer);
  stk20_13FillHeader(&w);
  stk20_16FillResult(&w, result, extra);
  // Poll interval and timer data accompany only results below 0x10; the caller's own objects in
  // `more` are added whatever the result.
  if (result < 0x10) {
    if (g.command_id == MOBI_SAP_PROACTIVE_POLLING_REQ && g.dec.command_type == 0x03) {
      const uint8_t v[2] = {g.dec.poll_unit, g.dec.poll_interval};
      w.Put(kTagDuration, v, 2);
    }
    if (g.command_id == APPI_STK_TIMER_MANAGEMENT_IND && g.record != nullptr) {
      const auto* r = reinterpret_cast<const StkTimerRecord*>(g.record);
      w.Put(kTagTimerId, &r->timer, 1);
      if (r->qualifier == 1 || r->qualifier == 2) {
        const uint8_t v[3] = {SwappedBcd(r->hours), SwappedBcd(r->minutes), SwappedBcd(r->seconds)};
        w.Put(kTagTimerValue, v, 3);
      }
    }
  }
  if (more != nullptr && more_length > 0) w.PutRaw(more, more_length);
  if (g.cc_result) {
    // Cleared only after stk20_16FillResult has used it, so that the next response is not
    // rewritten as well.
    g.cc_result = false;
    stk32_FillRequestedAction(&w, result, extra);
  }
  return Send(w);
}

// Short form that takes the command details from the decoder, not from g.saved_details, and
// ignores g.cc_result. Command numbers 0x00 and 0xFF count as unusable and give zeroed details.
const RtkTransition* stk20_6FillTerminalRsp(uint8_t result) {
  uint8_t buffer[kResponseMax];
  TlvWriter w(buffer, sizeof buffer);
  const StkDecoder& d = g.dec;
  if (d.has_details && d.command_number != 0x00 && d.command_number != 0xFF) {
    w.Put(kTagDetails, d.details, 3);
  } else {
    const uint8_t none[3] = {0, 0, 0};
    w.Put(kTagDetails, none, 3);
  }
  const uint8_t devices[2] = {kDeviceMe, kDeviceSim};
  w.Put(kTagDevices, devices, 2);
  uint8_t v[2] = {result, 0};
  const bool info = result == 0x20 || result == 0x21 || result == 0x34 || result == 0x35;
  w.Put(kTagResult, v, info ? 2 : 1);
  return Send(w);
}

// Turns a cause class c and value v into a general result, with the additional byte in
// *additional, which is zero unless a branch sets it. Class 0x43 with value 0x11 gives 0x21 and
// 0x91; an unlisted class gives 0x20.
uint8_t stk20_MapErrorToResult(uint8_t* additional, uint8_t c, uint8_t v) {
  *additional = 0;
  auto set = [&](uint8_t result, uint8_t info) {
    *additional = info;
    return result;
  };
  switch (c) {
    case 0x10: return v == 0x09 ? 0x21 : v == 0x21 ? set(0x20, 0x02) : 0x20;
    case 0x12:
      if (v >= 0x01 && v <= 0x03) return set(0x20, v);
      if (v == 0x10 || v == 0x11 || v == 0x12 || v == 0x20 || v == 0x22 || v == 0x23) return v;
      if (v == 0x14 || v == 0x15) return 0x14;
      return 0x30;
    case 0x41: return v == 0x01 || v == 0x2A ? set(0x20, 0x02) : 0x20;
    case 0x42:
    case 0x43: return set(0x21, static_cast<uint8_t>(v | 0x80));
    case 0x45: return set(0x35, v & 0x7F);
    case 0x47: return v == 0x09 ? 0x39 : v == 0x0B ? set(0x39, 0x01) : 0x30;
    case 0x80:
    case 0x81:
    case 0x82:
    case 0x83: return 0x21;
    // Depends on the running command, so the mapping must come before the response is sent.
    case 0xA3: return set(g.command_type == 0x11 ? 0x34 : 0x37, v);
    default: return 0x20;
  }
}

void stk5_10ResetPointersAndFlags() {
  g.cc_result = g.polling_pending = g.spv_command = g.hold_failure = g.setup_request = false;
  g.location_events = g.no_notification = false;
  g.language = kStkLanguageUnknown;
  FreeDetails();
  stk32_ReleaseControl();
}

}  // namespace stk
