#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libtessan/Sms/tsnsmslib/ems/ems_tags.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/gsm7.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"
#include "libtessan/Sms/tsnsmslib/entry/client.h"
#include "libtessan/Sms/tsnsmslib/entry/navigator.h"
#include "libtessan/Sms/tsnsmslib/heap/engine_state.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"

namespace {

alignas(8) uint8_t gHeap[kMemMgrMaxArea];

// What the test nodes saw: "row:type/param/data" per event, "row:end"
// when terminated.
std::vector<std::string> gEvents;
uint32_t gNextKind = kNodeKindEditor;
bool gBuildNothing = false;

Node* TestDelete(Node* node) {
  MemMgr_Deallocate(node);
  return nullptr;
}

EngineResult TestTerminate(Node* node) {
  gEvents.push_back(std::to_string(node->row) + ":end");
  return kEngineOk;
}

EngineResult TestProcedure(Node* node, uint32_t type, uint32_t param, uintptr_t data) {
  gEvents.push_back(std::to_string(node->row) + ":" + std::to_string(type) + "/" + std::to_string(param) + "/" +
                    std::to_string(data));
  return kEngineOk;
}

EngineResult TestInitialise(Node*, uintptr_t, uintptr_t) { return kEngineOk; }

bool gRowFunctions = false;

// Loads the row and, unless the row's own functions are asked for, runs
// the test's initialise and terminate.
EngineResult TestLoad(Node* node, uint32_t row) {
  const EngineResult result = Node_Load(node, row);
  if (!gRowFunctions) {
    node->initialise = TestInitialise;
    node->terminate = TestTerminate;
  }
  return result;
}

EngineResult TestNew(Node** out) {
  if (gBuildNothing) return kEngineOk;
  auto* node = static_cast<Node*>(MemMgr_Allocate(sizeof(Node)));
  if (node == nullptr) return kEngineOutOfMemory;
  Node_Preset(node);
  node->kind = gNextKind;
  node->state = gNextKind + 1;
  node->del = TestDelete;
  node->load = TestLoad;
  node->procedure = TestProcedure;
  *out = node;
  return kEngineOk;
}

class Entry : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ClientInitApplication(0, 0, 4096, 0, sizeof gHeap, gHeap), kEngineOk);
    saved_ = Node_News[kNodeKindEditor];
    Node_News[kNodeKindEditor] = TestNew;
    gEvents.clear();
    gNextKind = kNodeKindEditor;
    gBuildNothing = false;
    gRowFunctions = false;
  }
  void TearDown() override {
    Navigator_Pop(100);
    Node_News[kNodeKindEditor] = saved_;
    EXPECT_EQ(MemMgr_BlockCount(), 0);
  }
  NodeConstructor saved_ = nullptr;
};

TEST_F(Entry, StartAndHeap) {
  EXPECT_EQ(ClientInitApplication(0, 0, 4096, 0, 0x10004, gHeap), kEngineRefused);
  EXPECT_EQ(ClientInitApplication(0, 0, 4096, 0, 0x10000, nullptr), kEngineRefused);
  EXPECT_EQ(ClientInitApplication(0, 0, 4096, 0, 0x10000, gHeap), kEngineOk);
  EXPECT_EQ(gEngineState, 0u);
  EXPECT_EQ(LastKeyID, 0xFFFF);
  EXPECT_EQ(GetController(), kControllerDevice);
  Navigator_SetController(7);
  EXPECT_EQ(GetController(), 0u);
  EXPECT_EQ(Navigator_GetController(), 7u);
}

TEST_F(Entry, IdleAnswers) {
  for (uint32_t type = 0; type <= 81; ++type) {
    if (type == kClientShowReceived || type == kClientEditReceived || type == kClientOpenComposer ||
        type == kClientIsSmart || type == kClientIsUserPrompt) {
      continue;
    }
    uint32_t answer = 0xDEADBEEF;
    const EngineResult result = ClientProcessMessage(type, 0, reinterpret_cast<uintptr_t>(&answer));
    if (type == kClientDisplayMode) {
      EXPECT_EQ(result, kEngineOk);
      EXPECT_EQ(answer, 0u);
    } else {
      EXPECT_EQ(result, kEngineIdle) << type;
      EXPECT_EQ(answer, 0xDEADBEEF);
    }
  }
}

