// Organiser cards: the card file, validation, repetitions, the index list,
// the next alarm and the identifiers of new cards.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/SMP/smo/smo_card.h"

namespace {

// The hour defaults to 9:00. A case that gives just a date therefore means 9:00, while a reference
// written with hour 0 lies before that day's event.
constexpr PackedDateTime D(uint32_t y, uint32_t mo, uint32_t d, uint32_t h = 9, uint32_t mi = 0) {
  return clk_Make(y, mo, d, h, mi);
}

// The result is used as a bit number in weekday masks. Computing it from a date spares the tests
// from assuming which day is bit 0.
int Wd(PackedDateTime v) { return clk_GetDayOfWeek(&v); }

// The repetition fills the whole flags byte, so tests add alarm flags afterwards with an OR. The
// origin date is taken from the start, which makes the start the first event of the series. The
// LUID is 7 for every card made here.
SmoCard MakeCard(uint8_t type, PackedDateTime start, PackedDateTime end, uint8_t repetition,
                 uint8_t weekdays = 0) {
  SmoCard c;
  memset(c.b, 0, sizeof c.b);
  smo_Put32(c.b + kSmoCardStart, start);
  smo_Put32(c.b + kSmoCardEnd, end);
  smo_Put16(c.b + kSmoCardOrigin, smo_OriginDate(start));
  c.b[kSmoCardFlags] = repetition;
  c.b[kSmoCardWeekdays] = weekdays;
  c.b[kSmoCardType] = type;
  smo_Put16(c.b + kSmoCardLuid, 7);
  return c;
}

TEST(SmoCardFile, RoundTripKeepsTheCard) {
  SmoCard c = MakeCard(kSmoType10, D(2026, 3, 4, 10, 30), D(2026, 3, 4, 11, 45), kSmoRepDaily);
  // The alarm byte holds the unit in its top two bits and the count in the lower six, here 15
  // minutes.
  c.b[kSmoCardAlarm] = (kSmoAlarmMinutes << 6) | 15;
  c.b[kSmoCardFlags] |= kSmoFlagWanted;
  c.b[kSmoCardStatus] = 0x42;
  const char16_t text[] = u"Réunion";
  // The length counts 16-bit characters, not bytes: 7 characters take 14 bytes, written one by one
  // through smo_Put16 so that the byte order is the card's own.
  smo_Put16(c.b + kSmoCardTextLength, 7);
  for (int i = 0; i < 7; ++i) smo_Put16(c.b + kSmoCardText + 2 * i, static_cast<uint16_t>(text[i]));
  uint8_t file[kSmoFileMaxSize];
  const size_t n = smo2_74EncodingMapiToFmm(c, file, sizeof file);
  // The file holds the characters in use and not the whole text field, so its size is the header
  // plus 14.
  ASSERT_EQ(n, kSmoFileHeaderSize + 14);
  EXPECT_EQ(memcmp(file, "SMO", 3), 0);
  SmoCard back;
  ASSERT_TRUE(smo2_73EncodingFmmToMapi(file, n, &back));
  // Just the listed offsets are compared; 10, 11, 14, 15 and 17 to 19 are left out.
  for (size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 16, 20, 21, 22, 23}) {
    EXPECT_EQ(back.b[i], c.b[i]) << i;
  }
  EXPECT_EQ(smo_Get16(back.b + kSmoCardTextLength), 7);
  EXPECT_EQ(memcmp(back.b + kSmoCardText, c.b + kSmoCardText, 14), 0);
  // The decoder fills the rest of the text with 0xFF, whereas the source card has zeros there.
  // Comparing the two cards as whole blocks would therefore fail.
  EXPECT_EQ(back.b[kSmoCardText + 14], 0xFF);

