/*
 * Checks the tag lists of the message content model: insertion, removal, copying and destruction,
 * then the queries and conversions that work on single tags, and last the built-in placeholder
 * media. All tests run on EmsHeapTest, which starts each one with a fresh engine heap and expects
 * no block left at the end, so a missed release fails a test even where no line asserts it. Tags
 * put in a queue are released with it, while loose ones must be released by the test. Where only
 * fields matter, tags are plain stack objects that never enter the heap.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "libtessan/Sms/tsnsmslib/ems/ems_tags.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "tests/libtessan/Sms/tsnsmslib/ems/ems_test_util.h"

namespace {

using EmsTags = EmsHeapTest;

// Positions 5, 3, 5, 0 must come out as 0, 3, 5, 5, that is indices 3, 1, 0, 2: the second tag at
// 5 goes behind the first one.
TEST_F(EmsTags, InsertionByPositionKeepsArrivalOrderOfEqualPositions) {
  TagQueue* q = nullptr;
  ASSERT_EQ(TagQueue_Create(&q), 0u);
  TInfo* tags[4];
  const uint16_t positions[4] = {5, 3, 5, 0};
  for (int i = 0; i < 4; ++i) {
    tags[i] = MakeObject(kEmsBasePicture, positions[i]);
    InsertTagIntoList(tags[i], q);
  }
  std::vector<TInfo*> order;
  for (TInfo* t = q->first; t; t = t->next) {
    // Each back link is checked against the forward walk, since a wrong prev would not show in the
    // collected order.
    if (t->next) {
      EXPECT_EQ(t->next->prev, t);
    }
    order.push_back(t);
  }
  EXPECT_EQ(order, (std::vector<TInfo*>{tags[3], tags[1], tags[0], tags[2]}));
  EXPECT_EQ(q->first->prev, nullptr);
  TagQueue_Destroy(q);
}

TEST_F(EmsTags, ListOperationsRefuseTagsOfAnotherList) {
  TagQueue *a = nullptr, *b = nullptr;
  ASSERT_EQ(TagQueue_Create(&a), 0u);
  ASSERT_EQ(TagQueue_Create(&b), 0u);
  TInfo* inA = InsertTagIntoList(MakePicture(0, 16, 16, 1, 1), a);
  TInfo* inB = InsertTagIntoList(MakeObject(kEmsBasePredefSound, 2), b);
  RemoveTagFromList(inB, a);  // not in a: untouched
  EXPECT_EQ(b->first, inB);
  // The tag is still linked in b and still has its fields, so the refused removal neither unlinked
  // nor cleared it.
  EXPECT_EQ(inB->baseType, kEmsBasePredefSound);
  TInfo* loose = MakeObject(kEmsBaseVCard);
  // inB is no member of a, so the call returns 17 and does not take over loose. The test still
  // owns that tag and frees it itself; a plain deallocation is enough because nothing was attached
  // to it.
  EXPECT_EQ(TagManager_InsertTagIntoList(a, inB, loose), 17u);
  MemMgr_Deallocate(loose);
  EXPECT_EQ(a->first, inA);
  EXPECT_EQ(a->first->next, nullptr);
  TagQueue_Destroy(a);
  TagQueue_Destroy(b);
}

// A null neighbour means the head of the list: y goes in first, x lands before it, and z is placed
// behind y, giving "x y z".
TEST_F(EmsTags, InsertionAfterNeighbourAndRemovalByRunFormOperations) {
  TagQueue q;
  ResetEMSTagOps(&q);
  TInfo* x = MakeRun("x");
  TInfo* y = MakeRun("y");
  TInfo* z = MakeRun("z");
  EXPECT_EQ(TagManager_InsertTagIntoList(&q, nullptr, y), 0u);
  EXPECT_EQ(TagManager_InsertTagIntoList(&q, nullptr, x), 0u);
  EXPECT_EQ(TagManager_InsertTagIntoList(&q, y, z), 0u);
  EXPECT_EQ(Describe(&q), "x y z");
  // With 0 as last argument the tag is only unlinked, so x stays valid and can be passed again
  // below, where 1 releases it.
  TagManager_RemoveTagFromList(x, &q.first, 0);
  EXPECT_EQ(Describe(&q), "y z");
  TagManager_RemoveTagFromList(x, &q.first, 1);  // released though not in the list
  // The queue itself is on the stack, so only its tags are released, not the queue.
  DestroyTList(q.first);
}

// Mixes heap buffers with static tables and a borrowed buffer in one queue. Destroying it must
// free each heap block once and leave the rest alone; the block count at the end of the test shows
// anything forgotten.
TEST_F(EmsTags, DestroyingReleasesOwnedBuffersAndLeavesBuiltinMedia) {
  TagQueue* q = nullptr;
  ASSERT_EQ(TagQueue_Create(&q), 0u);
  TInfo* sound = MakeObject(kEmsBasePredefSound, 0);
  // Pause is a static table outside the engine heap, so the release has to leave this pointer
  // alone. The two bytes read after the destruction would show if it had been written to.
  sound->media.toneSequence = const_cast<uint8_t*>(Pause);
  InsertTagIntoList(sound, q);
  TInfo* pic = MakePicture(1, 16, 16, 1, 3);
  pic->media.colocatedSound = static_cast<EmsMedia*>(MemMgr_Allocate(sizeof(EmsMedia)));
  std::memset(pic->media.colocatedSound, 0, sizeof(EmsMedia));
  pic->media.colocatedSound->data = static_cast<uint8_t*>(MemMgr_Allocate(10));
  InsertTagIntoList(pic, q);
  TInfo* shared = MakePicture(2, 8, 8, 1, 5);
  // With soundShared set, the tag gives up its EmsMedia structure but not the data inside it.
  // Those bytes are the pixels of pic, which are released with pic.
  shared->media.soundShared = 1;
  shared->media.colocatedSound = static_cast<EmsMedia*>(MemMgr_Allocate(sizeof(EmsMedia)));
  std::memset(shared->media.colocatedSound, 0, sizeof(EmsMedia));
  shared->media.colocatedSound->data = pic->media.data;  // belongs to someone else
  InsertTagIntoList(shared, q);
  TInfo* anim = MakeObject(kEmsBasePredefAnim, 3);
  anim->media.data = const_cast<uint8_t*>(NotDefinedAnimation);
  InsertTagIntoList(anim, q);
  TInfo* card = MakeObject(kEmsBaseVCard, 4);
  card->media.binData = static_cast<uint8_t*>(MemMgr_Allocate(40));
  InsertTagIntoList(card, q);
  q->text = static_cast<uint16_t*>(MemMgr_Allocate(20));
  TagQueue* chained = nullptr;
  ASSERT_EQ(TagQueue_Create(&chained), 0u);
  // Nothing else releases chained, so destroying the first queue has to follow nextQueue.
  q->nextQueue = chained;
  TagQueue_Destroy(q);
  EXPECT_EQ(Pause[2], 0x03);
  EXPECT_EQ(Pause[3], 0xE8);
}

// gHeadTOp is a global object, not a heap block. Its text, tags and chained queue are released,
// but the structure must remain usable with its pointers cleared.
TEST_F(EmsTags, DestroyEMSTagOpsKeepsTheParsersHead) {
  TagQueue* other = nullptr;
  ASSERT_EQ(TagQueue_Create(&other), 0u);
  InsertTagIntoList(MakePicture(0, 16, 16, 1, 1), other);
  gHeadTOp.nextQueue = other;
  gHeadTOp.text = static_cast<uint16_t*>(MemMgr_Allocate(8));
  InsertTagIntoList(MakeObject(kEmsBaseUserSound), &gHeadTOp);
  EXPECT_EQ(DestroyEMSTagOps(&gHeadTOp), 0u);
  EXPECT_EQ(gHeadTOp.first, nullptr);
  EXPECT_EQ(gHeadTOp.nextQueue, nullptr);
}

// The copy gets its own run texts but points to the same picture data as the source, so the source
// must outlive it, and destroying the copy must not free the pixels.
TEST_F(EmsTags, ListCopyHasNoMessageTextAndOwnRunTextsAndSharesMedia) {
  TagQueue* src = nullptr;
  ASSERT_EQ(TagQueue_Create(&src), 0u);
  SetText(src, "hello");
  src->ucs2 = 0;
  src->upiMessage = 1;
  Append(src, MakeRun("bold", 0x13));
  TInfo* pic = MakePicture(2, 16, 16, 1, 9);
  Append(src, pic);
  TagQueue* copy = nullptr;
  ASSERT_EQ(MakeTagListCopy(src, &copy), 0u);
  EXPECT_EQ(copy->text, nullptr);
  EXPECT_EQ(copy->textLength, 0);
  EXPECT_EQ(copy->ucs2, 0);
  EXPECT_EQ(copy->upiMessage, 1);
  EXPECT_EQ(Describe(copy), "<13>bold [4]");
  EXPECT_NE(copy->first->media.text, src->first->media.text);
  EXPECT_EQ(copy->first->next->media.data, pic->media.data);
  // Takes the address of the pointer so that it can also set it to null.
  DestroyTagListCopy(&copy);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(Describe(src), "<13>bold [4]");
  // MakePicture filled byte i with fill + i * 7, so byte 1 must still be 16 after the copy is
  // gone.
  EXPECT_EQ(pic->media.data[1], uint8_t(9 + 7));
  TagQueue_Destroy(src);
}

// Whatever the heap holds, a copy either succeeds or fails with 1 and
// leaves nothing behind.
TEST_F(EmsTags, ListCopyReleasesItsHalfBuiltCopyWhenTheHeapRunsOut) {
  TagQueue* src = nullptr;
  ASSERT_EQ(TagQueue_Create(&src), 0u);
  // Twelve runs of 20 to 31 characters make the copy need many blocks, which gives it many places
  // to fail.
  for (int i = 0; i < 12; ++i) Append(src, MakeRun(std::string(20 + i, 'a' + i)));
  std::vector<void*> filler;
  int failures = 0;
  // Each round tries the copy and then takes 24 more bytes, so the heap runs out a little earlier
  // in the copying each time. The block count is compared with the one from before the attempt, as
  // the filler blocks are counted too. The loop ends once not even 24 bytes can be had.
  for (;;) {
    uint16_t before = MemMgr_BlockCount();
    TagQueue* copy = nullptr;
    uint32_t r = MakeTagListCopy(src, &copy);
    if (r == 0) {
      DestroyTagListCopy(&copy);
      EXPECT_EQ(MemMgr_BlockCount(), before);
    } else {
      EXPECT_EQ(r, 1u);
      EXPECT_EQ(copy, nullptr);
      EXPECT_EQ(MemMgr_BlockCount(), before);
      ++failures;
    }
    void* p = MemMgr_Allocate(24);
    if (!p) break;
    filler.push_back(p);
  }
  // Guards the test itself: without enough failed rounds the clean-up of a half-built copy would
  // hardly have been exercised.
  EXPECT_GT(failures, 10);
  for (void* p : filler) MemMgr_Deallocate(p);
  TagQueue_Destroy(src);
}

// Three tag fields followed by the expected answers. The rows are filled in by order, so a new
// field must be added at the same place in each row.
struct KindRow {
  uint8_t base, number, sub;
  bool focusable, extractable, visual, aural;
};

TEST_F(EmsTags, KindPredicatesFollowTheBaseTypeTable) {
  // The base type alone does not decide. Base 1 is focusable with number 3 but not with 10, and
  // base 7 is focusable and extractable with sub 1 or 3 but not with 0 or 4.
  const KindRow rows[] = {
      {0, 0, 0, false, false, false, false},     {1, 3, 0, true, false, false, true},
      {1, 10, 0, false, false, false, true},     {2, 5, 0, true, false, true, false},
      {2, 255, 0, false, false, true, false},    {3, 0, 0, true, false, true, false},
      {4, 255, 0, true, true, true, false},      {5, 255, 0, true, true, true, false},
      {6, 255, 0, true, true, false, true},      {6, 2, 0, false, false, false, true},
      {7, 0, 0, false, false, false, false},     {7, 0, 1, true, true, false, false},
      {7, 0, 3, true, true, false, false},       {7, 0, 4, false, false, false, false},
      {8, 0, 0, true, true, false, false},       {10, 0, 0, true, true, false, false},
      {11, 0, 0, false, false, false, false},    {255, 0, 0, false, false, false, false},
  };
  for (const KindRow& row : rows) {
    // Zeroed for each row, so no colocated sound can influence the answers.
    TInfo t{};
    t.baseType = row.base;
    t.media.number = row.number;
    t.subType = row.sub;
    SCOPED_TRACE(::testing::Message() << "base " << int(row.base) << " number " << int(row.number) << " sub "
                                      << int(row.sub));
    EXPECT_EQ(TagAccessor_IsFocusableTag(&t), row.focusable);
    EXPECT_EQ(TagAccessor_IsExtractableTag(&t), row.extractable);
    EXPECT_EQ(TagAccessor_IsVisualTag(&t), row.visual);
    EXPECT_EQ(TagAccessor_IsAuralTag(&t), row.aural);
    EXPECT_EQ(TagAccessor_IsAuralOrVisualTag(&t), row.visual || row.aural);
  }
  // A null tag is accepted and reads as base type 255, which the table above shows to be of no
  // kind.
  EXPECT_EQ(TagAccessor_GetBaseType(nullptr), 255);
  EXPECT_FALSE(TagAccessor_IsFocusableTag(nullptr));
  // A predefined animation without a number is focusable through its sound.
  TInfo anim{};
  anim.baseType = kEmsBasePredefAnim;
  anim.media.number = 255;
  EmsMedia sound{};
  sound.number = 4;
  anim.media.colocatedSound = &sound;
  EXPECT_TRUE(TagAccessor_IsFocusableTag(&anim));
  // The pointer is still set, but a sound with number 12 does not count as a colocated sound.
  sound.number = 12;
  EXPECT_FALSE(TagAccessor_HasColocatedSound(&anim));
}

TEST_F(EmsTags, AlignmentOfTextRunsOnlyAndFontsPassUnchanged) {
  TInfo pic{};
  pic.baseType = kEmsBasePicture;
  // Anything but a text run reports 3, and setting its alignment returns 0 for refused.
  EXPECT_EQ(TagAccessor_GetTextAlignment(&pic), 3);
  EXPECT_EQ(TagAccessor_SetTextAlignment(&pic, 1), 0);
  TInfo run{};
  run.baseType = kEmsBaseText;
  // The alignment is in the two low bits of the format: 0x53 carries 3 there, and setting 1 gives
  // 0x51 with the other bits kept.
  run.media.format = 0x53;
  EXPECT_EQ(TagAccessor_SetTextAlignment(&run, 1), 1);
  EXPECT_EQ(run.media.format, 0x51);
  EXPECT_EQ(TagAccessor_GetTextAlignment(&run), 1);
  for (int f = 0; f < 256; ++f) {
    EXPECT_EQ(MagicToEMSFonts(uint8_t(f)), f);
    EXPECT_EQ(EMSToMagicFonts(uint8_t(f)), f);
  }
}

// The subtype refines some base types only: base 4 with sub 4 gives 13, while sub 5 falls back to
// 4. Pairs without an entry of their own, such as base 200, give 12.
TEST_F(EmsTags, NativeMediaTypeTable) {
  struct Row {
    uint8_t base, sub;
    uint32_t native;
  } rows[] = {{1, 0, 1},   {2, 0, 2},   {3, 0, 3},  {4, 0, 4},   {4, 4, 13},  {4, 6, 15},
              {4, 7, 16},  {4, 5, 4},   {5, 0, 5},  {6, 0, 6},   {6, 5, 14},  {7, 1, 7},
              {7, 2, 8},   {7, 3, 9},   {7, 0, 12}, {8, 0, 10},  {9, 0, 11},  {10, 8, 17},
              {10, 0, 12}, {11, 0, 5},  {0, 0, 12}, {200, 0, 12}};
  for (const Row& r : rows) EXPECT_EQ(EO_LookupMediaType(r.base, r.sub), r.native) << int(r.base) << "/" << int(r.sub);
}

// A plain text run yields no entry, an object one, and an object with its own sound two. The
// entries point into the tag, so the tag must outlive the native object.
TEST_F(EmsTags, NativeObjectsOfTagsAndTheirColocatedSounds) {
  NativeObject native;
  TInfo plain{};
  plain.baseType = kEmsBaseText;
  EXPECT_EQ(EO_ConvertToNative(&plain, &native), 0u);
  EXPECT_EQ(native.count, 0);
  TInfo phone{};
  phone.baseType = kEmsBaseText;
  phone.subType = kEmsSubPhoneNumber;
  phone.control = 2;
  EO_ConvertToNative(&phone, &native);
  ASSERT_EQ(native.count, 1);
  EXPECT_EQ(native.entry[0].mediaType, 7u);
  EXPECT_EQ(native.entry[0].control, 2);
  EXPECT_EQ(native.entry[0].media, &phone.media);
  TInfo pic{};
  pic.baseType = kEmsBasePicture;
  pic.soundControl = 1;
  EmsMedia sound{};
  sound.number = 2;
  pic.media.colocatedSound = &sound;
  EO_ConvertToNative(&pic, &native);
  ASSERT_EQ(native.count, 2);
  EXPECT_EQ(native.entry[0].mediaType, 4u);
  EXPECT_EQ(native.entry[1].mediaType, 6u);
  // The second entry takes its control from soundControl, not from the control of the picture.
  EXPECT_EQ(native.entry[1].control, 1);
  EXPECT_EQ(native.entry[1].media, &sound);
  // A shared sound is not listed again. The same native object is reused here, so the count of 1
  // also shows that each call starts afresh.
  pic.media.soundShared = 1;
  EO_ConvertToNative(&pic, &native);
  EXPECT_EQ(native.count, 1);
}

TEST_F(EmsTags, CloneOfAnExtendedObjectOwnsItsBuffer) {
  TInfo* src = MakePicture(7, 16, 16, 2, 4);
  src->iei = kIeiExtObject;
  src->extType = kEoBitmapGrey;
  src->control = 1;
  TInfo* dst = MakeObject(0, 9);
  dst->iei = kIeiReusedObject;
  EXPECT_EQ(CloneEOTag(dst, src), 0u);
  EXPECT_EQ(dst->iei, kIeiExtObject);
  EXPECT_EQ(dst->baseType, kEmsBasePicture);
  EXPECT_EQ(dst->control, 1);
  // The destination keeps its own position 9; the source was at 7.
  EXPECT_EQ(dst->position, 9);
  ASSERT_NE(dst->media.data, src->media.data);
  // 16 by 16 pixels at 2 bits each make 512 bits, or 64 bytes.
  EXPECT_EQ(std::memcmp(dst->media.data, src->media.data, 64), 0);

  TInfo* card = MakeObject(kEmsBaseVCard);
  card->iei = kIeiExtObject;
  card->extType = kEoVCard;
  card->media.binData = static_cast<uint8_t*>(MemMgr_Allocate(5));
  std::memcpy(card->media.binData, "BEGIN", 5);
  card->media.binLength = 5;
  TInfo* cardCopy = MakeObject(0);
  EXPECT_EQ(CloneEOTag(cardCopy, card), 0u);
  EXPECT_NE(cardCopy->media.binData, card->media.binData);
  EXPECT_EQ(std::memcmp(cardCopy->media.binData, "BEGIN", 5), 0);

  // A source with this iei is not cloned, yet the result is 0 as well, so 0 does not prove that
  // the destination was filled.
  TInfo* basic = MakePicture(0, 16, 16, 1, 1);
  basic->iei = kIeiSmallPicture;
  TInfo* untouched = MakeObject(kEmsBaseVCalendar, 3);
  EXPECT_EQ(CloneEOTag(untouched, basic), 0u);
  EXPECT_EQ(untouched->baseType, kEmsBaseVCalendar);
  // These tags are in no queue, so each needs two steps: DestroyTInfo for its buffers, then the
  // block of the tag itself.
  for (TInfo* t : {src, dst, card, cardCopy, basic, untouched}) {
    DestroyTInfo(t);
    MemMgr_Deallocate(t);
  }
}

TEST_F(EmsTags, UserPromptAndDistributionQueries) {
  TagQueue q;
  ResetEMSTagOps(&q);
  TInfo* a = InsertTagIntoList(MakeObject(kEmsBasePicture, 0), &q);
  TInfo* b = InsertTagIntoList(MakeObject(kEmsBaseUserSound, 1), &q);
  TInfo* c = InsertTagIntoList(MakeObject(kEmsBaseUserAnim, 2), &q);
  EXPECT_EQ(IsUPIMessage(&q), 0);
  EXPECT_EQ(IsODIMessage(&q.first), 0);
  a->control = kEmsControlUserPrompt;
  c->control = kEmsControlUserPrompt | kEmsControlNoForward;
  EXPECT_EQ(IsUPIMessage(&q), 1);
  EXPECT_EQ(TagManager_GetFirstUPITag(&q), a);
  // The search starts behind the given tag and skips b, which has no prompt flag.
  EXPECT_EQ(TagManager_GetNextUPITag(a), c);
  EXPECT_EQ(TagManager_GetNextUPITag(c), nullptr);
  EXPECT_EQ(IsODIMessage(&q.first), 1);
  // Removes c, the one tag with kEmsControlNoForward, and releases it too, since the test no
  // longer frees it. The head is passed by address because the first tag could be the one to go.
  EXPECT_EQ(TagManager_RemoveODIMedia(&q.first), 0u);
  EXPECT_EQ(q.first, a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(TagManager_RemoveODIMedia(nullptr), 17u);
  DestroyTList(q.first);
}

TEST_F(EmsTags, ControlFlagsOfSmartMessageObjects) {
  for (int sub = 0; sub < 10; ++sub) {
    TInfo t{};
    t.subType = uint8_t(sub);
    // Starts from 1 so that both outcomes are visible changes: 3 for the locked subtypes, 0 for
    // the others.
    t.control = 1;
    CheckForControlFlagSetting(&t);
    bool locked = sub == 4 || sub == 5 || sub == 6 || sub == 8;
    EXPECT_EQ(t.control, locked ? 3 : 0) << sub;
  }
}

// Rows are 2 bytes wide with the leftmost pixel in the highest bit. Pixel 9 of row 1 is in byte 3,
// shifted down by 6.
bool Pixel(const uint8_t* frame, int x, int y) { return (frame[y * 2 + x / 8] >> (7 - x % 8)) & 1; }

TEST_F(EmsTags, PlaceholderMedia) {
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // A one-pixel border with both diagonals.
      bool expected = x == 0 || y == 0 || x == 15 || y == 15 || x == y || x == 15 - y;
      EXPECT_EQ(Pixel(NotDefinedPicture, x, y), expected) << x << "," << y;
    }
  int inked = 0;
  for (int i = 0; i < 32; ++i) inked += NotDefinedAnimation[i] != 0;
  EXPECT_GT(inked, 8);
  for (int f = 1; f < 8; ++f) {
    const uint8_t* frame = NotDefinedAnimation + 32 * f;
    // Frames are 32 bytes each. Odd ones repeat frame 1 and even ones frame 0, so frame 5 equals
    // frame 1; as frame 1 is blank, the picture blinks.
    const uint8_t* like = f % 2 ? NotDefinedAnimation + 32 : NotDefinedAnimation;
    EXPECT_EQ(std::memcmp(frame, like, 32), 0) << f;
  }
  for (int i = 0; i < 32; ++i) EXPECT_EQ(NotDefinedAnimation[32 + i], 0);
  const uint8_t pause[8] = {0x00, 0x00, 0x03, 0xE8, 0x04, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(Pause, pause, 8), 0);
}

}  // namespace