TEST_F(Entry, EveryRowOfAnObjectNotBuiltAnswers60) {
  Node_News[kNodeKindEditor] = saved_;
  for (uint32_t row = 0; row < kNavigatorRows + 2; ++row) {
    // The editor, text box, gallery, address book, progress and preview
    // rows are built, and so is the editor menu: without their parameter
    // they answer 17; the dialog without a request has nothing to show.
    // The Portal, the Proxy and the menus whose initialisers are built open
    // without parameters; an empty mailbox gives way to its note at once.
    const bool built = row == kRowViewer || row == kRowComposer || row == 4 || row == 11 || (row >= 26 && row <= 43);
    const bool mailbox = row >= 7 && row <= 9;
    const bool opens = row == 1 || row == 2 || row == 5 || row == 6 || row == 10 || (row >= 12 && row <= 23) ||
                       row == 44 || mailbox;
    const EngineResult expected = opens   ? kEngineOk
                                  : built ? kEngineRowNotServed
                                  : row == 3 ? kEngineNothingToActOn
                                             : kEngineRefused;
    EXPECT_EQ(Navigator_Push(row, 0, 0), expected) << row;
    if (opens) {
      ASSERT_NE(Navigator_Foreground(), nullptr) << row;
      EXPECT_EQ(Navigator_Foreground()->row, mailbox ? 3u : row);
      Navigator_Pop(1);
      EXPECT_EQ(Navigator_Foreground(), nullptr) << row;
    }
  }
  EXPECT_EQ(Navigator_Foreground(), nullptr);
  EXPECT_EQ(MemMgr_BlockCount(), 0);
  EXPECT_EQ(ClientProcessMessage(kClientIsSmart, 0, 0), kEngineOk);
}

TEST_F(Entry, ScreenTable) {
  int used = 0;
  for (uint32_t row = 0; row < kNavigatorRows; ++row) {
    const NavigatorRow& entry = nrNodes[row];
    if (entry.constructor == 0) {
      EXPECT_TRUE(row == 0 || row == 45 || row == 46) << row;
      continue;
    }
    ++used;
    EXPECT_LT(entry.constructor, kNodeKinds);
    EXPECT_EQ(entry.popCount, 1) << row;
  }
  EXPECT_EQ(used, 44);
  EXPECT_EQ(nrNodes[kRowViewer].constructor, kNodeKindEditor);
  EXPECT_EQ(nrNodes[kRowViewer].action, &Node_Push);
  EXPECT_EQ(nrNodes[kRowViewer].actionArgument, 10u);
  EXPECT_EQ(nrNodes[kRowComposer].softkeys[2].text, 30u);
  EXPECT_EQ(nrNodes[kRowComposer].softkeys[2].command, 10u);
  EXPECT_EQ(nrNodes[4].softkeys[0].command, 5u);
  EXPECT_EQ(nrNodes[38].resource, 13u);
  EXPECT_EQ(nrNodes[44].resource, 20u);
}

