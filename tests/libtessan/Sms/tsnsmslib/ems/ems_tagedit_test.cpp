/*
 * Checks the two forms of a TagQueue and the editing done on one of them. In positioned form the
 * queue has one text and tags that point into it; in run form each text tag holds its own
 * characters, and objects stand between the runs. TagManager_PostParse and TagManager_PrePack
 * convert between the two. The editing tests work on run form through a context whose cursor names
 * the item to the left of the caret. The last test applies random edits to the list and to a flat
 * string, and compares them after each step.
 */
#include <gtest/gtest.h>

#include "libtessan/Sms/tsnsmslib/ems/ems_tagedit.h"
#include "libtessan/Sms/tsnsmslib/heap/engine_result.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "tests/libtessan/Sms/tsnsmslib/ems/ems_test_util.h"

namespace {

class EmsRunForm : public EmsHeapTest {
 protected:
  void SetUp() override {
    EmsHeapTest::SetUp();
    ResetEMSTagOps(&q);
  }
  // A test may end in either form, so both the joined text and the tag list are released.
  void TearDown() override {
    DestroyEMSTagOps(&gHeadTOp);
    MemMgr_Deallocate(q.text);
    DestroyTList(q.first);
    EmsHeapTest::TearDown();
  }
  TagQueue q;
};

TEST_F(EmsRunForm, PostParseBreaksLinesAndDropsTheLfOfCrLf) {
  // The CR ends the line and the LF behind it is dropped, so the pair leaves one break.
  SetText(&q, "ab\r\ncd");
  ASSERT_EQ(TagManager_PostParse(&q), 0u);
  EXPECT_EQ(q.runForm, 1);
  EXPECT_EQ(q.text, nullptr);
  EXPECT_EQ(q.textLength, 0);
  // In these descriptions a space separates tags, $ marks a run that ends a line, <13> gives a
  // format other than the default in hex, and [4] is an object by its base type.
  EXPECT_EQ(Describe(&q), "ab\\r$ cd");
  // A second call finds run form and returns 0 without touching the list.
  EXPECT_EQ(TagManager_PostParse(&q), 0u);  // already run form
}

struct PostParseCase {
  const char* name;
  const char* text;
  std::vector<std::tuple<int, int, int>> formats;  // position, length, format
  std::vector<std::pair<int, int>> objects;       // base type, position
  // The expected result in the notation of Describe.
  const char* runs;
};

TEST_F(EmsRunForm, PostParseCases) {
  // For the nested case, 0x13 covers characters 0 to 9 and 0x23 covers 2 to 4: the text is cut at
  // 2 and 5, and the outer format returns for "fghij". In the gap case the outer run ends at 8, so
  // "ef" takes its format while "ij" falls back to the default. Two alignments cannot share a
  // line, so a line feed is inserted between them.
  const PostParseCase cases[] = {
      {"picture inside a bold run", "0123456789", {{0, 10, 0x13}}, {{4, 5}}, "<13>01234 [4] <13>56789"},
      {"nested formatting resumes", "abcdefghij", {{0, 10, 0x13}, {2, 3, 0x23}}, {},
       "<13>ab <23>cde <13>fghij"},
      {"length 0 formats to the end", "abcdefghij", {{4, 0, 0x13}}, {}, "abcd <13>efghij"},
      {"run past the end is cut, run beyond it removed", "abcdef", {{3, 100, 0x13}, {6, 2, 0x23}}, {},
       "abc <13>def"},
      {"other alignment starts a new line", "abcd", {{0, 2, 0x00}, {2, 2, 0x01}}, {}, "<0>ab\\n$ <1>cd"},
      {"object before formatting at its position", "abcd", {{2, 2, 0x13}}, {{4, 2}}, "ab [4] <13>cd"},
      {"gap filled from the covering run", "abcdefghij", {{0, 8, 0x13}, {2, 2, 0x23}, {6, 2, 0x33}}, {},
       "<13>ab <23>cd <13>ef <33>gh ij"},
      {"plain runs around objects", "abcd", {}, {{4, 2}, {6, 4}}, "ab [4] cd [6]"},
  };
  for (const PostParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetEMSTagOps(&q);
    SetText(&q, c.text);
    // Formats go in before objects, yet the expected runs put an object ahead of formatting at the
    // same position; the order of these two loops does not decide that.
    for (auto [p, l, f] : c.formats) InsertTagIntoList(MakeFormat(uint16_t(p), uint16_t(l), uint8_t(f)), &q);
    for (auto [b, p] : c.objects) InsertTagIntoList(MakeObject(uint8_t(b), uint16_t(p)), &q);
    ASSERT_EQ(TagManager_PostParse(&q), 0u);
    EXPECT_EQ(Describe(&q), c.runs);
    // The conversion has already released the text, so only the list is left to free before the
    // next case resets the queue.
    DestroyTList(q.first);
    q.first = nullptr;
  }
}

TEST_F(EmsRunForm, PostParseResolvesReusedObjectsOrFails) {
  SetText(&q, "ab");
  TInfo* eo = MakePicture(0, 16, 16, 2, 1);
  eo->iei = kIeiExtObject;
  eo->extType = kEoBitmapGrey;
  eo->reference = 3;
  InsertTagIntoList(eo, &q);
  // Base type 0 and no data: the conversion fills the tag from the object with the same reference,
  // which is why it is described as [4] afterwards.
  TInfo* reuse = MakeObject(0, 2);
  reuse->iei = kIeiReusedObject;
  reuse->reference = 3;
  InsertTagIntoList(reuse, &q);
  ASSERT_EQ(TagManager_PostParse(&q), 0u);
  EXPECT_EQ(Describe(&q), "[4] ab [4]");
  // The reused object gets its own copy of the bitmap, not a pointer to the first one.
  EXPECT_NE(reuse->media.data, eo->media.data);
  DestroyTList(q.first);
  ResetEMSTagOps(&q);
  SetText(&q, "ab");
  TInfo* orphan = MakeObject(0, 1);
  orphan->iei = kIeiReusedObject;
  orphan->reference = 9;
  InsertTagIntoList(orphan, &q);
  // No object has reference 9, so the conversion fails and does not leave a tag without content.
  EXPECT_EQ(TagManager_PostParse(&q), 4u);
}

TEST_F(EmsRunForm, PrePackJoinsTextDropsDefaultRunsAndSplitsColocatedSounds) {
  // The runs below are built by hand, so the queue must be marked as run form for the conversion
  // to act.
  q.runForm = 1;
  Append(&q, MakeRun("bold!", 0x13));
  Append(&q, MakeRun(" plain"));
  TInfo* pic = MakePicture(0, 16, 16, 1, 2);
  pic->soundControl = 2;
  // The sound lives on the stack; soundShared tells the list that it does not own it.
  EmsMedia sound{};
  sound.number = 3;
  pic->media.colocatedSound = &sound;
  pic->media.soundShared = 1;
  Append(&q, pic);
  Append(&q, MakeRun("xy", 0x13));
  Append(&q, MakeRun("z", 0x13));
  ASSERT_EQ(TagManager_PrePack(&q), 0u);
  EXPECT_EQ(q.runForm, 0);
  EXPECT_EQ(TextOf(&q), "bold! plainxyz");
  // "bold!" and " plain" are 11 characters, so the picture and its sound both land at 11. The
  // sound becomes a tag of its own, the default run leaves none, and "xy" and "z" merge into one
  // format of length 3.
  EXPECT_EQ(DescribePositions(&q), "F13@0+5 [4]@11 [1]@11 F13@11+3");
  // The sound's own control value, 2, moves to the new tag.
  EXPECT_EQ(pic->next->control, 2);
  EXPECT_EQ(pic->media.colocatedSound, &sound);
  // Unlinked before TearDown destroys the list, because the sound is about to go out of scope.
  pic->media.colocatedSound = nullptr;
}

// Post-parse then pre-pack gives the parsed formatting back, cleaned.
TEST_F(EmsRunForm, PrePackUndoesPostParse) {
  SetText(&q, "one two three\nfour");
  InsertTagIntoList(MakeFormat(4, 3, 0x13), &q);
  InsertTagIntoList(MakePicture(8, 16, 16, 1, 1), &q);
  ASSERT_EQ(TagManager_PostParse(&q), 0u);
  ASSERT_EQ(TagManager_PrePack(&q), 0u);
  EXPECT_EQ(TextOf(&q), "one two three\\nfour");
  // Splitting at the picture and at the line feed added extra runs; joined again they leave only
  // the two tags that were put in.
  EXPECT_EQ(DescribePositions(&q), "F13@4+3 [4]@8");
}

class EmsEditing : public EmsRunForm {
 protected:
  void SetUp() override {
    EmsRunForm::SetUp();
    q.runForm = 1;
    // A null cursor tag puts the caret before the first item, the only place it can have in an
    // empty message.
    ctx = TagEditContext{&q, {nullptr, 0, 0, 0}, kTagEditModeEditor, 3, 0, 0};
  }
  // An ASSERT in this helper ends only the helper; the test itself goes on. The cast keeps
  // characters above 127 from being sign-extended.
  void Type(const std::string& s) {
    for (char ch : s) ASSERT_EQ(TagManager_InsertCharacter(&ctx, uint8_t(ch)), 0u);
  }
  TagEditContext ctx;
};

TEST_F(EmsEditing, TypingIntoAnEmptyMessageAndInsideARun) {
  Type("a");
  EXPECT_EQ(Describe(&q), "a");
  EXPECT_EQ(ctx.cursor.tag, q.first);
  // The cursor rests on the character just typed, and the caret is behind it.
  EXPECT_EQ(ctx.cursor.index, 0);
  Type("bcde");
  EXPECT_EQ(Describe(&q), "abcde");
  // Index 2 is 'c', so the bold character goes between 'c' and 'd' and splits the run in three.
  ctx.cursor.index = 2;
  ctx.formatByte = 0x10;  // bold
  Type("X");
  EXPECT_EQ(Describe(&q), "abc <13>X de");
  EXPECT_EQ(ctx.cursor.tag, q.first->next);
  ctx.formatByte = 0;
  Type("y");  // on the last character of the bold run: goes into the next plain run
  EXPECT_EQ(Describe(&q), "abc <13>X yde");
}

TEST_F(EmsEditing, LineFeedSplitsTheRunAndEndsTheLine) {
  Type("abcd");
  ctx.cursor.index = 1;
  Type("\n");
  // The run is cut after the line feed, because a break may only be the last character of its run.
  // The next character typed therefore goes to the front of the following run.
  EXPECT_EQ(Describe(&q), "ab\\n$ cd");
  Type("Z");
  EXPECT_EQ(Describe(&q), "ab\\n$ Zcd");
}

TEST_F(EmsEditing, BackspaceRemovesCharactersRunsObjectsAndColocatedSounds) {
  Type("ab");
  ctx.formatByte = 0x10;
  Type("c");
  ctx.formatByte = 0;
  EXPECT_EQ(Describe(&q), "ab <13>c");
  ASSERT_EQ(TagManager_Backspace(&ctx), 0u);  // the only character of its run
  EXPECT_EQ(Describe(&q), "ab");
  TInfo* pic = MakePicture(0, 16, 16, 1, 1);
  ASSERT_EQ(TagManager_InsertMedia(&ctx, pic), 0u);
  Type("cd");
  EXPECT_EQ(Describe(&q), "ab [4] cd");
  ctx.cursor = {pic, 0, 0, 0};
  // Allocated on the engine's heap, as the backspace gives it back there.
  pic->media.colocatedSound = static_cast<EmsMedia*>(MemMgr_Allocate(sizeof(EmsMedia)));
  *pic->media.colocatedSound = EmsMedia{};
  // Static, so that the captureless hook can count in it.
  static int stops = 0;
  TagManager_SetStopMediaHook([] { ++stops; });
  // The first backspace on a picture with a sound takes only the sound, after stopping playback
  // once; the picture needs a second one.
  ASSERT_EQ(TagManager_Backspace(&ctx), 0u);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(pic->media.colocatedSound, nullptr);
  EXPECT_EQ(Describe(&q), "ab [4] cd");
  ASSERT_EQ(TagManager_Backspace(&ctx), 0u);  // the picture; the runs join
  EXPECT_EQ(Describe(&q), "abcd");
  // The cursor lands on 'b', the item before the removed picture, inside the joined run.
  EXPECT_EQ(ctx.cursor.index, 1);
  // The hook is global, so it is removed for the tests that follow.
  TagManager_SetStopMediaHook(nullptr);
}

TEST_F(EmsEditing, MovingStopsAtTheEnds) {
  Type("ab");
  TInfo* pic = MakePicture(0, 8, 8, 1, 1);
  TagManager_InsertMedia(&ctx, pic);
  Type("c");
  // 1 means the cursor moved, 0 that it was at the end. Starting on "c", four steps back pass the
  // picture, 'b' and 'a' and reach the null tag before the first item, which counts as a place of
  // its own.
  EXPECT_EQ(TagManager_Forward(&ctx), 0u);
  EXPECT_EQ(TagManager_Backward(&ctx), 1u);
  EXPECT_EQ(ctx.cursor.tag, pic);
  EXPECT_EQ(TagManager_Backward(&ctx), 1u);
  EXPECT_EQ(ctx.cursor.index, 1);
  TagManager_Backward(&ctx);
  EXPECT_EQ(TagManager_Backward(&ctx), 1u);
  EXPECT_EQ(ctx.cursor.tag, nullptr);
  EXPECT_EQ(TagManager_Backward(&ctx), 0u);
  EXPECT_EQ(TagManager_Forward(&ctx), 1u);
  EXPECT_EQ(ctx.cursor.tag, q.first);
  TagEditContext stranger = ctx;
  // A tag that is not in the list must be noticed: moving returns 0 and inserting 17, and nothing
  // is linked to this stack object.
  TInfo loose{};
  stranger.cursor.tag = &loose;
  EXPECT_EQ(TagManager_Forward(&stranger), 0u);
  EXPECT_EQ(TagManager_InsertCharacter(&stranger, 'x'), 17u);
}

TEST_F(EmsEditing, DeletingTheTextBetweenTwoPicturesLeavesThemNeighbours) {
  TInfo* a = MakePicture(0, 8, 8, 1, 1);
  TInfo* b = MakePicture(0, 8, 8, 1, 2);
  Append(&q, MakeRun("xy"));
  Append(&q, a);
  Append(&q, MakeRun("hello"));
  Append(&q, MakeRun("world", 0x13));
  Append(&q, b);
  Append(&q, MakeRun("z"));
  TagPosition start{a, 0, 0, 0};
  // The range begins after the start item and includes the end item: from behind the picture to
  // the final 'd' of "world".
  TagPosition end{a->next->next, 4, 0, 0};
  TagPosition out;
  // The result is 17 although the text has been removed, because objects now meet on both sides of
  // the gap. Callers cannot take it to mean that nothing happened.
  EXPECT_EQ(TagManager_DeleteTextTags(&ctx, &start, &end, &out), 17u);
  EXPECT_EQ(Describe(&q), "xy [4] [4] z");
  EXPECT_EQ(out.tag, a);
  EXPECT_EQ(TagManager_ColocateAndSeparateMedia(&q.first), 82u);
}

TEST_F(EmsEditing, DeletingInsideOneRunJoinsTheRest) {
  Append(&q, MakeRun("abcdef"));
  // The start character itself stays: from 0 to 3 the characters 'b', 'c' and 'd' go, and the rest
  // joins up as "aef".
  TagPosition start{q.first, 0, 0, 0};
  TagPosition end{q.first, 3, 0, 0};
  TagPosition out;
  EXPECT_EQ(TagManager_DeleteTextTags(&ctx, &start, &end, &out), 0u);
  EXPECT_EQ(Describe(&q), "aef");
  EXPECT_EQ(out.tag, q.first);
  EXPECT_EQ(out.index, 0);
}

TEST_F(EmsEditing, AlignmentPropagatesOverOneParagraph) {
  TInfo* p1 = MakeRun("one\n", 0x00);
  p1->media.lineEnd = 1;
  TInfo* p2a = MakeRun("two", 0x00);
  TInfo* p2b = MakeRun("bold", 0x10);
  TInfo* p2c = MakeRun("end\n", 0x00);
  p2c->media.lineEnd = 1;
  TInfo* p3 = MakeRun("three", 0x00);
  for (TInfo* t : {p1, p2a, p2b, p2c, p3}) Append(&q, t);
  // Starting from the middle run, the change goes back to the line end of the first paragraph and
  // forward to the next line end. Only the alignment bits change, so 0x10 becomes 0x11 and the
  // style is kept.
  TagManager_PropagateAlignment(p2b, 1);
  EXPECT_EQ(Describe(&q), "<0>one\\n$ <1>two <11>bold <1>end\\n$ <0>three");
  EXPECT_EQ(TagManager_GetAlignment(&ctx, p2b), 1);
  TInfo* pic = MakePicture(0, 8, 8, 1, 1);
  TagManager_InsertTagIntoList(&q, p1, pic);
  // The picture stands at the start of the second paragraph, so it takes alignment 1 from there
  // and not 0 from the run before it.
  EXPECT_EQ(TagManager_GetAlignment(&ctx, pic), 1);  // the run before ends a line
}

TEST_F(EmsEditing, OverwritingALineBreakJoinsTheParagraphs) {
  Type("ab\ncd");
  EXPECT_EQ(Describe(&q), "ab\\n$ cd");
  // Index 2 is the line feed. Once it is overwritten the run no longer ends a line, and two runs
  // of one format may not stay neighbours, so they join.
  ctx.cursor = {q.first, 2, 0, 0};
  ASSERT_EQ(TagManager_ReplaceCharacter(&ctx, '-'), 0u);
  EXPECT_EQ(Describe(&q), "ab-cd");
  ctx.cursor = {q.first, 1, 0, 0};
  ASSERT_EQ(TagManager_ReplaceCharacter(&ctx, '\r'), 0u);
  EXPECT_EQ(Describe(&q), "a\\r$ -cd");
}

TEST_F(EmsEditing, SplitRefusesTheLastCharacterAndMovesTheLineEnd) {
  Append(&q, MakeRun("abc\n"));
  q.first->media.lineEnd = 1;
  TagPosition last{q.first, 3, 0, 0};
  // Nothing is left to the right of the last character, and an empty run is not allowed.
  EXPECT_EQ(TagManager_SplitFormattedTextTag(&last), 17u);
  EXPECT_EQ(TagManager_SplitFormattedTextTag(nullptr), 2u);
  TagPosition mid{q.first, 0, 0, 0};
  EXPECT_EQ(TagManager_SplitFormattedTextTag(&mid), 0u);
  // The line end goes with the second part, which holds the line feed.
  EXPECT_EQ(Describe(&q), "a bc\\n$");
}

// Random typing, overwriting, line breaks, objects, moves and backspaces
// against a model of the message as a string of items (an object is '#'),
// with the list's rules checked after every step.
TEST_F(EmsEditing, RandomEditsFollowAModel) {
  uint32_t seed = 4242;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  std::u16string model;
  // Number of items left of the caret; 0 corresponds to a null cursor tag.
  size_t caret = 0;
  // Turns the list into the model's form and puts the cursor's place in at, counted as items up to
  // and including the cursor. On the way it checks the rules of the list: back links match, no run
  // is empty, a line-ending run closes with a break, and neighbours of one format are joined.
  auto flatten = [&](size_t* at) {
    std::u16string items;
    *at = 0;
    for (TInfo* t = q.first; t; t = t->next) {
      if (t->next) {
        EXPECT_EQ(t->next->prev, t);
      }
      if (t->baseType == kEmsBaseText) {
        EXPECT_GT(t->media.length, 0);
        for (uint16_t k = 0; k < t->media.length; ++k) {
          items += char16_t(t->media.text[k]);
          if (t == ctx.cursor.tag && k == ctx.cursor.index) *at = items.size();
        }
        if (t->media.lineEnd) {
          EXPECT_TRUE(TagManager_IsLineBreakCharacter(t->media.text[t->media.length - 1]));
        }
        if (t->next && t->next->baseType == kEmsBaseText && !t->media.lineEnd && t->subType == 0 &&
            t->next->subType == 0) {
          EXPECT_NE(t->media.format, t->next->media.format) << "joinable neighbours";
        }
      } else {
        items += u'#';
        if (t == ctx.cursor.tag) *at = items.size();
      }
    }
    return items;
  };
  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE(step);
    // The numbers choose the action: 0 to 3 insert a character, 4 an object, 5 and 6 backspace, 7
    // and 8 forward, 9 backward, 10 overwrite. Above 250 items it is 5, so the message shrinks
    // again.
    uint32_t op = model.size() > 250 ? 5 : next(11);  // a message the heap can hold
    if (op < 4) {
      char16_t c = next(12) == 0 ? u'\n' : char16_t(u'a' + next(26));
      ctx.formatByte = next(4) == 0 ? 0x10 : 0;
      ASSERT_EQ(TagManager_InsertCharacter(&ctx, c), 0u);
      model.insert(caret, 1, c);
      ++caret;
    } else if (op == 4) {
      TInfo* pic = MakePicture(0, 8, 8, 1, uint8_t(step));
      ASSERT_EQ(TagManager_InsertMedia(&ctx, pic), 0u);
      model.insert(caret, 1, u'#');
      ++caret;
    } else if (op < 7) {
      ASSERT_EQ(TagManager_Backspace(&ctx), 0u);
      // At the start of the message a backspace returns 0 and changes nothing.
      if (caret > 0) {
        model.erase(caret - 1, 1);
        --caret;
      }
    } else if (op < 9) {
      bool moved = TagManager_Forward(&ctx) == 1;
      EXPECT_EQ(moved, caret < model.size());
      if (caret < model.size()) ++caret;
    } else if (op == 9) {
      bool moved = TagManager_Backward(&ctx) == 1;
      EXPECT_EQ(moved, caret > 0);
      if (caret > 0) --caret;
    } else {
      char16_t c = next(4) == 0 ? u'\r' : char16_t(u'A' + next(26));
      ASSERT_EQ(TagManager_ReplaceCharacter(&ctx, c), 0u);
      // Overwriting also returns 0 on an object or before the first item, and leaves the message
      // as it was.
      if (caret > 0 && model[caret - 1] != u'#') model[caret - 1] = c;
    }
    size_t at;
    std::u16string items = flatten(&at);
    ASSERT_EQ(items, model);
    ASSERT_EQ(at, caret);
    ASSERT_EQ(MemMgr_Check(), 1);
    if (step % 7 == 0 && model.size() > 2) {
      // Deleting the text of a selection of items [a, b).
      size_t a = next(uint32_t(model.size())), b = a + 1 + next(uint32_t(model.size() - a));
      auto positionOf = [&](size_t item) {  // the item left of caret position `item`
        TagPosition p{nullptr, 0, 0, 0};
        size_t k = 0;
        for (TInfo* t = q.first; t && item; t = t->next) {
          uint16_t n = t->baseType == kEmsBaseText ? t->media.length : 1;
          // Walks the tags until item falls inside one. With "ab" and a picture, item 3 passes the
          // run with k = 2 and gives the picture at index 0; item 0 gives the null tag.
          if (k + n >= item) return TagPosition{t, uint16_t(item - k - 1), 0, 0};
          k += n;
        }
        return p;
      };
      TagPosition start = positionOf(a), end = positionOf(b), out;
      uint32_t r = TagManager_DeleteTextTags(&ctx, &start, &end, &out);
      ASSERT_TRUE(r == 0 || r == kEngineRowNotServed) << r;
      // Text goes, objects stay; the walk stops at an object that follows
      // another one.
      std::u16string kept;
      // The item left of the selection counts as well: if it is an object, the first object inside
      // already stops the walk.
      char16_t before = a ? model[a - 1] : u' ';
      size_t k = a;
      for (; k < b; ++k) {
        if (model[k] != u'#') continue;
        if (before == u'#') break;
        kept += u'#';
        before = u'#';
      }
      // Items from k on stay, including the text behind the stop. For "a#b#c" selected whole, 'a'
      // and 'b' go, the walk stops at the second object, and "##c" remains.
      model = model.substr(0, a) + kept + model.substr(k);
      // The old cursor may point to a tag that was just deleted, so the position returned by the
      // call replaces it.
      ctx.cursor = out;
      caret = a;
      items = flatten(&at);
      ASSERT_EQ(items, model);
      ASSERT_EQ(at, caret);
      ASSERT_EQ(MemMgr_Check(), 1);
    }
  }
}

}  // namespace