  SpctLine line;
  // The file size passed as the fourth argument comes back in key2. The start and type must be
  // readable from the line alone, without opening the file again.
  ASSERT_TRUE(smo2_76CodingFmmtoSPCTLine(file, n, 7, static_cast<uint16_t>(n), &line));
  EXPECT_EQ(line.key1, 7);
  EXPECT_EQ(line.key2, n);
  EXPECT_EQ(line.luid, 7);
  EXPECT_EQ(smo_LineGet32(line, kSmoLineStart), D(2026, 3, 4, 10, 30));
  EXPECT_EQ(smo_LineByte(line, kSmoLineType), kSmoType10);
}

TEST(SmoCardFile, TextLengthsAreCheckedAgainstTheFile) {
  // The 40 extra bytes leave room for a text longer than the 100-byte limit, so that the limit can
  // be tested apart from the check against the file's end.
  uint8_t file[kSmoFileMaxSize + 40];
  memset(file, 0, sizeof file);
  memcpy(file, "SMO", 3);
  file[3] = kSmoType20;
  // The file is built by hand: the mark at offset 0, the type at 3, two dates at 6 and 14, and the
  // byte count of the text at 22.
  smo_Put32(file + 6, D(2026, 1, 1));
  smo_Put32(file + 14, D(2026, 1, 1));
  SmoCard card;
  // An empty text: count 0, the text all 0xFF.
  ASSERT_TRUE(smo2_73EncodingFmmToMapi(file, kSmoFileHeaderSize, &card));
  EXPECT_EQ(smo_Get16(card.b + kSmoCardTextLength), 0);
  for (size_t i = 0; i < kSmoTextBytes; ++i) ASSERT_EQ(card.b[kSmoCardText + i], 0xFF);
  // 120 reads as 100 bytes when the file holds them.
  file[22] = 120;
  ASSERT_TRUE(smo2_73EncodingFmmToMapi(file, sizeof file, &card));
  // The file counts bytes and the card counts characters, so 100 bytes become a length of 50.
  EXPECT_EQ(smo_Get16(card.b + kSmoCardTextLength), 50);
  // A text longer than the file is refused; so is a short or foreign file.
  EXPECT_FALSE(smo2_73EncodingFmmToMapi(file, kSmoFileHeaderSize + 10, &card));
  // Ten bytes do not even hold the header, so the size has to be checked before any field is read.
  EXPECT_FALSE(smo2_73EncodingFmmToMapi(file, 10, &card));
  // This buffer was accepted at the same size a moment ago, so the changed first letter is the one
  // reason for the refusal. The line coder must refuse it as well, or a foreign file would get a
  // record.
  file[0] = 'X';
  EXPECT_FALSE(smo2_73EncodingFmmToMapi(file, sizeof file, &card));
  SpctLine line;
  EXPECT_FALSE(smo2_76CodingFmmtoSPCTLine(file, sizeof file, 1, 1, &line));
}

TEST(SmoCardFile, FileNameIsTheLuidInDecimal) {
  uint8_t name[22];
  smo2_301GenerateFileName(1235, name);
  // The name starts with a two-byte character count, high byte first, followed by the characters
  // in the same order. "1235.vcs" has 8 characters, so 2 + 16 = 18 bytes are used and the
  // remaining 4 stay 0.
  const uint8_t expect[22] = {0, 8, 0, '1', 0, '2', 0, '3', 0, '5', 0, '.', 0, 'v', 0, 'c', 0, 's'};
  EXPECT_EQ(memcmp(name, expect, 22), 0);
}

TEST(SmoCardLuid, EveryTypeGetsAUniqueOddIdentifier) {
  std::set<uint16_t> seen;
  const uint8_t types[] = {kSmoType80, kSmoType40, kSmoType20, kSmoType10, kSmoType08, kSmoType04};
  // Three rounds over six types ask for 18 identifiers in quick succession. Repeated calls for one
  // type must differ, and so must calls for different types; the set's insert fails on a repeat.
  for (int round = 0; round < 3; ++round) {
    for (uint8_t t : types) {
      const uint16_t luid = smo2_NewLuid(t);
      EXPECT_NE(luid, kSmoNone);
      EXPECT_EQ(luid & 1, 1);
      EXPECT_TRUE(seen.insert(luid).second) << luid;
    }
  }
}