TEST_F(Entry, PushAPopOfTheViewerAsTheBottomNode) {
  ASSERT_EQ(Navigator_Push(kRowViewer, 0, 0), kEngineOk);
  Node* viewer = Navigator_Foreground();
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->next, nullptr);
  EXPECT_EQ(viewer->row, kRowViewer);
  EXPECT_EQ(gEngineState, kNodeKindEditor + 1);
  // No covered notification, one came-to-front after the push.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"24:36/18/1"}));
  EXPECT_EQ(viewer->softkeys[0].text, 26u);
  EXPECT_EQ(viewer->softkeys[0].enabled, 1);
  EXPECT_EQ(viewer->softkeys[2].text, kSoftkeyNoText);
  EXPECT_EQ(viewer->softkeys[2].enabled, 0);
  EXPECT_EQ(viewer->action.function, &Node_Push);
  EXPECT_EQ(viewer->action.a1, 10u);
  EXPECT_EQ(Node_GetSoftkey(viewer, 0), nullptr);
  EXPECT_EQ(Node_GetSoftkey(viewer, 4), nullptr);
  EXPECT_EQ(Node_GetSoftkey(viewer, 2), &viewer->softkeys[1]);
  EXPECT_EQ(Node_SetSoftkey(viewer, 4, 1, 1), kEngineNoSoftkey);

  // Events reach the foreground node through the procedure table.
  gEvents.clear();
  EXPECT_EQ(ClientProcessMessage(kClientRedraw, 5, 6), kEngineOk);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"24:34/5/6"}));

  gEvents.clear();
  ASSERT_EQ(Navigator_Push(kRowComposer, 0, 0), kEngineOk);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"24:36/19/0", "25:36/18/1"}));
  EXPECT_EQ(Navigator_Foreground()->next, viewer);
  EXPECT_EQ(Node_FindRow(Navigator_Foreground(), kRowViewer), 1);
  EXPECT_EQ(Node_FindRow(Navigator_Foreground(), kRowPortal), 0);

  // Popping to a row that is not there stops at the bottom node.
  gEvents.clear();
  EXPECT_EQ(Navigator_PopTo(kRowPortal), kEngineOk);
  EXPECT_EQ(Navigator_Foreground(), viewer);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"25:end", "24:36/18/0"}));

  // Pop(0) pops nothing but still tells the node it is in front; a pop of
  // more than the stack holds empties it and the engine is idle again.
  gEvents.clear();
  EXPECT_EQ(Navigator_Pop(0), kEngineOk);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"24:36/18/0"}));
  gEvents.clear();
  EXPECT_EQ(Navigator_Pop(5), kEngineOk);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"24:end"}));
  EXPECT_EQ(Navigator_Foreground(), nullptr);
  EXPECT_EQ(gEngineState, 0u);
  EXPECT_EQ(ClientProcessMessage(kClientRedraw, 0, 0), kEngineIdle);
}

TEST_F(Entry, APushUnderADialogIsRefused) {
  gNextKind = kNodeKindDialog;
  ASSERT_EQ(Navigator_Push(kRowViewer, 0, 0), kEngineOk);
  Node* dialog = Navigator_Foreground();
  gEvents.clear();
  gNextKind = kNodeKindEditor;
  const uint32_t blocks = MemMgr_BlockCount();
  EXPECT_EQ(Navigator_Push(kRowComposer, 0, 0), kEngineRefused);
  EXPECT_EQ(Navigator_Foreground(), dialog);
  EXPECT_EQ(MemMgr_BlockCount(), blocks);
  EXPECT_TRUE(gEvents.empty());
}

TEST_F(Entry, AConstructorThatBuildsNothingIsRefused) {
  ASSERT_EQ(Navigator_Push(kRowViewer, 0, 0), kEngineOk);
  gEvents.clear();
  gBuildNothing = true;
  EXPECT_EQ(Navigator_Push(kRowComposer, 0, 0), kEngineRefused);
  EXPECT_TRUE(gEvents.empty()) << "no node function runs";
  EXPECT_EQ(Navigator_Foreground()->row, kRowViewer);
}

TEST_F(Entry, ARefusedInitialiseFreesTheNode) {
  gRowFunctions = true;  // the editor's initialise, which refuses a missing envelope
  EXPECT_EQ(Navigator_Push(kRowViewer, 0, 0), kEngineRowNotServed);
  EXPECT_EQ(Navigator_Foreground(), nullptr);
  EXPECT_EQ(MemMgr_BlockCount(), 0);
  EXPECT_TRUE(gEvents.empty());
  Node node;
  Node_Preset(&node);
  EXPECT_EQ(node.del(&node), &node);
  EXPECT_EQ(node.load(&node, 1), kEngineRefused);
  EXPECT_EQ(node.draw(&node), kEngineRefused);
  EXPECT_EQ(node.procedure(&node, 0, 0, 0), kEngineRefused);
  EXPECT_EQ(node.softkeys[1].text, kSoftkeyNoText);
  EXPECT_EQ(node.action.function(&node, 0, 0, 0), kEngineRefused);
}

// A 7-bit segment carrying text, with no header.
SMS_PACKET TextSegment(const std::u16string& text) {
  SMS_PACKET p{};
  InitialiseSMS_PACKET(&p);
  p.record.dataCoding = 0;
  p.record.userDataLength = static_cast<uint8_t>(text.size());
  PackSevenBitsToEight(p.record.userData, reinterpret_cast<const uint16_t*>(text.data()), 0,
                       static_cast<uint16_t>(text.size()));
  return p;
}

