/*
 * Interprets stored packets for display and sorting, and compares phone numbers. Classify has
 * ParseUdh summarise the user data header, then picks a message type from that summary, and IsText
 * reduces the type to a yes or no. Time stamps pass through TimeStampTexts into digit pairs, which
 * DateText and TimeText arrange by format. The comparison functions work on their arguments alone.
 */
#include "handset_app/MMI/sms/sms_read.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "handset_app/MMI/sms/sms_cburl.h"

namespace sms {

// Results are added to the summary without clearing it, so the caller must pass it zeroed. Returns
// 1 only when the elements end exactly at the header's length: 05 00 03 2A 02 01 moves pos from 1
// to 6, which is l + 1. A broken element clears dest_port and gives 0, but earlier findings
// remain.
uint8_t ParseUdh(UdhSummary* s, const uint8_t* ud, size_t available) {
  if (available == 0) return 0;
  const size_t l = ud[0];
  if (l > 160 || l + 1 > available) return 0;
  size_t pos = 1;
  while (pos <= l) {
    if (pos + 1 > l) {
      s->dest_port = 0;
      break;
    }
    const uint8_t id = ud[pos];
    const size_t n = ud[pos + 1];
    const uint8_t* v = ud + pos + 2;
    if (pos + 2 + n > l + 1) {
      s->dest_port = 0;
      break;
    }
    switch (id) {
      case 0x00:
        // Impossible numbering, such as part 3 of 2, is ignored and the element is skipped without
        // failing the header.
        if (n == 3 && v[1] != 0 && v[2] != 0 && v[2] <= v[1]) {
          s->present |= kUdhConcat8;
          s->reference = v[0];
          s->total = v[1];
          s->sequence = v[2];
        }
        break;
      case 0x08:
        if (n == 4 && v[2] != 0 && v[3] != 0 && v[3] <= v[2]) {
          s->present |= kUdhConcat16;
          s->reference = static_cast<uint16_t>(v[0] << 8 | v[1]);
          s->total = v[2];
          s->sequence = v[3];
        }
        break;
      case 0x04:
        if (n == 2) {
          s->present |= kUdhPorts8;
          s->dest_port = v[0];
          s->orig_port = v[1];
        }
        break;
      case 0x05:
        if (n == 4) {
          s->present |= kUdhPorts16;
          s->dest_port = static_cast<uint16_t>(v[0] << 8 | v[1]);
          s->orig_port = static_cast<uint16_t>(v[2] << 8 | v[3]);
        }
        break;
      case 0x01:
        if (n >= 1) {
          s->present |= kUdhSpecial;
          // Bit 7 is masked for the test but kept in special_type, so both 0x00 and 0x80 are
          // recorded.
          if ((v[0] & 0x7F) == 0) {
            s->special_type = v[0];
            s->special_count = n >= 2 ? v[1] : 0;
          }
        }
        break;
      case 0x09: s->present |= kUdhElement9; break;
      default: break;
    }
    pos += 2 + n;
  }
  return pos == l + 1 ? 1 : 0;
}

// Later checks override earlier ones, so the order is the priority: element 9, ports, special,
// then service link. A header that fails to parse contributes nothing.
uint8_t Classify(const uint8_t packet[kPacketSize]) {
  uint8_t type = kMsgText;
  UdhSummary s{};
  const uint8_t* ud = packet + kPkUserData;
  if ((packet[kPkFirstOctet] & kFirstOctetUdhi) != 0 && ParseUdh(&s, ud, kUserDataOctets) == 1) {
    if ((s.present & kUdhElement9) != 0) type = kMsgWap;
    if ((s.present & (kUdhPorts8 | kUdhPorts16)) != 0) {
      // An 8-bit port is at most 0xFF and so matches none of these cases.
      switch (s.dest_port) {
        case 0x0B84:
        case 0x0A84:
        case 0x115D: type = kMsgWap; break;
        case 0x1581: type = kMsgSmart8; break;
        case 0x1582: type = kMsgSmart7; break;
        case 0x158A: type = kMsgSmart5; break;
        case 0x158B: type = kMsgSmart6; break;
        default: break;
      }
    }
    if ((s.present & kUdhSpecial) != 0) type = kMsgSpecial;
  }
  if (IsServiceLink(packet) == 1) type = kMsgServiceLink;
  return type;
}

// Text is decided by exclusion, so a type newly added to Classify counts as text until it is
// listed here.
uint8_t IsText(const uint8_t packet[kPacketSize]) {
  const uint8_t t = Classify(packet);
  return t == 3 || t == kMsgWap || t == kMsgServiceLink ? 0 : 1;
}

void TimeStampTexts(const uint8_t stamp[7], DateTimeTexts* out) {
  // Stamp order: year, month, day, hour, minute, second.
  for (int i = 0; i < 6; ++i) {
    const uint8_t b = stamp[i];
    const uint8_t lo = b & 0x0F, hi = b >> 4;
    // The low nibble is the first digit: 0x42 becomes "24". A nibble above 9 is shown as 0.
    out->part[i][0] = static_cast<char>('0' + (lo <= 9 ? lo : 0));
    out->part[i][1] = static_cast<char>('0' + (hi <= 9 ? hi : 0));
    out->part[i][2] = '\0';
  }
}

// A format other than 0 or 1 leaves the output unchanged.
void DateText(const DateTimeTexts& t, uint8_t format, char* out, size_t size) {
  if (format == 0) std::snprintf(out, size, "%s/%s/20%s", t.part[2], t.part[1], t.part[0]);
  else if (format == 1) std::snprintf(out, size, "20%s/%s/%s", t.part[0], t.part[1], t.part[2]);
}

void TimeText(const DateTimeTexts& t, uint8_t format, char* out, size_t size) {
  if (format != 1) {
    std::snprintf(out, size, "%s:%s:%s", t.part[3], t.part[4], t.part[5]);
    return;
  }
  char hour[3];
  uint8_t pm = 0;
  sms3_To12HourClock(t.part[3], hour, &pm);
  std::snprintf(out, size, pm != 0 ? "%s:%s:%s PM" : "%s:%s:%s AM", hour, t.part[4], t.part[5]);
}

}  // namespace sms

