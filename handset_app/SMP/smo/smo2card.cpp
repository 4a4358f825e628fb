// Card record, card file, record-table line, validation, repetition rules
// and alarm times of the organiser server.
#include <cstdio>
#include <cstring>

#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/SMP/smo/smo_card.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/trace/trace.h"

namespace {

constexpr char kMagic[] = "SMO";
// Leaves out the terminating zero of kMagic; the type byte follows the three letters directly.
constexpr size_t kMagicSize = 3;
constexpr uint32_t kDefIndexType = 0xB7025E00;
// Cards have separate codes for the next and the previous search, while table lines share one code
// for both.
constexpr uint32_t kDefNextRule = 0xB7023700;
constexpr uint32_t kDefPreviousRule = 0xB7023800;
constexpr uint32_t kDefLineRule = 0xB7023900;
constexpr uint8_t kRecordIdClassKind = 1;
constexpr uint8_t kClassForUntyped = kSmoType20;

// File offsets.
constexpr size_t kFileType = 3;
constexpr size_t kFileLuid = 4;
// Three four-byte dates fill bytes 6 to 17, high byte first. The end of the event itself is not
// stored: it is rebuilt from the two origin dates and the start.
constexpr size_t kFileOriginStart = 6;
constexpr size_t kFileOriginEnd = 10;
constexpr size_t kFileStart = 14;
constexpr size_t kFileAlarm = 18;
constexpr size_t kFileFlags = 19;
constexpr size_t kFileWeekdays = 20;
constexpr size_t kFileStatus = 21;
// Counted in bytes, while the card counts characters of two bytes.
constexpr size_t kFileTextLength = 22;

constexpr uint32_t kDateBits = ~kClkTimeBits;

// Joins the calendar day of one value with the time of day of another.
PackedDateTime WithTime(PackedDateTime date, PackedDateTime time) {
  return (date & kDateBits) | (time & kClkTimeBits);
}

PackedDateTime AddDays(PackedDateTime v, uint32_t n) {
  while (n > 0) {
    // Long spans go in steps of at most 28 days, a length every month has: 63 days become 28, 28
    // and 7.
    const uint32_t step = n > 28 ? 28 : n;
    clk_AddInterval(clk_Make(0, 0, step, 0, 0), &v);
    n -= step;
  }
  return v;
}

PackedDateTime SubDays(PackedDateTime v, uint32_t n) {
  while (n > 0) {
    const uint32_t step = n > 28 ? 28 : n;
    clk_SubtractDays(step, &v);
    n -= step;
  }
  return v;
}

uint32_t DaysIn(uint32_t year, uint32_t month) {
  return static_cast<uint32_t>(clk_GetDaysInMonth(clk_Make(year, month, 1, 0, 0)));
}

// The date year-month-day with the day cut to the month's length.
PackedDateTime CutDate(uint32_t year, uint32_t month, uint32_t day, PackedDateTime time) {
  // A day past the end of the month becomes its last day: 31 April gives 30 April.
  const uint32_t last = DaysIn(year, month);
  return WithTime(clk_Make(year, month, day > last ? last : day, 0, 0), time);
}

int Weekday(PackedDateTime v) { return clk_GetDayOfWeek(&v); }

// "Before r" for a next search, "after r" for a previous one, with equality
// counting only for a search that is not inclusive.
bool TooEarly(PackedDateTime e, PackedDateTime r, bool inclusive) {
  // An inclusive search may return r itself; a search that is not inclusive must move past it,
  // which is what makes repeated searches advance.
  return e < r || (e == r && !inclusive);
}
bool TooLate(PackedDateTime e, PackedDateTime r, bool inclusive) {
  return e > r || (e == r && !inclusive);
}

// The rules over an origin (day, month, time of day), a repetition and a
// weekday mask.
struct Rule {
  PackedDateTime origin;
  uint8_t repetition;
  uint8_t weekdays;
};

// Takes r's date with the origin's time of day as candidate and moves it on by one period if it is
// too early. The result is not limited to the valid range, so callers test it with smo_InRange.
PackedDateTime Next(const Rule& rule, PackedDateTime r, bool inclusive, uint32_t defence) {
  const uint32_t y = clk_Year(r), m = clk_Month(r);
  const uint32_t od = clk_Day(rule.origin), om = clk_Month(rule.origin);
  PackedDateTime e = WithTime(r, rule.origin);
  switch (rule.repetition) {
    case kSmoRepDaily:
      if (TooEarly(e, r, inclusive)) e = AddDays(e, 1);
      return e;
    case kSmoRepWeekly: {
      // With no weekday set there is no occurrence to find, so the origin is returned.
      if ((rule.weekdays & 0x7F) == 0) return rule.origin;
      const int w = Weekday(r);
      // Tries today and the six days after it. With r on weekday 3 at 10:00, origin time 09:00 and
      // mask 0x0A (days 1 and 3), today has passed, and the next set bit is day 1 at d = 5, so the
      // result is five days on.
      for (int d = 0; d < 7; ++d) {
        if (!(rule.weekdays & (1u << ((w + d) % 7)))) continue;
        if (d == 0 && TooEarly(e, r, inclusive)) continue;
        e = AddDays(e, static_cast<uint32_t>(d));
        break;
      }
      // Still too early means today is the sole day of the mask and its time has passed, so the
      // event is a week away.
      if (TooEarly(e, r, inclusive)) e = AddDays(e, 7);
      return e;
    }
    case kSmoRepMonthly:
      // The cut starts from the origin's day each time, so a short month does not shift later
      // ones. Origin day 31 at 09:00 and r = 30 April 12:00 give 30 April 09:00, which is too
      // early, and then 31 May 09:00.
      e = CutDate(y, m, od, rule.origin);
      if (TooEarly(e, r, inclusive)) {
        e = m == 12 ? CutDate(y + 1, 1, od, rule.origin) : CutDate(y, m + 1, od, rule.origin);
      }
      return e;
    case kSmoRepYearly:
      // An origin on 29 February falls on 28 February in years that are not leap years.
      e = CutDate(y, om, od, rule.origin);
      if (TooEarly(e, r, inclusive)) e = CutDate(y + 1, om, od, rule.origin);
      return e;
    default:
      // Single cards land here too, as they have no rule to search by. Callers must sort them out
      // first, as smo2_11UpdateNextAlarmOfCurrentCard does.
      din3_0GeneralDefense(DIN3_BLOCKING, defence);
      return rule.origin;
  }
}

// Mirror of Next: the candidate moves back by one period when it lies after r.
PackedDateTime Previous(const Rule& rule, PackedDateTime r, bool inclusive, uint32_t defence) {
  const uint32_t y = clk_Year(r), m = clk_Month(r);
  const uint32_t od = clk_Day(rule.origin), om = clk_Month(rule.origin);
  PackedDateTime e = WithTime(r, rule.origin);
  switch (rule.repetition) {
    case kSmoRepDaily:
      if (TooLate(e, r, inclusive)) e = SubDays(e, 1);
      return e;
    case kSmoRepWeekly: {
      // The latest day of the mask at or before r.
      if ((rule.weekdays & 0x7F) == 0) return rule.origin;
      const int w = Weekday(r);
      for (int d = 0; d < 7; ++d) {
        // Adding 7 keeps the bit number from going negative: weekday 1 less 3 days gives (1 - 3 +
        // 7) % 7 = 5.
        if (!(rule.weekdays & (1u << ((w - d + 7) % 7)))) continue;
        if (d == 0 && TooLate(e, r, inclusive)) continue;
        e = SubDays(e, static_cast<uint32_t>(d));
        break;
      }
      if (TooLate(e, r, inclusive)) e = SubDays(e, 7);
      return e;
    }
    case kSmoRepMonthly:
      // Origin day 31 and r = 1 March first give 31 March, which is too late, and then the last
      // day of February.
      e = CutDate(y, m, od, rule.origin);
      if (TooLate(e, r, inclusive)) {
        e = m == 1 ? CutDate(y - 1, 12, od, rule.origin) : CutDate(y, m - 1, od, rule.origin);
      }
      return e;
    case kSmoRepYearly:
      e = CutDate(y, om, od, rule.origin);
      if (TooLate(e, r, inclusive)) e = CutDate(y - 1, om, od, rule.origin);
      return e;
    default:
      din3_0GeneralDefense(DIN3_BLOCKING, defence);
      return rule.origin;
  }
}

Rule CardRule(const SmoCard& card) {
  return Rule{smo_OriginDateTime(card), smo_Repetition(card), card.b[kSmoCardWeekdays]};
}

Rule LineRule(const SpctLine& line) {
  // The line holds the complete origin date and time, whereas a card's origin has to be put
  // together from its date field and its start.
  return Rule{smo_LineGet32(line, kSmoLineOriginStart),
              static_cast<uint8_t>(smo_LineByte(line, kSmoLineFlags) & kSmoRepetitionMask),
              smo_LineByte(line, kSmoLineWeekdays)};
}

PackedDateTime DateOfOrigin(uint16_t origin, PackedDateTime time) {
  // Year less 1999 in the top seven bits, then four bits of month and five of day. 0x02A5 is 677:
  // 677 >> 9 is 1, so 2000; the month is 5 and the day 5.
  return WithTime(clk_Make(1999u + (origin >> 9), (origin >> 5) & 0xF, origin & 0x1F, 0, 0), time);
}

// Smallest gap in days between two consecutive mask days over two weeks.
uint32_t WeeklyGap(uint8_t mask) {
  uint32_t best = 7;
  int last = -1;
  for (int d = 0; d < 14; ++d) {
    if (!(mask & (1u << (d % 7)))) continue;
    if (last >= 0 && static_cast<uint32_t>(d - last) < best) best = static_cast<uint32_t>(d - last);
    last = d;
  }
  return best;
}

// The day is cut to the target month: 31 January plus one month is the last day of February.
PackedDateTime AddMonths(PackedDateTime v, uint32_t months) {
  uint32_t y = clk_Year(v), m = clk_Month(v) + months;
  while (m > 12) {
    m -= 12;
    ++y;
  }
  return CutDate(y, m, clk_Day(v), v);
}

}  // namespace