std::u16string QueueText(const TagQueue* q) {
  return q == nullptr || q->text == nullptr ? u"" : std::u16string(reinterpret_cast<const char16_t*>(q->text), q->textLength);
}

TEST_F(Entry, ReceivedAndNewMessagesOpenTheViewerOrComposerOverTheirText) {
  SMS_PACKET segment = TextSegment(u"Hello there");
  SMS_PACKET* segments[] = {&segment};
  ClientPduArray pdus{1, segments};
  struct Case {
    uint32_t type;
    uint32_t row;
    std::u16string text;
  };
  for (const Case& c : {Case{kClientShowReceived, kRowViewer, u"Hello there"},
                        Case{kClientEditReceived, kRowComposer, u"Hello there"},
                        Case{kClientOpenComposer, kRowComposer, u""}}) {
    ASSERT_EQ(ClientProcessMessage(c.type, 0, reinterpret_cast<uintptr_t>(&pdus)), kEngineOk) << c.type;
    ASSERT_NE(Navigator_Foreground(), nullptr);
    EXPECT_EQ(Navigator_Foreground()->row, c.row);
    ASSERT_NE(gClientEnvelope.tags, nullptr);
    EXPECT_EQ(QueueText(gClientEnvelope.tags), c.text) << c.type;
    EXPECT_EQ(gClientEnvelope.message, nullptr);
    Navigator_Pop(1);
    TagQueue_Destroy(gClientEnvelope.tags);
    gClientEnvelope.tags = nullptr;
  }
}

TEST_F(Entry, ARefusedOpenOrABadSegmentLeavesNothingOnTheHeap) {
  SMS_PACKET good = TextSegment(u"Hi");
  SMS_PACKET bad = TextSegment(u"Hi");
  bad.record.userDataLength = 200;  // more septets than 140 octets hold
  SMS_PACKET* goods[] = {&good};
  SMS_PACKET* bads[] = {&bad};
  ClientPduArray goodPdus{1, goods};
  ClientPduArray badPdus{1, bads};
  EXPECT_EQ(ClientProcessMessage(kClientShowReceived, 0, reinterpret_cast<uintptr_t>(&badPdus)), kEngineMalformedTpdu);
  gBuildNothing = true;
  EXPECT_EQ(ClientProcessMessage(kClientShowReceived, 0, reinterpret_cast<uintptr_t>(&goodPdus)), kEngineRefused);
  EXPECT_EQ(ClientProcessMessage(kClientOpenComposer, 0, 0), kEngineRefused);
  EXPECT_EQ(Navigator_Foreground(), nullptr);
  EXPECT_EQ(gClientEnvelope.tags, nullptr);
  EXPECT_EQ(MemMgr_BlockCount(), 0);
}

TEST_F(Entry, SmartAndUserPromptQuestionsAboutReceivedSegments) {
  SMS_PACKET plain = TextSegment(u"Plain text");
  SMS_PACKET smart = TextSegment(u"//SCK5505 0102");
  SMS_PACKET* plains[] = {&plain};
  SMS_PACKET* smarts[] = {&smart};
  ClientPduArray plainPdus{1, plains};
  ClientPduArray smartPdus{1, smarts};
  EXPECT_EQ(ClientProcessMessage(kClientIsSmart, 0, reinterpret_cast<uintptr_t>(&plainPdus)), 0u);
  EXPECT_EQ(ClientProcessMessage(kClientIsSmart, 0, reinterpret_cast<uintptr_t>(&smartPdus)), 1u);
  ClientUserPromptQuery query{0xFFFFFFFF, 1, plains};
  EXPECT_EQ(ClientProcessMessage(kClientIsUserPrompt, 0, reinterpret_cast<uintptr_t>(&query)), kEngineOk);
  EXPECT_EQ(query.answer & 0xFFu, 0u);
  EXPECT_EQ(Navigator_Foreground(), nullptr);
  EXPECT_EQ(MemMgr_BlockCount(), 0);
}

TEST(EntryVersion, Banner) {
  const char32_t* banner = ClientEMSVersion();
  std::u32string text(banner);
  EXPECT_EQ(text.substr(0, 10), std::u32string(10, U'='));
  EXPECT_NE(text.find(U"2.0-0016-MUSi-0.6a"), std::u32string::npos);
  EXPECT_EQ(text.substr(text.size() - 11), std::u32string(10, U'=') + U"\n");
}

}  // namespace
