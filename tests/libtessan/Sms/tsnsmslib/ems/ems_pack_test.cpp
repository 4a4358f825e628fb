/*
 * Packs run-form queues into chained SMS segments and checks the result twice: octet by octet in
 * the segment headers, and by parsing the segments back and comparing descriptions of the message.
 * The fixture holds the source list in q and the latest chain in packets; Pack replaces that
 * chain, so pointers taken from an earlier one are dead afterwards. Reparse sends the chain
 * through the parser into the global gHeadTOp, converts it to run form, describes it and empties
 * the global again. The later tests do this for a fixed corpus and for generated messages with
 * fixed seeds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libtessan/Sms/tsnsmslib/ems/ems_packer.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_parser.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_tagedit.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "tests/libtessan/Sms/tsnsmslib/ems/ems_test_util.h"

namespace {

// An element of a segment's user data header.
struct Element {
  uint8_t id;
  // Payload without the id and length octets, so data[0] is the third octet of the element on the
  // wire.
  std::vector<uint8_t> data;
};

// Walks the id, length and data triplets of the header. userData[0] is the header length without
// itself, so the elements fill octets 1 to h. For a lone concatenation element h is 5: off goes
// from 1 to 6, which is h + 1, and the loop ends. A segment without the 0x40 header bit yields an
// empty list.
std::vector<Element> Elements(const SMS_PACKET* p) {
  std::vector<Element> out;
  if (!(p->record.firstOctet & 0x40)) return out;
  const uint8_t* ud = p->record.userData;
  uint32_t h = ud[0], off = 1;
  while (off + 2 <= h + 1) {
    out.push_back({ud[off], std::vector<uint8_t>(ud + off + 2, ud + off + 2 + ud[off + 1])});
    off += 2u + ud[off + 1];
  }
  // A wrong element length or a single stray octet at the end leaves off different from h + 1.
  EXPECT_EQ(off, h + 1) << "elements do not tile the header";
  return out;
}

// The pointers are borrowed from the chain and last only until the next Pack or TearDown frees it.
std::vector<const SMS_PACKET*> Chain(const SMS_PACKET* p) {
  std::vector<const SMS_PACKET*> out;
  for (; p; p = p->next) out.push_back(p);
  return out;
}

class EmsPack : public EmsHeapTest {
 protected:
  void SetUp() override {
    EmsHeapTest::SetUp();
    ResetEMSTagOps(&q);
    // Tests append runs that carry their own text, which is run form; the reset comes first so
    // that it cannot overwrite the flag.
    q.runForm = 1;
  }
  // The fixture owns the packed chain, whatever a parse has left in gHeadTOp, and the text and
  // list of q. They are released before the base class tears down.
  void TearDown() override {
    FreeSMS_PACKET_LIST(packets);
    DestroyEMSTagOps(&gHeadTOp);
    MemMgr_Deallocate(q.text);
    DestroyTList(q.first);
    EmsHeapTest::TearDown();
  }
  // With produce 0 the packer only estimates; keepLocked lets forward-locked objects through. The
  // two arguments come in the opposite order in EMS_PackWithForwarding, so keep the swap when
  // changing either signature.
  uint32_t Pack(uint8_t produce = 1, uint8_t keepLocked = 0) {
    FreeSMS_PACKET_LIST(packets);
    // Cleared before the call, so that a refused pack leaves null here and not the freed chain.
    // RefusalsTable depends on this.
    packets = nullptr;
    return EMS_PackWithForwarding(&q, &packets, keepLocked, produce);
  }
  // Parses the packed segments and converts to run form.
  std::string Reparse() {
    // The parser takes an array of pointers with an 8-bit count, so the chain is flattened first.
    std::vector<SMS_PACKET*> segs;
    for (SMS_PACKET* p = packets; p; p = p->next) segs.push_back(p);
    TagQueue* head = &gHeadTOp;
    EXPECT_EQ(EMSParser_ParseFromPDUArray(segs.data(), uint8_t(segs.size()), &head), 0u);
    EXPECT_EQ(TagManager_PostParse(head), 0u);
    std::string d = Describe(head);
    // gHeadTOp is shared by the tests and by successive calls, so it is emptied before returning.
    // The chain in packets is left as it was.
    DestroyEMSTagOps(&gHeadTOp);
    ResetEMSTagOps(&gHeadTOp);
    return d;
  }
  TagQueue q;
  SMS_PACKET* packets = nullptr;
};

// 160 septets are 1120 bits, exactly the 140 octets of user data. The first octet therefore has no
// 0x40 bit, and the length counts septets, not octets.
TEST_F(EmsPack, OneSegmentOf160CharactersHasNoHeader) {
  Append(&q, MakeRun(std::string(160, 'a')));
  ASSERT_EQ(Pack(), 0u);
  auto c = Chain(packets);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0]->record.firstOctet, 0x01);
  EXPECT_EQ(c[0]->record.userDataLength, 160);
  EXPECT_EQ(c[0]->record.dataCoding, 0x11);
}

// The concatenation header takes 6 octets, 48 bits, and one fill bit brings it to 7 septets. With
// 152 characters the first segment has length 159, and the other 9 characters go into the second.
TEST_F(EmsPack, Text161CharactersGoes152And9) {
  std::string text;
  // Cycling through 26 letters makes a lost, doubled or shifted character at the cut visible in
  // the final comparison.
  for (int i = 0; i < 161; ++i) text += char('a' + i % 26);
  Append(&q, MakeRun(text));
  ASSERT_EQ(Pack(), 0u);
  auto c = Chain(packets);
  ASSERT_EQ(c.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(c[i]->record.firstOctet, 0x41);
    EXPECT_EQ(c[i]->record.userData[0], 5);
    auto e = Elements(c[i]);
    ASSERT_EQ(e.size(), 1u);
    // Element 0 holds reference, total and sequence; the reference in data[0] is not checked.
    EXPECT_EQ(e[0].id, 0);
    EXPECT_EQ(e[0].data[1], 2);      // total
    EXPECT_EQ(e[0].data[2], i + 1);  // sequence
  }
  EXPECT_EQ(c[0]->record.userDataLength, 159);
  // 63 text bits, 1 fill bit and 48 header bits are 112, which is 16 septets; the added 6 rounds
  // up.
  EXPECT_EQ(c[1]->record.userDataLength, (9 * 7 + 1 + 48 + 6) / 7);
  EXPECT_EQ(Reparse(), text);
}

TEST_F(EmsPack, TextOutsideTheAlphabetGoesInUcs2) {
  std::string text(69, 'x');
  Append(&q, MakeRun(text));
  // MakeRun takes a byte string, so a character beyond 8 bits is written into the run afterwards.
  // This one character moves the whole segment to 16-bit coding: 69 characters become 138 octets.
  q.first->media.text[10] = 0x4E2D;
  ASSERT_EQ(Pack(), 0u);
  ASSERT_EQ(Chain(packets).size(), 1u);
  EXPECT_EQ(packets->record.dataCoding, 0x19);
  EXPECT_EQ(packets->record.firstOctet, 0x01);
  EXPECT_EQ(packets->record.userDataLength, 138);
  // The 70th character fills the 140 octets exactly, so there is still no second segment.
  Append(&q, MakeRun("y"));
  ASSERT_EQ(Pack(), 0u);
  EXPECT_EQ(packets->record.userDataLength, 140);
  EXPECT_EQ(packets->next, nullptr);
}

// The second of two equal pictures is sent as element 21, which names the first by its reference
// and does not repeat the bitmap.
TEST_F(EmsPack, IdenticalGreyPicturesGoAsObjectAndReuse) {
  Append(&q, MakeRun("ab"));
  Append(&q, MakePicture(0, 16, 16, 2, 1));
  Append(&q, MakeRun("cd"));
  Append(&q, MakePicture(0, 16, 16, 2, 1));
  ASSERT_EQ(Pack(), 0u);
  std::vector<Element> all;
  for (const SMS_PACKET* p : Chain(packets))
    for (auto& e : Elements(p)) all.push_back(e);
  bool sawObject = false, sawReuse = false;
  for (auto& e : all) {
    if (e.id == 20) {
      sawObject = true;
      EXPECT_EQ(e.data[0], 0);  // reference
      // An element 20 starts with seven octets: reference, length in two, control, type, position
      // in two. Index 4 is therefore the type.
      EXPECT_EQ(e.data[4], kEoBitmapGrey);
    }
    if (e.id == 21) {
      sawReuse = true;
      // Reference 0, then position 0x0004: the four characters of "ab" and "cd" precede the second
      // picture, and objects take up no text positions.
      EXPECT_EQ(e.data, (std::vector<uint8_t>{0, 0, 4}));
    }
  }
  EXPECT_TRUE(sawObject);
  EXPECT_TRUE(sawReuse);
  // Both come back as pictures of base type 4, since parsing turns the reuse into a picture of its
  // own.
  EXPECT_EQ(Reparse(), "ab [4] cd [4]");
}

TEST_F(EmsPack, SmallPictureIsElement17UnlessAUserPrompt) {
  Append(&q, MakePicture(0, 16, 16, 1, 3));
  ASSERT_EQ(Pack(), 0u);
  auto e = Elements(packets);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].id, 17);
  // One position octet and 16 x 16 / 8 = 32 octets of bitmap leave no room for a control octet. A
  // user prompt mark thus needs element 20, whose data[3] carries it.
  EXPECT_EQ(e[0].data.size(), 33u);
  // The same tag is changed and packed again, which works only because a pack leaves the caller's
  // list in place.
  q.first->control = kEmsControlUserPrompt;
  ASSERT_EQ(Pack(), 0u);
  e = Elements(packets);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].id, 20);
  EXPECT_EQ(e[0].data[3], kEmsControlUserPrompt);
  EXPECT_EQ(e[0].data[4], kEoBitmapBw);
  // Forward-locked objects stay home unless kept.
  q.first->control = kEmsControlNoForward;
  ASSERT_EQ(Pack(), 0u);
  // Elements also returns nothing for a segment without a header, so this holds whichever way the
  // packer writes the empty message.
  EXPECT_EQ(Elements(packets).size(), 0u);
  ASSERT_EQ(Pack(1, 1), 0u);
  EXPECT_EQ(Elements(packets).size(), 1u);
}

// A formatting element counts its position within its own segment, so a run crossing a cut is sent
// again at position 0 of the next segment with the remaining length.
TEST_F(EmsPack, FormattingContinuesIntoTheNextSegment) {
  std::string text(300, 'k');
  Append(&q, MakeRun(text.substr(0, 100)));
  Append(&q, MakeRun(text.substr(0, 200), 0x13));
  ASSERT_EQ(Pack(), 0u);
  auto c = Chain(packets);
  ASSERT_GE(c.size(), 2u);
  // Takes the header octets off the septet count; the division drops the fill bits. Length 159
  // with header length 5 gives (1113 - 48) / 7 = 152.
  auto charsOf = [](const SMS_PACKET* p) {
    return (p->record.userDataLength * 7u - (p->record.userData[0] + 1u) * 8u) / 7u;
  };
  auto e1 = Elements(c[0]);
  ASSERT_EQ(e1.size(), 2u);
  EXPECT_EQ(e1[1].id, 10);
  EXPECT_EQ(e1[1].data[0], 100);
  EXPECT_EQ(e1[1].data[1], charsOf(c[0]) - 100);  // cut at the segment's end
  // Adds up the formatted characters of the segments. The sum must be 200, so that none is left
  // out at a cut and none is counted twice.
  uint32_t covered = charsOf(c[0]) - 100;
  for (size_t i = 1; i < c.size(); ++i) {
    auto e = Elements(c[i]);
    ASSERT_GE(e.size(), 2u);
    EXPECT_EQ(e[1].id, 10);
    EXPECT_EQ(e[1].data[0], 0);
    EXPECT_EQ(e[1].data[2], 0x13);
    covered += e[1].data[1];
  }
  EXPECT_EQ(covered, 200u);
  EXPECT_EQ(Reparse(), text.substr(0, 100) + " <13>" + text.substr(0, 200));
}

TEST_F(EmsPack, AnimationFrameTimeBelow100IsSentAsCode0) {
  TInfo* anim = MakePicture(0, 16, 16, 2, 7);
  anim->baseType = kEmsBaseUserAnim;
  anim->media.frameTime = 50;
  anim->media.loopCount = 3;
  Append(&q, anim);
  ASSERT_EQ(Pack(), 0u);
  bool seen = false;
  for (const SMS_PACKET* p : Chain(packets))
    for (auto& e : Elements(p))
      if (e.id == 20 && e.data.size() > 10) {
        EXPECT_EQ(e.data[4], kEoAnimGrey);
        // The low four bits hold the loop count 3 and the high four the frame time code, here 0
        // for the time of 50.
        EXPECT_EQ(e.data[10], 0x03);
        seen = true;
      }
  // Without this flag the test would pass when no animation object was found at all.
  EXPECT_TRUE(seen);
  EXPECT_EQ(anim->media.frameTime, 50);  // the caller's list is not changed
}

// Estimate mode gives the same segments, TP-UDL and TP-DCS as produce
// mode, also when the objects are compressed.
TEST_F(EmsPack, EstimateModeCountsLikeProduceMode) {
  // The leading text grows from 100 to 300 characters, so the cases cover messages with a single
  // segment and with several.
  for (int pictures = 0; pictures < 6; ++pictures) {
    SCOPED_TRACE(pictures);
    DestroyTList(q.first);
    q.first = nullptr;
    Append(&q, MakeRun(std::string(100 + 40 * pictures, 'p')));
    for (int i = 0; i < pictures; ++i) {
      TInfo* pic = MakePicture(0, 32, 32, 2, uint8_t(i));
      // 32 x 32 pixels at 2 bits are 256 octets, filled as four plateaus of 64 equal values.
      // Adding i makes the pictures differ, so none can be sent as a reuse of another.
      for (int k = 0; k < 256; ++k) pic->media.data[k] = uint8_t(k / 64 + i);  // compressible
      Append(&q, pic);
      Append(&q, MakeRun("text between"));
    }
    ASSERT_EQ(Pack(0), 0u);
    std::vector<std::pair<int, int>> estimate;
    // The figures are copied out here because the next Pack frees this chain. Only lengths and
    // codings are compared between the modes; the contents are checked through Reparse.
    for (const SMS_PACKET* p : Chain(packets)) estimate.push_back({p->record.userDataLength, p->record.dataCoding});
    ASSERT_EQ(Pack(1), 0u);
    std::vector<std::pair<int, int>> produced;
    for (const SMS_PACKET* p : Chain(packets)) produced.push_back({p->record.userDataLength, p->record.dataCoding});
    EXPECT_EQ(estimate, produced);
    std::string expected = std::string(100 + 40 * pictures, 'p');
    for (int i = 0; i < pictures; ++i) expected += " [4] text between";
    EXPECT_EQ(Reparse(), expected);
  }
}

// Each builder fills an emptied queue that the packer must refuse, already in estimate mode,
// without leaving a chain or a heap block behind.
TEST_F(EmsPack, RefusalsTable) {
  struct Case {
    const char* name;
    void (*build)(TagQueue*);
    uint32_t result;
  } cases[] = {
      {"a data object larger than any segment",
       [](TagQueue* l) {
         TInfo* t = MakeObject(kEmsBaseData);
         t->iei = 0x0A;
         t->media.binData = static_cast<uint8_t*>(MemMgr_Allocate(200));
         t->media.binLength = 200;
         Append(l, t);
       },
       kEngineCannotSend},
      {"more basic elements than the display list holds",
       [](TagQueue* l) {
         // Hands the list over as positioned form, the state TagManager_PrePack leaves, so the
         // sounds are elements with positions and not runs.
         l->runForm = 0;
         for (int i = 0; i < 201; ++i) {
           TInfo* s = MakeObject(kEmsBasePredefSound);
           s->media.number = 1;
           Append(l, s);
         }
       },
       kEngineCannotSend},
      {"an extended object of a type without a form",
       [](TagQueue* l) {
         TInfo* t = MakeObject(kEmsBaseData);
         t->iei = kIeiExtObject;
         t->extType = 42;
         Append(l, t);
       },
       kEngineCannotSend},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DestroyTList(q.first);
    q.first = nullptr;
    // Set again for each case, because a builder may clear it.
    q.runForm = 1;
    c.build(&q);
    // Counted after the build and with packets null, so the blocks of the message are included and
    // a difference can only come from the refused pack.
    uint16_t blocks = MemMgr_BlockCount();
    EXPECT_EQ(Pack(0), c.result);
    EXPECT_EQ(packets, nullptr);
    EXPECT_EQ(MemMgr_BlockCount(), blocks);
  }
  EXPECT_EQ(EMS_Packer(nullptr, &packets, 1), kEngineNoSoftkey);
}

// parse(pack(x)) = x for messages of every kind of content.
TEST_F(EmsPack, ParseOfPackGivesTheMessageBack) {
  using Build = void (*)(TagQueue*);
  // Captureless lambdas convert to plain function pointers. Each builder writes its message the
  // way the parser would give it back, otherwise the two descriptions differ even after a correct
  // pack.
  const Build corpus[] = {
      [](TagQueue* l) { Append(l, MakeRun("plain text only")); },
      [](TagQueue* l) {
        Append(l, MakeRun("left\n", 0x00));
        // MakeRun does not set this, but the parser ends a line at the break, so the source must
        // say the same. The next run has another alignment and has to start on a new line.
        l->first->media.lineEnd = 1;
        Append(l, MakeRun("centred bold", 0x11));
        Append(l, MakeRun(" and italic", 0x21));
      },
      [](TagQueue* l) {
        Append(l, MakeRun("sound"));
        TInfo* s = MakeObject(kEmsBasePredefSound);
        s->media.number = 4;
        Append(l, s);
        Append(l, MakeRun("anim"));
        TInfo* a = MakeObject(kEmsBasePredefAnim);
        a->media.number = 9;
        Append(l, a);
      },
      [](TagQueue* l) {
        TInfo* m = MakeObject(kEmsBaseUserSound);
        const char melody[] = "BEGIN:IMELODY\r\nVERSION:1.2\r\nMELODY:c2d2e2f2\r\nEND:IMELODY\r\n";
        m->media.number = 255;
        // One less than the array size leaves out the terminating zero, which is not part of the
        // melody.
        m->media.dataLength = sizeof melody - 1;
        m->media.data = static_cast<uint8_t*>(MemMgr_Allocate(m->media.dataLength));
        std::memcpy(m->media.data, melody, m->media.dataLength);
        Append(l, m);
        Append(l, MakeRun("tune above"));
      },
      [](TagQueue* l) {
        Append(l, MakePicture(0, 32, 32, 1, 1));
        Append(l, MakeRun("large, small and variable"));
        Append(l, MakePicture(0, 16, 16, 1, 2));
        Append(l, MakePicture(0, 24, 8, 1, 3));
        // 40 x 40 / 8 = 200 octets exceed the 140 of one segment, so this picture cannot travel as
        // a single uncompressed element.
        Append(l, MakePicture(0, 40, 40, 1, 4));
      },
      [](TagQueue* l) {
        TInfo* a = MakePicture(0, 8, 8, 1, 5);
        a->baseType = kEmsBaseUserAnim;
        a->media.frames = 4;
        a->media.frameTime = 500;
        // MakePicture made a buffer for one frame of 8 octets; four frames need 32, so it is
        // replaced and the old one returned to the heap.
        MemMgr_Deallocate(a->media.data);
        a->media.data = static_cast<uint8_t*>(MemMgr_Allocate(32));
        for (int i = 0; i < 32; ++i) a->media.data[i] = uint8_t(i * 3);
        Append(l, a);
        TInfo* g = MakePicture(0, 16, 16, 6, 9);
        g->baseType = kEmsBaseUserAnim;
        g->media.frameTime = 300;
        Append(l, g);
        Append(l, MakeRun(std::string(180, 'z')));
      },
      [](TagQueue* l) {
        Append(l, MakeRun("card"));
        TInfo* c = MakeObject(kEmsBaseVCard);
        const char card[] = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Doe;John\r\nTEL:+1555\r\nEND:VCARD\r\n";
        c->media.binLength = sizeof card - 1;
        c->media.binData = static_cast<uint8_t*>(MemMgr_Allocate(c->media.binLength));
        std::memcpy(c->media.binData, card, c->media.binLength);
        Append(l, c);
      },
      [](TagQueue* l) {
        std::string text;
        for (int i = 0; i < 400; ++i) text += char('A' + i % 23);
        // The 400 characters are split 150, 200 and 50, with a picture after the first part, so
        // formatted runs cross segment cuts on both sides of an object.
        Append(l, MakeRun(text.substr(0, 150), 0x13));
        Append(l, MakePicture(0, 32, 32, 1, 8));
        Append(l, MakeRun(text.substr(150, 200), 0x23));
        Append(l, MakeRun(text.substr(350)));
      },
      [](TagQueue* l) {
        Append(l, MakeRun("\xe4\xf6 unicode"));
        l->first->media.text[0] = 0x0416;
        Append(l, MakePicture(0, 16, 16, 1, 6));
      },
  };
  int index = 0;
  for (Build build : corpus) {
    SCOPED_TRACE(index++);
    DestroyTList(q.first);
    q.first = nullptr;
    build(&q);
    // Taken before packing, so the comparison is with the message as the caller built it.
    std::string before = Describe(&q);
    ASSERT_EQ(Pack(), 0u);
    EXPECT_EQ(Reparse(), before);
  }
}

// The same over generated messages: runs of the default alignment in
// four styles, pictures, predefined sounds and melodies in any order.
TEST_F(EmsPack, ParseOfPackGivesGeneratedMessagesBack) {
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed: the message number in the trace is enough
  // to repeat a failure. The result comes from bit 16 upwards because the low bits repeat after
  // short periods. An added or removed draw changes the messages after it.
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const uint8_t formats[] = {kEmsFormatDefault, 0x13, 0x23, 0x53};
  for (int message = 0; message < 400; ++message) {
    SCOPED_TRACE(message);
    DestroyTList(q.first);
    q.first = nullptr;
    uint32_t items = 1 + next(8);
    uint8_t lastFormat = 0xFF;
    bool lastText = false;
    for (uint32_t i = 0; i < items; ++i) {
      uint32_t kind = next(6);
      if (kind < 3) {
        uint8_t f = formats[next(4)];
        // Two neighbouring runs of one format would come back joined and break the comparison. A
        // repeated 0x13 becomes the default format, and a repeated default becomes 0x13.
        if (lastText && f == lastFormat) f = f == kEmsFormatDefault ? 0x13 : kEmsFormatDefault;
        std::string text;
        uint32_t n = 1 + next(kind == 0 ? 200 : 30);
        for (uint32_t k = 0; k < n; ++k) text += char('a' + next(26));
        Append(&q, MakeRun(text, f));
        lastFormat = f;
        lastText = true;
        continue;
      }
      // An object separates the runs, so the next text may use the last format again.
      lastText = false;
      if (kind == 3) {
        Append(&q, MakePicture(0, next(2) ? 16 : 32, 16, next(2) ? 1 : 2, uint8_t(next(7))));
      } else if (kind == 4) {
        TInfo* s = MakeObject(kEmsBasePredefSound);
        s->media.number = uint8_t(next(10));
        Append(&q, s);
      } else {
        TInfo* m = MakeObject(kEmsBaseUserSound);
        m->media.number = 255;
        // 20 to 169 octets, so some melodies are longer than a segment's 140 octets of user data.
        m->media.dataLength = uint16_t(20 + next(150));
        m->media.data = static_cast<uint8_t*>(MemMgr_Allocate(m->media.dataLength));
        for (uint16_t k = 0; k < m->media.dataLength; ++k) m->media.data[k] = uint8_t('A' + next(26));
        Append(&q, m);
      }
    }
    std::string before = Describe(&q);
    ASSERT_EQ(Pack(0), 0u);
    size_t estimated = Chain(packets).size();
    ASSERT_EQ(Pack(), 0u);
    EXPECT_EQ(Chain(packets).size(), estimated);
    EXPECT_EQ(Reparse(), before);
  }
}

// Messages of any alignment, line breaks, characters outside the GSM
// alphabet, animations and vCards: once parsed, packing and parsing again
// changes nothing.
TEST_F(EmsPack, PackingAParsedMessageIsStable) {
  // The source is not compared directly, since parsing splits runs at line breaks and where the
  // alignment changes. The message is first brought to its parsed form, and only the second round
  // must change nothing.
  uint32_t seed = 777;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int message = 0; message < 300; ++message) {
    SCOPED_TRACE(message);
    DestroyTList(q.first);
    q.first = nullptr;
    uint32_t items = 1 + next(7);
    for (uint32_t i = 0; i < items; ++i) {
      uint32_t kind = next(6);
      if (kind < 3) {
        std::string text;
        uint32_t n = 1 + next(kind == 0 ? 150 : 20);
        for (uint32_t k = 0; k < n; ++k) text += next(15) == 0 ? '\n' : char('a' + next(26));
        // Alignment goes in the low two bits and the style in bits 4 and 5, giving 16 formats.
        TInfo* run = MakeRun(text, uint8_t(next(4) | (next(4) << 4)));
        // U+0400 to U+043F; a run has at least one character, so index 0 exists.
        if (next(8) == 0) run->media.text[0] = uint16_t(0x0400 + next(64));
        Append(&q, run);
      } else if (kind == 3) {
        TInfo* a = MakePicture(0, 8, 8, 1, uint8_t(next(9)));
        a->baseType = kEmsBaseUserAnim;
        a->media.frames = 2;
        MemMgr_Deallocate(a->media.data);
        a->media.data = static_cast<uint8_t*>(MemMgr_Allocate(16));
        for (int k = 0; k < 16; ++k) a->media.data[k] = uint8_t(next(256));
        a->media.frameTime = uint16_t(100 * (1 + next(5)));
        Append(&q, a);
      } else if (kind == 4) {
        TInfo* c = MakeObject(kEmsBaseVCard);
        c->media.binLength = uint16_t(10 + next(300));
        c->media.binData = static_cast<uint8_t*>(MemMgr_Allocate(c->media.binLength));
        for (uint16_t k = 0; k < c->media.binLength; ++k) c->media.binData[k] = uint8_t(next(4));
        Append(&q, c);
      } else {
        Append(&q, MakePicture(0, 16, 16, 1, uint8_t(next(5))));
      }
    }
    ASSERT_EQ(Pack(), 0u);
    // Reparse would destroy the parsed list, but here that list becomes the next source, so the
    // steps are written out.
    std::vector<SMS_PACKET*> segs;
    for (SMS_PACKET* p = packets; p; p = p->next) segs.push_back(p);
    TagQueue* head = &gHeadTOp;
    ASSERT_EQ(EMSParser_ParseFromPDUArray(segs.data(), uint8_t(segs.size()), &head), 0u);
    ASSERT_EQ(TagManager_PostParse(head), 0u);
    DestroyTList(q.first);
    // The struct copy hands the parsed list to q, after the old list was freed. The global is then
    // reset, not destroyed: destroying it would free the tags q now owns, and leaving it filled
    // would give them two owners.
    q = *head;
    ResetEMSTagOps(&gHeadTOp);
    std::string once = Describe(&q);
    ASSERT_EQ(Pack(), 0u);
    EXPECT_EQ(Reparse(), once);
  }
}

}  // namespace