uint32_t smo_Get32(const uint8_t* p) {
  // High byte first, in card, file and table line alike, so the fields can be copied between them
  // byte by byte.
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
void smo_Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
uint16_t smo_Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
void smo_Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
// Offsets count from the start of the whole line, as smo2_76CodingFmmtoSPCTLine uses them, and
// data begins four bytes in. An offset below 4 would reach before data.
uint32_t smo_LineGet32(const SpctLine& line, size_t offset) { return smo_Get32(line.data + offset - 4); }
uint8_t smo_LineByte(const SpctLine& line, size_t offset) { return line.data[offset - 4]; }

// For the other types the end has no meaning of its own and is kept equal to the start.
bool smo_HasEnd(uint8_t type) {
  return type == kSmoType04 || type == kSmoType08 || type == kSmoType10;
}

bool smo_InRange(PackedDateTime v) {
  // The bounds alone would let through impossible dates such as 31 February, hence the calendar
  // check as well.
  return v >= kSmoFirstDateTime && v <= kSmoLastDateTime && clk_IsValidPackedDateTime(&v);
}

uint8_t smo2_IndexType(uint8_t type) {
  switch (type) {
    case kSmoType80: return 0;
    case kSmoType40: return 1;
    case kSmoType20: return 2;
    case kSmoType10: return 3;
    case kSmoType08: return 4;
    case kSmoType04: return 5;
    default:
      din3_0GeneralDefense(DIN3_BLOCKING, kDefIndexType);
      return kSmoNoIndexType;
  }
}

uint16_t smo_OriginDate(PackedDateTime v) {
  // Inverse of DateOfOrigin. The seven year bits reach from 1999 to 2126; a later year would wrap
  // round.
  return static_cast<uint16_t>(((clk_Year(v) - 1999) & 0x7F) << 9 | clk_Month(v) << 5 | clk_Day(v));
}

PackedDateTime smo_OriginDateTime(const SmoCard& c) {
  // The card keeps just the date of its origin; the time of day comes from its start.
  return DateOfOrigin(smo_Get16(c.b + kSmoCardOrigin), smo_Get32(c.b + kSmoCardStart));
}

// Builds the file image of a card and returns its length, or 0 with nothing written when the
// buffer is too small. Text beyond kSmoTextChars is cut off.
size_t smo2_74EncodingMapiToFmm(const SmoCard& card, uint8_t* file, size_t size) {
  upv2_0SpvTrace("\tFunction called : smo2_74EncodingMapiToFmm");
  size_t chars = smo_Get16(card.b + kSmoCardTextLength);
  if (chars > kSmoTextChars) chars = kSmoTextChars;
  const size_t length = kSmoFileHeaderSize + 2 * chars;
  if (size < length) return 0;
  const uint8_t type = card.b[kSmoCardType];
  const PackedDateTime start = smo_Get32(card.b + kSmoCardStart);
  const PackedDateTime end = smo_Get32(card.b + kSmoCardEnd);
  const PackedDateTime origin = smo_OriginDateTime(card);
  PackedDateTime origin_end = origin;
  if (smo_HasEnd(type)) {
    // Gives the origin the same duration as the event. A start of 10 May 09:00, an end of 11:00
    // and an origin of 3 May 09:00 store an origin end of 3 May 11:00.
    origin_end = clk_ShiftByInterval(start, end, origin);
    // Day 0 is not a date, so a shift that yields it is replaced by the origin, an event without
    // duration.
    if (clk_Day(origin_end) == 0) origin_end = origin;
  }
  memcpy(file, kMagic, kMagicSize);
  file[kFileType] = type;
  memcpy(file + kFileLuid, card.b + kSmoCardLuid, 2);
  smo_Put32(file + kFileOriginStart, origin);
  smo_Put32(file + kFileOriginEnd, origin_end);
  smo_Put32(file + kFileStart, start);
  file[kFileAlarm] = card.b[kSmoCardAlarm];
  file[kFileFlags] = card.b[kSmoCardFlags];
  file[kFileWeekdays] = card.b[kSmoCardWeekdays];
  file[kFileStatus] = card.b[kSmoCardStatus];
  file[kFileTextLength] = static_cast<uint8_t>(2 * chars);
  memcpy(file + kSmoFileHeaderSize, card.b + kSmoCardText, 2 * chars);
  return length;
}

bool smo_IsCardFile(const uint8_t* file, size_t length) {
  // Looks at the mark alone; FileTextLength adds the check of header and text.
  return length >= kMagicSize && memcmp(file, kMagic, kMagicSize) == 0;
}

namespace {

// The text length of a card file: at most 100 bytes, and within the file.
bool FileTextLength(const uint8_t* file, size_t length, size_t* text) {
  if (!smo_IsCardFile(file, length) || length < kSmoFileHeaderSize) return false;
  size_t n = file[kFileTextLength];
  if (n > kSmoTextBytes) n = kSmoTextBytes;
  // An odd length loses its last byte, since characters take two: 7 becomes 6. The test against
  // the file's length comes after both cuts, so it judges the bytes that will really be copied.
  n &= ~size_t{1};
  if (kSmoFileHeaderSize + n > length) return false;
  *text = n;
  return true;
}

}  // namespace

bool smo2_73EncodingFmmToMapi(const uint8_t* file, size_t length, SmoCard* card) {
  upv2_0SpvTrace("\tFunction called : smo2_73EncodingFmmToMapi");
  size_t text = 0;
  if (!FileTextLength(file, length, &text)) return false;
  // Fields the file does not supply, and the space behind a short text, stay at 0xFF. This comes
  // after the file check, so a bad file leaves the card untouched.
  memset(card->b, 0xFF, sizeof card->b);
  const uint8_t type = file[kFileType];
  const PackedDateTime origin = smo_Get32(file + kFileOriginStart);
  const PackedDateTime origin_end = smo_Get32(file + kFileOriginEnd);
  const PackedDateTime start = smo_Get32(file + kFileStart);
  smo_Put32(card->b + kSmoCardStart, start);
  PackedDateTime end = start;
  if (smo_HasEnd(type)) {
    // The reverse of the encoding: the span from origin to origin end is laid onto the start to
    // get the event's end.
    end = clk_ShiftByInterval(origin, origin_end, start);
    if (clk_Day(end) == 0) end = start;
  }
  smo_Put32(card->b + kSmoCardEnd, end);
  const uint32_t year = clk_Year(origin);
  // An origin before 1999 does not fit the date field, which then keeps its 0xFF filling.
  if (year >= 1999) {
    const uint32_t field = year >= 2099 ? 99 : year - 1999;
    smo_Put16(card->b + kSmoCardOrigin,
              static_cast<uint16_t>(field << 9 | clk_Month(origin) << 5 | clk_Day(origin)));
  }
  card->b[kSmoCardFlags] = file[kFileFlags];
  card->b[kSmoCardWeekdays] = file[kFileWeekdays];
  card->b[kSmoCardAlarm] = file[kFileAlarm];
  memcpy(card->b + kSmoCardLuid, file + kFileLuid, 2);
  card->b[kSmoCardStatus] = file[kFileStatus];
  card->b[kSmoCardType] = type;
  smo_Put16(card->b + kSmoCardTextLength, static_cast<uint16_t>(text / 2));
  memcpy(card->b + kSmoCardText, file + kSmoFileHeaderSize, text);
  return true;
}

// Makes the short table form of a card, enough to sort it, search its occurrences and work out its
// alarm without reading the file. The text stays in the file.
bool smo2_76CodingFmmtoSPCTLine(const uint8_t* file, size_t length, uint16_t luid, uint16_t size,
                                SpctLine* line) {
  upv2_0SpvTrace("\tFunction called : smo2_76CodingFmmtoSPCTLine");
  size_t text = 0;
  if (!FileTextLength(file, length, &text)) return false;
  memset(line, 0xFF, sizeof *line);
  line->key1 = luid;
  line->key2 = size;
  uint8_t* d = reinterpret_cast<uint8_t*>(line);  // offsets of the whole line
  // The bytes are copied in file order, which is the order smo_LineGet32 expects.
  memcpy(d + kSmoLineStart, file + kFileStart, 4);
  memcpy(d + kSmoLineOriginEnd, file + kFileOriginEnd, 4);
  memcpy(d + kSmoLineOriginStart, file + kFileOriginStart, 4);
  d[kSmoLineFlags] = file[kFileFlags];
  d[kSmoLineWeekdays] = file[kFileWeekdays];
  d[kSmoLineAlarm] = file[kFileAlarm];
  d[kSmoLineType] = file[kFileType];
  line->luid = luid;
  return true;
}

// Writes a two-byte character count and then two-byte characters, high byte first. Luid 7 gives
// "7.vcs", so the bytes begin 00 05 00 37 00 2E. The longest name, "65535.vcs", has nine
// characters and fits the ten places.
void smo2_301GenerateFileName(uint16_t luid, uint8_t name[22]) {
  char text[12];
  const int n = snprintf(text, sizeof text, "%u.vcs", static_cast<unsigned>(luid));
  memset(name, 0, 22);
  smo_Put16(name, static_cast<uint16_t>(n));
  for (int i = 0; i < n && i < 10; ++i) name[2 + 2 * i + 1] = static_cast<uint8_t>(text[i]);
}

uint16_t smo2_NewLuid(uint8_t type) {
  uint16_t luid = smp_NextRecordId(kRecordIdClassKind, type);
  // When the type's own class has no id left to give, the common class is tried. The result can
  // still be kSmoNone, which callers must test.
  if (luid == kSmoNone) luid = smp_NextRecordId(kRecordIdClassKind, kClassForUntyped);
  return luid;
}

// Returns 1 when the origin is acceptable and 0 when not. It may also change the card, moving the
// origin to a day on which the repetition really falls.
int smo2_03ControlOriginDate(SmoCard* card) {
  upv2_0SpvTrace("\tFunction called : smo2_03ControlOriginDate");
  const PackedDateTime start = smo_Get32(card->b + kSmoCardStart);
  PackedDateTime origin = smo_OriginDateTime(*card);
  // The origin carries the start's time of day, so this comparison is in effect one of dates.
  if (!smo_InRange(origin) || origin > start) return 0;
  const uint8_t rep = smo_Repetition(*card);
  switch (rep) {
    case kSmoRepSingle:
    case kSmoRepDaily:
      return 1;
    case kSmoRepWeekly: {
      const uint8_t mask = card->b[kSmoCardWeekdays] & 0x7F;
      if (mask == 0) return 0;
      const int w = Weekday(origin);
      int d = 0;
      while (!(mask & (1u << ((w + d) % 7)))) ++d;
      // Goes to the first mask day on or after the origin. With the origin on weekday 2 and mask
      // 0x20 (day 5), d ends at 3. The loop above ends because the mask is not empty.
      origin = AddDays(origin, static_cast<uint32_t>(d));
      if (!smo_InRange(origin)) return 0;
      // The event is moved to the new origin as well, so start and origin name the same first
      // occurrence.
      smo2_52UpdateRecordWithStartEvent(card, origin);
      smo_Put16(card->b + kSmoCardOrigin, smo_OriginDate(origin));
      return 1;
    }
    case kSmoRepMonthly: {
      uint32_t y = clk_Year(origin), m = clk_Month(origin);
      PackedDateTime o = CutDate(y, m, clk_Day(start), origin);
      // The origin takes the day of the start. With origin 20 January and start 5 March, 5 January
      // lies before the origin, so the next month is used: 5 February.
      if (o < origin) {
        if (++m > 12) {
          m = 1;
          ++y;
        }
        o = CutDate(y, m, clk_Day(start), origin);
      }
      if (!smo_InRange(o) && o > start) return 0;
      smo_Put16(card->b + kSmoCardOrigin, smo_OriginDate(o));
      return 1;
    }
    case kSmoRepYearly: {
      const PackedDateTime o = CutDate(clk_Year(origin), clk_Month(start), clk_Day(start), origin);
      if (!smo_InRange(o) && o > start) return 0;
      smo_Put16(card->b + kSmoCardOrigin, smo_OriginDate(o));
      return 1;
    }
    default:
      return 0;
  }
}

// Checks type, start, repetition and end before the origin. That order matters, because
// smo2_03ControlOriginDate may change the card and relies on a valid start.
int smo2_02ControlDataRecord(SmoCard* card) {
  upv2_0SpvTrace("\tFunction called : smo2_02ControlDataRecord");
  const uint8_t type = card->b[kSmoCardType];
  if (type != kSmoType80 && type != kSmoType40 && type != kSmoType20 && type != kSmoType10 &&
      type != kSmoType08 && type != kSmoType04) {
    return 0;
  }
  const PackedDateTime start = smo_Get32(card->b + kSmoCardStart);
  if (!smo_InRange(start)) return 0;
  const uint8_t rep = smo_Repetition(*card);
  if (rep > kSmoRepYearly) return 0;
  if (rep == kSmoRepWeekly && (card->b[kSmoCardWeekdays] & 0x7F) == 0) return 0;
  if (smo_HasEnd(type)) {
    const PackedDateTime end = smo_Get32(card->b + kSmoCardEnd);
    if (!smo_InRange(end) || start > end) return 0;
    // An event may last no longer than the gap to its next occurrence, or occurrences would
    // overlap. A weekly card on days 0 and 6 may last one day. An end exactly on the limit is
    // accepted.
    PackedDateTime limit = kSmoLastDateTime;
    switch (rep) {
      case kSmoRepDaily: limit = AddDays(start, 1); break;
      case kSmoRepWeekly: limit = AddDays(start, WeeklyGap(card->b[kSmoCardWeekdays] & 0x7F)); break;
      case kSmoRepMonthly: limit = AddMonths(start, 1); break;
      case kSmoRepYearly: limit = AddMonths(start, 12); break;
      default: break;
    }
    if (end > limit) return 0;
  }
  return smo2_03ControlOriginDate(card);
}

PackedDateTime smo2_55SearchNextOccurenceOfCard(const SmoCard& card, PackedDateTime r,
                                                bool inclusive) {
  return Next(CardRule(card), r, inclusive, kDefNextRule);
}

PackedDateTime smo2_56SearchPreviousOccurenceOfCard(const SmoCard& card, PackedDateTime r,
                                                    bool inclusive) {
  return Previous(CardRule(card), r, inclusive, kDefPreviousRule);
}

// Same search as for a card, but from the table line, so no file has to be read.
PackedDateTime smo2_58SearchNextOccurenceOfSmartCard(const SpctLine& line, PackedDateTime r,
                                                     bool inclusive) {
  return Next(LineRule(line), r, inclusive, kDefLineRule);
}

PackedDateTime smo2_57SearchPreviousOccurenceOfSmartCard(const SpctLine& line, PackedDateTime r,
                                                         bool inclusive) {
  return Previous(LineRule(line), r, inclusive, kDefLineRule);
}

PackedDateTime smo2_53CalculateEndDatetimeOfEvent(const SmoCard& card, PackedDateTime s) {
  const PackedDateTime start = smo_Get32(card.b + kSmoCardStart);
  const PackedDateTime end = smo_Get32(card.b + kSmoCardEnd);
  // Days are counted between dates, without the time, and the time comes from the old end. An
  // event from 3 March 22:00 to 4 March 06:00 spans one day, so s = 10 March 22:00 ends on 11
  // March 06:00.
  const int32_t days = clk_DaysBetween(start & kDateBits, end & kDateBits);
  return WithTime(AddDays(s, days > 0 ? static_cast<uint32_t>(days) : 0), end);
}

void smo2_52UpdateRecordWithStartEvent(SmoCard* card, PackedDateTime s) {
  if (smo_HasEnd(card->b[kSmoCardType])) {
    // The end is computed while the card still has its old start, as
    // smo2_53CalculateEndDatetimeOfEvent measures the length from it. Writing the start first
    // would lose that length.
    smo_Put32(card->b + kSmoCardEnd, smo2_53CalculateEndDatetimeOfEvent(*card, s));
  } else {
    smo_Put32(card->b + kSmoCardEnd, s);
  }
  smo_Put32(card->b + kSmoCardStart, s);
}

// The top two bits of the alarm byte choose the unit, the low six the amount, 0 to 63. With an
// unknown unit the alarm falls on the start itself.
PackedDateTime smo2_08CalculateAlarmDateTime(PackedDateTime start, uint8_t alarm) {
  const uint32_t amount = alarm & 0x3F;
  switch (alarm >> 6) {
    case kSmoAlarmDays: return SubDays(start, amount);
    case kSmoAlarmHours: {
      PackedDateTime v = start;
      // Whole days are split off: 50 hours are taken as 2 hours and 2 days.
      clk_SubtractHours(amount % 24, &v);
      return SubDays(v, amount / 24);
    }
    case kSmoAlarmMinutes: {
      PackedDateTime v = start;
      clk_SubtractMinutes(amount, &v);
      return v;
    }
    default: return start;
  }
}

PackedDateTime smo2_07CalculateAlarmDateTime(const SmoCard& card) {
  return smo2_08CalculateAlarmDateTime(smo_Get32(card.b + kSmoCardStart), card.b[kSmoCardAlarm]);
}

// Moves a repeated card to its first later occurrence whose alarm is not before r, changing start
// and end together. If there is none, the armed flag is cleared and the dates stay.
void smo2_11UpdateNextAlarmOfCurrentCard(SmoCard* card, PackedDateTime r) {
  upv2_0SpvTrace("\tFunction called : smo2_11UpdateNextAlarmOfCurrentCard");
  // A single card has no later occurrence, and the search would raise a blocking defence for it.
  if (smo_Repetition(*card) == kSmoRepSingle || smo_Repetition(*card) > kSmoRepYearly) {
    card->b[kSmoCardFlags] &= static_cast<uint8_t>(~kSmoFlagArmed);
    return;
  }
  PackedDateTime event = smo_Get32(card->b + kSmoCardStart);
  // At most one step per day of the valid range.
  for (int steps = 0; steps < 40000; ++steps) {
    // The search must not be inclusive: otherwise it would return the same event again and the
    // loop would not advance.
    event = smo2_55SearchNextOccurenceOfCard(*card, event, false);
    if (!smo_InRange(event)) break;
    if (smo2_08CalculateAlarmDateTime(event, card->b[kSmoCardAlarm]) >= r) {
      smo2_52UpdateRecordWithStartEvent(card, event);
      return;
    }
  }
  card->b[kSmoCardFlags] &= static_cast<uint8_t>(~kSmoFlagArmed);
}

// ---- Card index list -----------------------------------------------------

void smo_ClearIndex(SmoIndex* index) {
  memset(index->entry, 0xFF, sizeof index->entry);
  index->singles = 0;
  index->periodicals = 0;
}

namespace {

PackedDateTime OriginOfLine(uint16_t line_index) {
  SpctLine* line = nullptr;
  // A line that cannot be read gets the highest value and so sorts to the end of its part.
  if (smc0_3ReadSPCTbyIndex(line_index, &line) != kSpctOk) return 0xFFFFFFFFu;
  return smo_LineGet32(*line, kSmoLineOriginStart);
}

bool IsPeriodicalLine(uint16_t line_index) {
  SpctLine* line = nullptr;
  if (smc0_3ReadSPCTbyIndex(line_index, &line) != kSpctOk) return false;
  return (smo_LineByte(*line, kSmoLineFlags) & kSmoRepetitionMask) != kSmoRepSingle;
}

// Closes the gap but leaves the counts alone; the caller lowers the matching one afterwards. pos
// must lie within the list.
void RemoveAt(SmoIndex* index, uint16_t pos) {
  const uint16_t count = smo_Count(*index);
  for (uint16_t i = pos; i + 1 < count; ++i) index->entry[i] = index->entry[i + 1];
  index->entry[count - 1] = kSmoNone;
}

void InsertAt(SmoIndex* index, uint16_t pos, uint16_t line) {
  const uint16_t count = smo_Count(*index);
  // Entries move up starting from the last, so none is overwritten. The caller must have checked
  // that a place is free, and raises the count afterwards.
  for (uint16_t i = count; i > pos; --i) index->entry[i] = index->entry[i - 1];
  index->entry[pos] = line;
}

void SortPart(SmoIndex* index, uint16_t first, uint16_t count) {
  for (uint16_t i = first; i < first + count; ++i) {
    uint16_t best = i;
    for (uint16_t j = static_cast<uint16_t>(i + 1); j < first + count; ++j) {
      // Each comparison reads the origins from the table, so the lines must exist there before the
      // list is sorted.
      if (OriginOfLine(index->entry[j]) < OriginOfLine(index->entry[best])) best = j;
    }
    if (best != i) {
      const uint16_t t = index->entry[i];
      index->entry[i] = index->entry[best];
      index->entry[best] = t;
    }
  }
}

}  // namespace

uint16_t smo_PositionOf(const SmoIndex& index, uint16_t line) {
  for (uint16_t i = 0; i < smo_Count(index); ++i) {
    if (index.entry[i] == line) return i;
  }
  return kSmoNone;
}

// Adds at the end of the part without regard to dates, which suits the start-up scan;
// smo2_01InitVar sorts afterwards. Returns false when the list is full.
bool smo2_21AddSMOITIndex(SmoIndex* index, uint16_t line, bool periodical) {
  if (smo_Count(*index) >= kSmoListSize) return false;
  if (periodical) {
    index->entry[smo_Count(*index)] = line;
    ++index->periodicals;
  } else {
    InsertAt(index, index->singles, line);
    ++index->singles;
  }
  return true;
}

void smo2_01InitVar(SmoIndex* index) {
  // The parts are sorted separately by origin, so single and periodical cards do not mix.
  SortPart(index, 0, index->singles);
  SortPart(index, index->singles, index->periodicals);
}

void smo2_22DelCardOfIndexCardList(SmoIndex* index, uint16_t line) {
  const uint16_t pos = smo_PositionOf(*index, line);
  if (pos == kSmoNone) return;
  // Decided before the removal, while the position still tells which part the line belongs to.
  const bool was_single = pos < index->singles;
  RemoveAt(index, pos);
  if (was_single) {
    --index->singles;
  } else {
    --index->periodicals;
  }
}

// Puts a new or changed line in its sorted place and returns the position. The kind and origin are
// read from the table, so the table must hold the new data before this call.
uint16_t smo2_20UpdateCardInIndexCardList(SmoIndex* index, uint16_t line) {
  const bool periodical = IsPeriodicalLine(line);
  const uint16_t old = smo_PositionOf(*index, line);
  if (old != kSmoNone) {
    const bool was_single = old < index->singles;
    const uint16_t part = was_single ? index->singles : index->periodicals;
    // The only card of its part that also stays in that part cannot change its position.
    if (part == 1 && was_single == !periodical) return old;
    smo2_22DelCardOfIndexCardList(index, line);
  }
  // Can happen just for a line that was not in the list, since removing an old entry frees a
  // place.
  if (smo_Count(*index) >= kSmoListSize) return kSmoNone;
  // Both limits are taken after the removal, when the counts fit the list again.
  const uint16_t first = periodical ? index->singles : 0;
  const uint16_t end = periodical ? smo_Count(*index) : index->singles;
  const PackedDateTime origin = OriginOfLine(line);
  uint16_t pos = first;
  while (pos < end && OriginOfLine(index->entry[pos]) <= origin) ++pos;
  InsertAt(index, pos, line);
  if (periodical) {
    ++index->periodicals;
  } else {
    ++index->singles;
  }
  return pos;
}

// Looks through the whole list, because its order follows the origins and not the alarms. Returns
// the armed line with the earliest alarm after r, or kSmoNone.
uint16_t smo2_09SearchNextAlarm(const SmoIndex& index, PackedDateTime r) {
  upv2_0SpvTrace("\tFunction called : smo2_09SearchNextAlarm");
  uint16_t found = kSmoNone;
  PackedDateTime best = kSmoAlarmBound;
  for (uint16_t i = 0; i < smo_Count(index); ++i) {
    SpctLine* line = nullptr;
    if (smc0_3ReadSPCTbyIndex(index.entry[i], &line) != kSpctOk) continue;
    if (!(smo_LineByte(*line, kSmoLineFlags) & kSmoFlagArmed)) continue;
    const PackedDateTime alarm = smo2_08CalculateAlarmDateTime(
        smo_LineGet32(*line, kSmoLineStart), smo_LineByte(*line, kSmoLineAlarm));
    // An alarm at r or at kSmoAlarmBound and beyond does not count. For equal times the line found
    // first stays, so a single card goes before a periodical one.
    if (alarm > r && alarm < best) {
      best = alarm;
      found = index.entry[i];
    }
  }
  return found;
}