// A month without a 31st takes its last day instead, but the series does not lose the 31: after
// the event of 30 April 9:00 the next one is 31 May, not 30 May. The last case crosses into a new
// year.
TEST(SmoRepetition, MonthlyOnThe31st) {
  SmoCard c = MakeCard(kSmoType20, D(2027, 1, 31), D(2027, 1, 31), kSmoRepMonthly);
  struct {
    PackedDateTime r, next;
  } cases[] = {
      {D(2027, 2, 1, 0), D(2027, 2, 28)},
      {D(2028, 2, 1, 0), D(2028, 2, 29)},
      {D(2027, 4, 1, 0), D(2027, 4, 30)},
      {D(2027, 5, 1, 0), D(2027, 5, 31)},
      {D(2027, 4, 30, 10), D(2027, 5, 31)},
      {D(2027, 12, 31, 10), D(2028, 1, 31)},
  };
  for (const auto& k : cases) EXPECT_EQ(smo2_55SearchNextOccurenceOfCard(c, k.r, true), k.next);
  // Seen from 15 March, the March event is still ahead, so the search goes back to the shortened
  // February one.
  EXPECT_EQ(smo2_56SearchPreviousOccurenceOfCard(c, D(2027, 3, 15), true), D(2027, 2, 28));
}

// In a year without 29 February the event falls on the 28th, as in 2029.
TEST(SmoRepetition, YearlyOn29February) {
  SmoCard c = MakeCard(kSmoType40, D(2028, 2, 29), D(2028, 2, 29), kSmoRepYearly);
  EXPECT_EQ(smo2_55SearchNextOccurenceOfCard(c, D(2028, 3, 1), true), D(2029, 2, 28));
  // The third argument decides whether an event exactly at the reference counts. With true the
  // event of 29 February 2028 is returned; with false the search moves on a year.
  EXPECT_EQ(smo2_55SearchNextOccurenceOfCard(c, D(2028, 2, 29), true), D(2028, 2, 29));
  EXPECT_EQ(smo2_55SearchNextOccurenceOfCard(c, D(2028, 2, 29), false), D(2029, 2, 28));
}

TEST(SmoRepetition, DailyAndWeekly) {
  // The time of day matters as well as the date. At 7:00 the 8:00 event of the same day is still
  // to come, at 9:00 it is over, and looking back from 7:00 leads to the day before.
  SmoCard daily = MakeCard(kSmoType20, D(2026, 1, 1, 8), D(2026, 1, 1, 8), kSmoRepDaily);
  EXPECT_EQ(smo2_55SearchNextOccurenceOfCard(daily, D(2026, 6, 1, 7), true), D(2026, 6, 1, 8));
  EXPECT_EQ(smo2_55SearchNextOccurenceOfCard(daily, D(2026, 6, 1, 9), true), D(2026, 6, 2, 8));
  EXPECT_EQ(smo2_56SearchPreviousOccurenceOfCard(daily, D(2026, 6, 1, 7), true), D(2026, 5, 31, 8));

  // The dates straddle the year's end: Monday 28 and Thursday 31 December 2026, then Monday 4
  // January 2027. With two mask days the next event may lie in the same week or the following one.
  const PackedDateTime monday = D(2026, 12, 28);
  const uint8_t mon = static_cast<uint8_t>(1u << Wd(monday));
  const uint8_t thu = static_cast<uint8_t>(1u << Wd(D(2026, 12, 31)));
  SmoCard weekly = MakeCard(kSmoType20, monday, monday, kSmoRepWeekly, mon | thu);
  EXPECT_EQ(smo2_55SearchNextOccurenceOfCard(weekly, D(2026, 12, 29), true), D(2026, 12, 31));
  EXPECT_EQ(smo2_55SearchNextOccurenceOfCard(weekly, D(2027, 1, 1), true), D(2027, 1, 4));
  EXPECT_EQ(smo2_55SearchNextOccurenceOfCard(weekly, D(2026, 12, 28), false), D(2026, 12, 31));
  // The latest event at or before the reference, over several mask days.
  EXPECT_EQ(smo2_56SearchPreviousOccurenceOfCard(weekly, D(2027, 1, 3), true), D(2026, 12, 31));
  // On Wednesday the 30th the Thursday event is still ahead, so the Monday is the latest one.
  EXPECT_EQ(smo2_56SearchPreviousOccurenceOfCard(weekly, D(2026, 12, 30), true), D(2026, 12, 28));
}

