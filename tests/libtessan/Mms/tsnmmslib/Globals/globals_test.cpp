/*
 * Tests the engine's string, number, list and object-arena helpers on a small heap that is set up
 * anew for each test. Results come back as engine-heap blocks, which the test must free or release
 * itself, because TearDown fails if a single block is still in use. Two small casts translate
 * between the engine's 16-bit units and char16_t literals.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libtessan/Mms/tsnmmslib/Globals/objlist.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

namespace {

// A null result becomes visible text, so a comparison fails with a message instead of reading
// through null. Other input must be zero-terminated.
std::u16string U(const uint16_t* t) { return t == nullptr ? u"<null>" : std::u16string(reinterpret_cast<const char16_t*>(t)); }
const uint16_t* W(const char16_t* t) { return reinterpret_cast<const uint16_t*>(t); }

class EngineUtilities : public ::testing::Test {
 protected:
  // The 16000 words of heap_ are the 64000 bytes passed here, and their element type gives the
  // block word alignment.
  void SetUp() override { ASSERT_EQ(MMS_MemMgr_Initialise(heap_.data(), 64000), 1); }
  void TearDown() override { EXPECT_EQ(MMS_MemMgr_UsedList().blocks, 0u) << "a test leaked engine memory"; }
  void Free(void* p) { MMS_MemMgr_Deallocate(p); }
  std::vector<uint32_t> heap_ = std::vector<uint32_t>(16000);
};

TEST_F(EngineUtilities, AppendAndNumbers) {
  uint16_t* ab = MMS_AppendString(nullptr, W(u"ab"));
  EXPECT_EQ(U(ab), u"ab");
  // With nothing on either side no block is made, so there is nothing to free.
  EXPECT_EQ(MMS_AppendString(nullptr, nullptr), nullptr);
  uint16_t* msg = MMS_AppendNumberInBrackets(W(u"Msg"), 300);
  // The number is cut to its low 8 bits: 300 - 256 = 44.
  EXPECT_EQ(U(msg), u"Msg(44)");
  uint16_t buf[16];
  MMS_SignedWordToString(-1234, buf);
  EXPECT_EQ(U(buf), u"-1234");
  int32_t v = 0;
  // The count includes the sign, so "-77" is 3 units.
  EXPECT_EQ(MMS_StringToSignedWord(W(u"-77"), 3, &v), 1);
  EXPECT_EQ(v, -77);
  EXPECT_EQ(MMS_StringToSignedWord(W(u"7x"), 2, &v), 0);
  uint16_t u = 9;
  EXPECT_EQ(MMS_StringToUnsignedInteger(W(u"123"), 3, &u), 1);
  EXPECT_EQ(u, 123);
  EXPECT_EQ(MMS_StringToUnsignedInteger(W(u"1a"), 2, &u), 0);
  // A bad digit writes 0 over the 123 from before, not the 1 that was already read.
  EXPECT_EQ(u, 0);
  // An empty text counts as success, unlike a text with a bad digit.
  EXPECT_EQ(MMS_StringToUnsignedInteger(W(u""), 0, &u), 1);
  double d = 0;
  EXPECT_TRUE(MMS_StringToFloatingPoint(W(u"-2.5"), 4, &d));
  EXPECT_DOUBLE_EQ(d, -2.5);
  EXPECT_FALSE(MMS_StringToFloatingPoint(W(u"2.5s"), 4, &d));
  EXPECT_EQ(MMS_ATOI("0042x"), 42);
  const uint8_t be[] = {0x12, 0x34, 0x56, 0x78};
  // The first byte is the most significant one.
  EXPECT_EQ(MMS_BinaryToUnsignedInteger(be, 2), 0x1234);
  EXPECT_EQ(MMS_BinaryToUnsignedDword(be, 4), 0x12345678u);
  Free(ab);
  Free(msg);
}

TEST_F(EngineUtilities, Comparisons) {
  EXPECT_EQ(CompareCaseInSensitiveStr(W(u"Image"), "image"), kMmsStringsEqual);
  // Only the wide text is folded to lower case, so the narrow one has to be given in lower case.
  EXPECT_EQ(CompareCaseInSensitiveStr(W(u"image"), "Image"), kMmsStringsDiffer);
  EXPECT_EQ(CompareUCS2AndCharStr(W(u"abc"), "abc"), kMmsStringsEqual);
  EXPECT_EQ(StringNCompare(W(u"abcd"), "abxx", 2), kMmsStringsEqual);
  // Both texts end before the limit of 5, which counts as equal; in the next check one goes on and
  // they differ.
  EXPECT_EQ(StringNCompare(W(u"ab"), "ab", 5), kMmsStringsEqual);
  EXPECT_EQ(StringNCompare(W(u"ab"), "abc", 5), kMmsStringsDiffer);
  // Here 1 means equal, whereas the CompareCharStringValue and CompareMSafeStringValue functions
  // return 0 for that.
  EXPECT_EQ(MMS_StringCompare(W(u"ab"), W(u"ab")), 1);
  EXPECT_EQ(MMS_StringCompare(W(u"ab"), W(u"abc")), 0);
  EXPECT_EQ(MMS_CompareCharStringValue("ABc", "abd", 2), 0);
  EXPECT_LT(MMS_CompareCharStringValue("ABc", "abd", 3), 0);
  EXPECT_EQ(MMS_DetermineHexCharacter(15), 'F');
  // Values above 15 are held at 'F'.
  EXPECT_EQ(MMS_DetermineHexCharacter(200), 'F');
  EXPECT_EQ(MMS_DetermineHexCharacter(10), 'A');
  uint8_t nib = 0;
  EXPECT_EQ(ConvertUCS2HexToMByte(W(u"b"), &nib), 0);
  EXPECT_EQ(nib, 11);
  EXPECT_EQ(ConvertUCS2HexToMByte(W(u"g"), &nib), kMmsNotHexDigit);
  EXPECT_EQ(MMS_FindChar(W(u"xyz"), 'z'), 2);
  EXPECT_EQ(MMS_FindChar(W(u"xyz"), 'a'), -1);
  MSafeString* a = MakeSafeStringFromString(W(u"ab"));
  MSafeString* b = MakeSafeStringFromString(W(u"ac"));
  // The length is in bytes and includes the terminator: (2 + 1) * 2 = 6.
  EXPECT_EQ(a->length, 6);
  EXPECT_EQ(MMS_CompareMSafeStringValue(a, b), -1);
  // Null sorts before any string and equals another null.
  EXPECT_EQ(MMS_CompareMSafeStringValue(nullptr, nullptr), 0);
  EXPECT_EQ(MMS_CompareMSafeStringValue(a, nullptr), 1);
  EXPECT_EQ(MMS_CompareMSafeStringValue(nullptr, b), -1);
  a->release(a);
  b->release(b);
}

TEST_F(EngineUtilities, ConversionsAndBcd) {
  uint16_t* wide = GetUcs2String("h\xe9");
  EXPECT_EQ(wide[1], 0xE9);
  char* narrow = MMS_ConvertUcs2To8BitString(W(u"\u012Fa"), 2, nullptr);
  // U+012F keeps only 0x2F, which is '/'.
  EXPECT_EQ(std::string(narrow), "/a") << "the low byte of each unit";
  uint16_t* w16 = nullptr;
  // The result is in bytes without the terminator: 3 * 2 = 6.
  EXPECT_EQ(MMS_ConvertStringTo16Bit("abc", 3, &w16), 6);
  EXPECT_EQ(U(w16), u"abc");
  uint8_t* bcd = nullptr;
  // Each byte holds two digits with the earlier one in the low half, so "13" becomes 0x31. The odd
  // last digit 9 is filled up with F to 0xF9.
  EXPECT_EQ(mms_PackDigitsToBcd("13579", 5, &bcd), 3u);
  EXPECT_EQ(bcd[0], 0x31);
  EXPECT_EQ(bcd[1], 0x75);
  EXPECT_EQ(bcd[2], 0xF9);
  // Counting ends at two zeros in a row and includes the first of them: a, b, 0, c, 0.
  EXPECT_EQ(MMS_GetVariableByteLength("ab\0c\0\0"), 5u);
  EXPECT_EQ(MMS_DetermineStringLength(W(u"abc"), 2), 2u);
  EXPECT_EQ(MMS_DetermineStringLength(W(u"ab\0"), 3), 2u);
  char out[126];
  MMS_FormatOutputString1(out, "Page % of", 3);
  EXPECT_EQ(std::string(out), "Page 3 of");
  for (void* p : {static_cast<void*>(wide), static_cast<void*>(narrow), static_cast<void*>(w16),
                  static_cast<void*>(bcd)}) {
    Free(p);
  }
}

TEST_F(EngineUtilities, ListNodes) {
  LLNode* a = CreateLLNode();
  LLNode* b = CreateLLNode();
  LLNode* c = CreateLLNode();
  InsertIntoLLNode(a, c);
  // Insertion is directly behind the given node, so b lands between a and c.
  InsertIntoLLNode(a, b);
  EXPECT_EQ(GetNextLLNode(a), b);
  EXPECT_EQ(GetNextLLNode(b), c);
  EXPECT_EQ(GetPrevLLNode(c), b);
  EXPECT_EQ(DeleteLLNode(b), 0);
  EXPECT_EQ(GetNextLLNode(a), c);
  EXPECT_EQ(DeleteLLNode(nullptr), 1);
  EXPECT_EQ(RetrieveInfoLLNode(nullptr), nullptr);
  MSafeString* s = MakeSafeStringFromString(W(u"x"));
  StoreInfoIntoLLNode(c, s);
  mms_FreeLLNodeChain(a);  // releases the string through its first field
}

TEST_F(EngineUtilities, ObjectArena) {
  ObjectArena* arena = M4_InitialiseObjectArena();
  int x = 1, y = 2, z = 3;
  EXPECT_EQ(M4_InsertObject(arena, &x), static_cast<int32_t>(kObjectArenaFirstId));
  EXPECT_EQ(M4_InsertObjectWithId(arena, &y, 7), 7);
  EXPECT_EQ(M4_InsertObjectWithId(arena, &z, 7), 7);
  // Two holders may share an id, and a lookup stops at the newest.
  EXPECT_EQ(M4_GetObject(arena, 7), &z) << "the holder inserted last is found first";
  EXPECT_EQ(M4_GetNextObject(arena, nullptr), &z);
  EXPECT_EQ(M4_GetNextObject(arena, &z), &y);
  // The walk goes from newest to oldest, so x, inserted first, has no successor.
  EXPECT_EQ(M4_GetNextObject(arena, &x), nullptr);
  EXPECT_EQ(M4_RemoveUser(arena, 99), -1);
  M4_AddUser(arena, 7);
  EXPECT_EQ(M4_RemoveUser(arena, 7), 0);
  // The object pointer selects which holder of id 7 is renumbered; z keeps 7.
  EXPECT_EQ(M4_SetObjectRef(arena, 7, &y, 8), 1);
  EXPECT_EQ(M4_GetObject(arena, 8), &y);
  void* made = nullptr;
  const int32_t id = M4_CreateAndInsertObject(arena, &made, 40);
  // Ids chosen by the caller do not advance the arena's own counter.
  EXPECT_EQ(id, static_cast<int32_t>(kObjectArenaFirstId + 1));
  EXPECT_EQ(M4_GetObject(arena, static_cast<uint32_t>(id)), made);
  for (uint32_t k : {kObjectArenaFirstId, 7u, 8u, static_cast<uint32_t>(id)}) EXPECT_EQ(M4_RemoveObject(arena, k), 1);
  EXPECT_EQ(M4_RemoveObject(arena, 7), 0);
  // Removing a holder leaves its object allocated, so the block is freed separately.
  Free(made);
  arena->release(arena);
}

}  // namespace
