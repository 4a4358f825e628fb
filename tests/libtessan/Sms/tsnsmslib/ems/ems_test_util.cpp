/*
 * Runs each test on a heap laid over one static array and gives it builders for tags and compact
 * strings to compare lists with. SetUp lays out the heap anew, the builders allocate from it, and
 * TearDown expects all of that to be released again. Describe suits lists whose runs carry their
 * text, DescribePositions those whose runs only mark a span of the queue's text.
 */
#include "tests/libtessan/Sms/tsnsmslib/ems/ems_test_util.h"

#include <cstdio>

#include "libtessan/Sms/tsnsmslib/ems/ems_tagedit.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"

namespace {
// Shared by all tests, so a pointer kept from one test points into the heap of the next.
alignas(8) uint8_t gArea[0x10000];

std::string Chars(const uint16_t* text, uint32_t n) {
  std::string out;
  for (uint32_t i = 0; i < n; ++i) {
    uint16_t c = text[i];
    if (c == 0x0D) {
      out += "\\r";
    } else if (c == 0x0A) {
      out += "\\n";
    } else if (c < 0x80) {
      out += char(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    }
  }
  return out;
}
}  // namespace

void EmsHeapTest::SetUp() {
  ASSERT_EQ(MemMgr_Initialise(gArea, sizeof gArea), 1);
  // The head is global and could still hold pointers from the previous test's heap.
  ResetEMSTagOps(&gHeadTOp);
}

void EmsHeapTest::TearDown() {
  EXPECT_EQ(MemMgr_BlockCount(), 0) << "blocks left on the engine heap";
  EXPECT_EQ(MemMgr_Check(), 1);
}

// A null queue and an empty list both give an empty string. An empty plain run without a line end
// adds no characters, so it shows only as an extra space, or not at all when it comes first.
std::string Describe(const TagQueue* queue) {
  std::string out;
  for (const TInfo* t = queue ? queue->first : nullptr; t; t = t->next) {
    if (!out.empty()) out += " ";
    if (t->baseType == kEmsBaseText) {
      if (t->media.format != kEmsFormatDefault) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "<%x>", t->media.format);
        out += buf;
      }
      out += Chars(t->media.text, t->media.length);
      if (t->media.lineEnd) out += "$";
    } else {
      out += "[" + std::to_string(t->baseType) + "]";
    }
  }
  return out;
}

// A run at 3 of length 4 in format 0x13 reads "F13@3+4": the format is hex, position and length
// are decimal.
std::string DescribePositions(const TagQueue* queue) {
  std::string out;
  for (const TInfo* t = queue ? queue->first : nullptr; t; t = t->next) {
    if (!out.empty()) out += " ";
    if (t->baseType == kEmsBaseText) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "F%x@%u+%u", t->media.format, t->position, t->media.length);
      out += buf;
    } else {
      out += "[" + std::to_string(t->baseType) + "]@" + std::to_string(t->position);
    }
  }
  return out;
}

TInfo* MakeRun(const std::string& text, uint8_t format) {
  std::u16string u;
  // Going through uint8_t prevents sign extension, so byte 0xE9 becomes 0x00E9 and not 0xFFE9.
  for (char c : text) u += char16_t(uint8_t(c));
  return TagManager_NewTextRun(format, reinterpret_cast<const uint16_t*>(u.data()), uint16_t(u.size()));
}

TInfo* MakeFormat(uint16_t position, uint16_t length, uint8_t format) {
  TInfo* t = TInfo_Create();
  t->iei = kIeiTextFormat;
  t->baseType = kEmsBaseText;
  t->position = position;
  t->media.length = length;
  t->media.format = format;
  return t;
}

TInfo* MakePicture(uint16_t position, uint8_t width, uint8_t height, uint8_t bpp, uint8_t fill) {
  TInfo* t = MakeObject(kEmsBasePicture, position);
  t->media.frames = 1;
  t->media.width = width;
  t->media.height = height;
  t->media.bitsPerPixel = bpp;
  t->media.loopCount = 1;
  // The size is worked out from the fields above, so they must be set first.
  uint32_t n = EmsBitmapSize(&t->media);
  t->media.data = static_cast<uint8_t*>(MemMgr_Allocate(n));
  // As 7 is odd, the pattern repeats only after 256 bytes, so shifted or partly copied data is
  // noticed.
  for (uint32_t i = 0; i < n; ++i) t->media.data[i] = uint8_t(fill + i * 7);
  return t;
}

TInfo* MakeObject(uint8_t baseType, uint16_t position) {
  TInfo* t = TInfo_Create();
  t->baseType = baseType;
  t->position = position;
  return t;
}

void Append(TagQueue* queue, TInfo* tag) {
  // In an empty queue last stays null, which inserts at the head.
  TInfo* last = queue->first;
  while (last && last->next) last = last->next;
  TagManager_InsertTagIntoList(queue, last, tag);
}

void SetText(TagQueue* queue, const std::string& text) {
  MemMgr_Deallocate(queue->text);
  // One unit more than the text has, so an empty text still asks for 2 bytes; textLength does not
  // count it.
  queue->text = static_cast<uint16_t*>(MemMgr_Allocate(uint32_t(2 * text.size() + 2)));
  for (size_t i = 0; i < text.size(); ++i) queue->text[i] = uint8_t(text[i]);
  queue->textLength = uint16_t(text.size());
}

std::string TextOf(const TagQueue* queue) { return Chars(queue->text, queue->textLength); }