TEST(SmoValidation, WeeklyLengthAndMove) {
  const PackedDateTime monday = D(2026, 12, 28);
  const uint8_t mon = static_cast<uint8_t>(1u << Wd(monday));
  const uint8_t thu = static_cast<uint8_t>(1u << Wd(D(2026, 12, 31)));
  // The events may not overlap. Between Monday and Thursday lie three days, between Thursday and
  // the next Monday four, so the shorter gap is the limit. Exactly three days pass; the card below
  // lasts one hour more and is refused.
  SmoCard three = MakeCard(kSmoType10, monday, D(2026, 12, 31), kSmoRepWeekly, mon | thu);
  EXPECT_EQ(smo2_02ControlDataRecord(&three), 1);
  SmoCard longer = MakeCard(kSmoType10, monday, D(2026, 12, 31, 10), kSmoRepWeekly, mon | thu);
  EXPECT_EQ(smo2_02ControlDataRecord(&longer), 0);

  // A Tuesday start with a Thursday mask moves to the Thursday.
  SmoCard moved = MakeCard(kSmoType08, D(2026, 12, 29, 9), D(2026, 12, 29, 10), kSmoRepWeekly, thu);
  // The check may rewrite the card it is given. Start, end and origin all move by two days, which
  // keeps the length of one hour and makes the Thursday the first event.
  ASSERT_EQ(smo2_02ControlDataRecord(&moved), 1);
  EXPECT_EQ(smo_Get32(moved.b + kSmoCardStart), D(2026, 12, 31, 9));
  EXPECT_EQ(smo_Get32(moved.b + kSmoCardEnd), D(2026, 12, 31, 10));
  EXPECT_EQ(smo_OriginDateTime(moved), D(2026, 12, 31, 9));
}

TEST(SmoValidation, RefusedCards) {
  // Each card is meant to break one rule, named by the text that a failure prints. The years 1998
  // and 2099 lie on the two sides of the accepted range, and the daily card lasts 25 hours.
  struct Case {
    SmoCard card;
    const char* what;
  } cases[] = {
      {MakeCard(0x03, D(2026, 1, 1), D(2026, 1, 1), 0), "type"},
      {MakeCard(kSmoType20, D(1998, 12, 31), D(1998, 12, 31), 0), "start before the range"},
      {MakeCard(kSmoType20, D(2099, 1, 1), D(2099, 1, 1), 0), "start after the range"},
      {MakeCard(kSmoType10, D(2026, 1, 2), D(2026, 1, 1), 0), "end before start"},
      {MakeCard(kSmoType10, D(2026, 1, 1), D(2026, 1, 2, 10), kSmoRepDaily), "longer than a day"},
      {MakeCard(kSmoType20, D(2026, 1, 1), D(2026, 1, 1), kSmoRepWeekly, 0), "empty mask"},
      {MakeCard(kSmoType20, D(2026, 1, 1), D(2026, 1, 1), 5), "repetition 5"},
  };
  for (Case& c : cases) EXPECT_EQ(smo2_02ControlDataRecord(&c.card), 0) << c.what;
}