// Hour 0 becomes 12 AM, 12 stays 12 PM and 15 becomes 03 PM. The output needs three bytes.
void sms3_To12HourClock(const char* hour, char* out, uint8_t* afternoon) {
  const int h = std::atoi(hour);
  int shown = h;
  uint8_t pm = 0;
  if (h == 0) shown = 12;
  else if (h == 12) pm = 1;
  else if (h >= 13 && h <= 23) {
    shown = h - 12;
    pm = 1;
  }
  shown %= 100;
  out[0] = static_cast<char>('0' + shown / 10);
  out[1] = static_cast<char>('0' + shown % 10);
  out[2] = '\0';
  *afternoon = pm;
}

int sms3_CompareSemiOctets(const uint8_t* a, const uint8_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // Swapping nibbles puts the tens digit on top so that bytes order numerically: 0x21 is 12 and
    // sorts before 0x12, which is 21.
    const uint8_t x = static_cast<uint8_t>(a[i] << 4 | a[i] >> 4);
    const uint8_t y = static_cast<uint8_t>(b[i] << 4 | b[i] >> 4);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Returns 1 for a match. Digits are compared from the end, so differing prefixes need not prevent
// one.
uint8_t sms3_CompareNumbers(const char* a, const char* b) {
  if (a == nullptr || b == nullptr || a[0] == '\0' || b[0] == '\0') return 0;
  if (*a == '+') ++a;
  if (*b == '+') ++b;
  const size_t la = std::strlen(a), lb = std::strlen(b);
  // Numbers under six digits must have equal lengths, otherwise a short code would match the tail
  // of a longer number.
  if ((la < 6 || lb < 6) && la != lb) return 0;
  const size_t diff = la > lb ? la - lb : lb - la;
  if (diff >= 5) return 0;
  const size_t shorter = la < lb ? la : lb;
  size_t m = 0;
  while (m < shorter && a[la - 1 - m] == b[lb - 1 - m]) ++m;
  if (m == shorter) return 1;
  // The stricter of the two thresholds applies. Lengths 12 and 11 give 8 and 7, so at least 8
  // final digits must agree.
  const size_t ta = la >= 10 ? la - 4 : 6, tb = lb >= 10 ? lb - 4 : 6;
  return m < (ta > tb ? ta : tb) ? 0 : 1;
}