TEST(SmoAlarm, OffsetsAndMovingOn) {
  const PackedDateTime s = D(2026, 3, 1, 0, 10);
  // Subtracting from 0:10 on 1 March has to borrow through the hour, the day and the month. As
  // 2026 is not a leap year, 20 minutes earlier is 23:50 on 28 February.
  EXPECT_EQ(smo2_08CalculateAlarmDateTime(s, (kSmoAlarmMinutes << 6) | 20), D(2026, 2, 28, 23, 50));
  EXPECT_EQ(smo2_08CalculateAlarmDateTime(s, (kSmoAlarmHours << 6) | 1), D(2026, 2, 28, 23, 10));
  EXPECT_EQ(smo2_08CalculateAlarmDateTime(s, (kSmoAlarmDays << 6) | 2), D(2026, 2, 27, 0, 10));
  // An alarm byte of 0 means an alarm at the start itself.
  EXPECT_EQ(smo2_08CalculateAlarmDateTime(s, 0), s);

  // A daily card whose alarm passed three days ago moves to the first
  // event whose alarm is not before the reference.
  SmoCard daily = MakeCard(kSmoType20, D(2026, 6, 1, 8), D(2026, 6, 1, 8), kSmoRepDaily);
  daily.b[kSmoCardFlags] |= kSmoFlagArmed;
  // The alarm is at the event time, 8:00. On 4 June at 9:00 that day's alarm has passed, so the
  // card moves to 5 June and stays armed.
  smo2_11UpdateNextAlarmOfCurrentCard(&daily, D(2026, 6, 4, 9));
  EXPECT_EQ(smo_Get32(daily.b + kSmoCardStart), D(2026, 6, 5, 8));
  EXPECT_TRUE(daily.b[kSmoCardFlags] & kSmoFlagArmed);

  SmoCard single = MakeCard(kSmoType20, D(2026, 6, 1, 8), D(2026, 6, 1, 8), kSmoRepSingle);
  single.b[kSmoCardFlags] |= kSmoFlagArmed;
  // A single card has no later event to move to, so it loses the armed flag; otherwise a passed
  // alarm would remain armed.
  smo2_11UpdateNextAlarmOfCurrentCard(&single, D(2026, 6, 4, 9));
  EXPECT_FALSE(single.b[kSmoCardFlags] & kSmoFlagArmed);

  SmoCard last = MakeCard(kSmoType20, D(2098, 12, 31, 8), D(2098, 12, 31, 8), kSmoRepYearly);
  last.b[kSmoCardFlags] |= kSmoFlagArmed;
  // The next yearly event would fall in 2099, outside the range of dates. The card is disarmed and
  // its start stays as it was.
  smo2_11UpdateNextAlarmOfCurrentCard(&last, D(2098, 12, 31, 9));
  EXPECT_FALSE(last.b[kSmoCardFlags] & kSmoFlagArmed);
  EXPECT_EQ(smo_Get32(last.b + kSmoCardStart), D(2098, 12, 31, 8));
}

// The list holds indexes of lines in the record table, so both are emptied together before a test.
// An old list over a new table would point at the wrong lines.
class SmoIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    smc0_0Init(0, 0);
    smo_ClearIndex(&index_);
  }
  // The card passes through its file form into a table line, and the line's index is returned.
  // Adding it to the list is left to the test. The checks are EXPECTs because an ASSERT cannot be
  // used in a function that returns a value.
  uint16_t Store(PackedDateTime start, uint8_t repetition, uint8_t flags = 0, uint8_t alarm = 0) {
    SmoCard c = MakeCard(kSmoType20, start, start, repetition);
    c.b[kSmoCardFlags] |= flags;
    c.b[kSmoCardAlarm] = alarm;
    uint8_t file[kSmoFileMaxSize];
    const size_t n = smo2_74EncodingMapiToFmm(c, file, sizeof file);
    SpctLine line;
    EXPECT_TRUE(smo2_76CodingFmmtoSPCTLine(file, n, 1, static_cast<uint16_t>(n), &line));
    uint16_t i = 0;
    EXPECT_EQ(smc0_1CreateSPCT(&line, &i), kSpctOk);
    return i;
  }
  SmoIndex index_;
};

TEST_F(SmoIndexTest, PartsSortedByOriginAndStableOnTies) {
  const uint16_t p1 = Store(D(2026, 5, 1), kSmoRepDaily);
  const uint16_t s1 = Store(D(2026, 4, 1), kSmoRepSingle);
  const uint16_t s2 = Store(D(2026, 3, 1), kSmoRepSingle);
  const uint16_t s3 = Store(D(2026, 3, 1), kSmoRepSingle);
  const uint16_t p2 = Store(D(2026, 1, 1), kSmoRepYearly);
  for (uint16_t l : {p1, s1, s2, s3, p2}) {
    SpctLine* line = nullptr;
    ASSERT_EQ(smc0_3ReadSPCTbyIndex(l, &line), kSpctOk);
    // The low three bits of the flags are the repetition. Zero means a single card and puts the
    // line in the first part of the list; other values put it in the second.
    smo2_21AddSMOITIndex(&index_, l, (smo_LineByte(*line, kSmoLineFlags) & 7) != 0);
  }
  smo2_01InitVar(&index_);
  // Single cards come first, whatever the dates: p2 has the earliest origin of all and still
  // follows s1. The cards s2 and s3 share 1 March and keep the order in which they were added.
  const uint16_t expect[] = {s2, s3, s1, p2, p1};
  ASSERT_EQ(smo_Count(index_), 5);
  EXPECT_EQ(index_.singles, 3);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(index_.entry[i], expect[i]) << i;

  // A card placed later with an equal origin goes behind the older ones.
  const uint16_t s4 = Store(D(2026, 3, 1), kSmoRepSingle);
  // The call returns the position taken: behind s2 and s3, which have the same date, and before s1
  // of April.
  EXPECT_EQ(smo2_20UpdateCardInIndexCardList(&index_, s4), 2);
  // Removing the first card closes the gap, so s3 and s4 move up by one. The single count goes
  // from 4 back to 3, and the slot freed at the end becomes kSmoNone.
  smo2_22DelCardOfIndexCardList(&index_, s2);
  EXPECT_EQ(index_.entry[0], s3);
  EXPECT_EQ(index_.entry[1], s4);
  EXPECT_EQ(index_.singles, 3);
  EXPECT_EQ(index_.entry[5], kSmoNone);
}

TEST_F(SmoIndexTest, NextAlarmIsTheEarliestArmedOneAfterTheReference) {
  const uint8_t armed = kSmoFlagArmed | kSmoFlagWanted;
  const uint16_t a = Store(D(2026, 7, 1, 10), kSmoRepSingle, armed);
  const uint16_t b = Store(D(2026, 7, 1, 10), kSmoRepSingle, armed);
  const uint16_t passed = Store(D(2026, 6, 1, 10), kSmoRepSingle, armed);
  const uint16_t unarmed = Store(D(2026, 6, 15, 10), kSmoRepSingle, kSmoFlagWanted);
  // The event is on 2 July but the alarm comes two days before, on 30 June. The search has to
  // compare alarm times, not starts.
  const uint16_t early = Store(D(2026, 7, 2, 10), kSmoRepSingle, armed, (kSmoAlarmDays << 6) | 2);
  for (uint16_t l : {a, b, passed, unarmed, early}) smo2_20UpdateCardInIndexCardList(&index_, l);
  // The card of 1 June lies before the reference and the one of 15 June is not armed, so the alarm
  // of 30 June comes first.
  EXPECT_EQ(smo2_09SearchNextAlarm(index_, D(2026, 6, 10)), early);  // 30 June
  // The reference equals the alarm of early, which no longer counts. The cards a and b tie on 1
  // July, and the one nearer the front of the list is returned.
  EXPECT_EQ(smo2_09SearchNextAlarm(index_, D(2026, 6, 30, 10)), a);
  EXPECT_EQ(smo2_09SearchNextAlarm(index_, D(2026, 7, 1, 10)), kSmoNone);  // strictly later
}

}  // namespace
