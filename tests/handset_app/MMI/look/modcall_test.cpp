// The module-call opcodes on small assembled scripts with fake modules:
// condition chains, module waits and their replies, and the checks of the
// module column and operation.
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/interpreter/lk2sub_keyfilter.h"
#include "handset_app/MMI/look/srce/lk8_mcc_modcall.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/srg/srg.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "tests/handset_app/MMI/look/fake_modules.h"
#include "tests/handset_app/MMI/look/look_fixture.h"
#include "tests/handset_app/MMI/look/ops_kernel_fixture.h"

namespace looktest {
namespace {

// Runs assembled scripts through the interpreter while fake modules stand in for the real ones,
// recording each call and giving the scripted answers. A test loads its scripts, sets conditions
// or replies, starts a script by name and then delivers messages, keys or timers by hand. Tasks of
// the net module serve as markers: their numbers, in order, tell which records ran. The return
// code and the interpreter's state tell the rest: MCC_TAKEN with a waiting state means the script
// is parked, while MCC_TO_ROOT with MCC_ZERO_S means it was given up.
class ModuleCallTest : public LookTest {
 protected:
  // The reply tables are indexed by operation, and each pair holds the confirmation and the error.
  // Call operation 0 can therefore end either way, operation 1 has no error id (0), and operation
  // 7 lies past the table's end. The event store is emptied because a later test counts what a
  // wait puts there.
  void SetUp() override {
    LookTest::SetUp();
    lk5_ClearStore();
    fakes_.SetReplies(LK_MOD_CAL, {{APPI_CALL_MO_SETUP_CNF, APPI_CALL_MO_SETUP_ERR},
                                   {APPI_CALL_CONF_DETAILS_CNF, 0}});
    // Ten equal pairs make operation 8, which the SMS lookup test waits on, a valid index.
    fakes_.SetReplies(LK_MOD_SMS, std::vector<MmiReplyPair>(10, MmiReplyPair{APPI_SMS_SEND_MSG_CNF, 0}));
  }
  // Runs the script up to its first waiting record or its end. Passing the interpreter's return
  // code on lets a test tell a parked script from an abandoned one.
  uint8_t Start(const char* name) { return lk2_12start_menu_edit_fsm(Script(name), nullptr); }

  FakeModules fakes_;
};

// ---- Condition chains --------------------------------------------------------

// Each block marks itself with a task of the net module (1, 2, 3); the
// record after the chain marks 9.
constexpr const char* kJumpChain =
    "script chain notrack\n"
    "  MCC_IF att1=cal att2=1 link=a\n"
    "  MCC_ELSEIF att1=cal att2=2 link=b\n"
    "  MCC_ELSE link=c\n"
    "after:\n"
    "  MCC_TASK att1=net att2=9\n"
    "  MCC_EXIT\n"
    "a: MCC_TASK att1=net att2=1\n"
    "  MCC_TRANSF link=after\n"
    "b: MCC_TASK att1=net att2=2\n"
    "  MCC_TRANSF link=after\n"
    "c: MCC_TASK att1=net att2=3\n"
    "  MCC_TRANSF link=after\n";

// The same chain calling its blocks (att4 1): each returns to the chain,
// whose remaining records are then skipped.
constexpr const char* kCallChain =
    "script chain notrack\n"
    "  MCC_IF att1=cal att2=1 att4=1 link=a\n"
    "  MCC_ELSEIF att1=cal att2=2 att4=1 link=b\n"
    "  MCC_ELSE att4=1 link=c\n"
    "  MCC_TASK att1=net att2=9\n"
    "  MCC_EXIT\n"
    "a: MCC_TASK att1=net att2=1\n"
    "  MCC_RETURN\n"
    "b: MCC_TASK att1=net att2=2\n"
    "  MCC_RETURN\n"
    "c: MCC_TASK att1=net att2=3\n"
    "  MCC_RETURN\n";

// One pair of module answers with the trace expected from it. The same rows serve the jumping and
// the calling chain, as both must run the same blocks.
struct ChainCase {
  uint8_t if_answer;
  uint8_t elseif_answer;
  std::vector<uint16_t> tasks;  // blocks run, then 9
  std::vector<uint16_t> tests;  // conditions asked
};

// Four answer pairs run against both chain forms. With {0, 1} the MCC_IF asks operation 1 and gets
// 0, the MCC_ELSEIF asks operation 2 and gets 1, block b marks 2 and the record after the chain
// marks 9. With {1, 1} the second condition would hold too, but it must not even be asked.
TEST_F(ModuleCallTest, ChainsRunTheFirstBlockWhoseConditionHolds) {
  const ChainCase cases[] = {
      {1, 1, {1, 9}, {1}},
      {0, 1, {2, 9}, {1, 2}},
      {0, 0, {3, 9}, {1, 2}},
      {2, 0, {3, 9}, {1, 2}},  // only 1 is true
  };
  for (const char* text : {kJumpChain, kCallChain}) {
    for (const ChainCase& c : cases) {
      // Both texts name their script "chain", so the old image goes before the next one is loaded
      // and looked up by name.
      lk_UnloadScriptImages();
      Load(text);
      fakes_.ClearCalls();
      fakes_.SetCondition(LK_MOD_CAL, 1, {c.if_answer});
      fakes_.SetCondition(LK_MOD_CAL, 2, {c.elseif_answer});
      EXPECT_EQ(Start("chain"), MCC_TAKEN);
      EXPECT_EQ(fakes_.Tasks(), c.tasks) << text << " if " << int(c.if_answer) << " elseif " << int(c.elseif_answer);
      // The 'f' calls are the condition queries. Comparing their operations in order catches a
      // chain that picks the right block but still queries a condition after one has held.
      std::vector<uint16_t> asked;
      for (const ModuleCall& call : fakes_.Calls('f')) asked.push_back(call.operation);
      EXPECT_EQ(asked, c.tests);
      // In the calling form each block must have popped its return level; the jumping form must
      // never have pushed one.
      EXPECT_EQ(me().call_depth, 0);
    }
  }
}

// Without a link there is no block to go to, so the script continues after the MCC_ELSE. Both
// skipped records link to b, which would mark 2 instead of 9, and condition 2 is set true so that
// wrongly asking it would show as well.
TEST_F(ModuleCallTest, ATrueConditionWithoutLinkSkipsTheRestOfTheChain) {
  Load("script chain notrack\n"
       "  MCC_IF att1=cal att2=1\n"
       "  MCC_ELSEIF att1=cal att2=2 link=b\n"
       "  MCC_ELSE link=b\n"
       "  MCC_TASK att1=net att2=9\n"
       "  MCC_EXIT\n"
       "b: MCC_TASK att1=net att2=2\n"
       "  MCC_EXIT\n");
  fakes_.SetCondition(LK_MOD_CAL, 1, {1});
  fakes_.SetCondition(LK_MOD_CAL, 2, {1});
  EXPECT_EQ(Start("chain"), MCC_TAKEN);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{9}));
  // One query in all: the MCC_ELSEIF was passed over without asking its module.
  EXPECT_EQ(fakes_.Calls('f').size(), 1u);
}

// No condition is set, and the fake's default answer must count as false. The chain has no further
// branch, so the script falls through to the MCC_GETKEY and branch_taken stays 0.
TEST_F(ModuleCallTest, AFalseChainWithoutElseLeavesTheFlagClear) {
  Load("script chain notrack\n"
       "  MCC_IF att1=cal att2=1 link=b\n"
       "  MCC_GETKEY\n"
       "b: MCC_EXIT\n");
  EXPECT_EQ(Start("chain"), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_GETKEY_S);
  EXPECT_EQ(me().branch_taken, 0);
}

// Resetting the module table takes the fakes out, so the default entries answer. The empty7 column
// must say true and the game column false to reach MCC_EXIT_TO_ROOT; either answer reversed parks
// the script on an MCC_GETKEY, which returns MCC_TAKEN instead.
TEST_F(ModuleCallTest, TheEmptyColumnsAnswerTheirFixedConditions) {
  lk_ResetMmiModuleTable();
  Load("script chain notrack\n"
       "  MCC_IF att1=empty7 att2=0 link=yes\n"
       "  MCC_GETKEY\n"
       "yes:\n"
       "  MCC_IF att1=game att2=0 link=no\n"
       "  MCC_EXIT_TO_ROOT\n"
       "no: MCC_GETKEY\n");
  EXPECT_EQ(Start("chain"), MCC_TO_ROOT);
}

// Scripts s0 to s19 each call the next, so s20 runs with 20 return levels in use and its chain
// call would need a 21st. That call is refused with one defence entry and the script goes on after
// the MCC_IF: the trace shows 9 and not the block's 1.
TEST_F(ModuleCallTest, AChainCallOnAFullStackIsRefusedAndTheChainGoesOn) {
  std::string text;
  for (int i = 0; i < 20; ++i) {
    text += "script s" + std::to_string(i) + " notrack\n  MCC_CALL link=s" + std::to_string(i + 1) + "\n  MCC_RETURN\n";
  }
  text += "script s20 notrack\n"
          "  MCC_IF att1=cal att2=1 att4=1 link=blk\n"
          "  MCC_TASK att1=net att2=9\n"
          "  MCC_GETKEY\n"
          "blk: MCC_TASK att1=net att2=1\n"
          "  MCC_RETURN\n";
  Load(text);
  fakes_.SetCondition(LK_MOD_CAL, 1, {1});
  EXPECT_EQ(Start("s0"), MCC_TAKEN);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{9}));
  EXPECT_EQ(get_current_me_state(), MCC_GETKEY_S);
  // A single entry also shows that the 20 calls before it all fitted. The assertion stops the test
  // before an empty list is indexed.
  ASSERT_EQ(Defences().size(), 1u);
  EXPECT_EQ(Defences()[0].second, kLkDefCallStackFull);
}

// ---- Module waits ----------------------------------------------------------------

constexpr const char* kWaits =
    "script wait notrack\n"
    "  MCC_BSRP att1=cal att2=0 link=failed\n"
    "  MCC_TASK att1=net att2=1\n"
    "  MCC_GETKEY\n"
    "failed: MCC_TASK att1=net att2=2\n"
    "  MCC_GETKEY\n"
    "script nolink notrack\n"
    "  MCC_IBSRP att1=cal att2=0\n"
    "  MCC_GETKEY\n"
    "script keys notrack\n"
    "  MCC_CBSRP att1=cal att2=1 att4=0x4000\n"
    "  MCC_GETKEY\n"
    "script rsp notrack\n"
    "  MCC_RSP att1=cal att2=0 link=failed\n"
    "  MCC_TASK att1=net att2=1\n"
    "  MCC_GETKEY\n"
    "failed: MCC_TASK att1=net att2=2\n"
    "  MCC_GETKEY\n";

// Follows a wait through both halves. Starting the script makes the request and parks it; the
// fake's reply is only queued, so the waiting state can be inspected before the reply is
// delivered. The confirmation is then passed to the module's reply function and the script
// continues at the next record, marking 1.
TEST_F(ModuleCallTest, AModuleWaitSendsWaitsAndTakesItsConfirmation) {
  Load(kWaits);
  fakes_.ReplyTo(LK_MOD_CAL, 0, APPI_CALL_MO_SETUP_CNF);
  EXPECT_EQ(Start("wait"), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_BSRP_S);
  EXPECT_EQ(me().module_wait_kind, MCC_BSRP);
  // A plain MCC_BSRP lets no event class interrupt it; the MCC_IBSRP further down sets 0x80 here.
  EXPECT_EQ(me().event_mask, 0);
  // The request is the sole call so far, so no record after the wait has run early.
  EXPECT_EQ(fakes_.calls(), (std::vector<ModuleCall>{{'b', LK_MOD_CAL, 0, 0, 0}}));
  ASSERT_TRUE(fakes_.HasQueuedReply());
  EXPECT_EQ(fakes_.DeliverQueuedReply(), MCC_TAKEN);
  EXPECT_EQ(fakes_.Calls('r'), (std::vector<ModuleCall>{{'r', LK_MOD_CAL, 0, APPI_CALL_MO_SETUP_CNF, LK_CLASS_CNF}}));
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{1}));
  EXPECT_EQ(get_current_me_state(), MCC_GETKEY_S);
}

// The error id is the second of the pair. With a link the script goes on there and marks 2, after
// the module's reply function has been called just as for a confirmation. Without a link nothing
// can handle the error, so the script is abandoned to the root.
TEST_F(ModuleCallTest, AnErrorGoesOnAtTheLinkOrAbandonsTheScript) {
  Load(kWaits);
  EXPECT_EQ(Start("wait"), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_CALL_MO_SETUP_ERR), MCC_TAKEN);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{2}));
  EXPECT_EQ(fakes_.Calls('r').size(), 1u);

  EXPECT_EQ(Start("nolink"), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_CALL_MO_SETUP_ERR), MCC_TO_ROOT);
  EXPECT_EQ(get_current_me_state(), MCC_ZERO_S);
}

// The wait is for operation 0, so operation 1's confirmation does not end it even though it comes
// from the same module. Matching needs both the event class and the id: a timer event carrying the
// awaited id in v_OpType must leave the script parked.
TEST_F(ModuleCallTest, OtherAnswersDuringAWaitAreNotTakenAsTheReply) {
  Load(kWaits);
  EXPECT_EQ(Start("wait"), MCC_TAKEN);
  // Another operation's confirmation, an indication, a timer: kept waiting.
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_CALL_CONF_DETAILS_CNF), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_NET_REGISTRATION_IND), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverTimer(MMI_MINUTE_TIMER), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_BSRP_S);
  EXPECT_TRUE(fakes_.Calls('r').empty());
  // One stored entry for each of the three events above: they are held for later and not dropped.
  EXPECT_EQ(lk5_StoredCount(), 3u);
  // A timer expiry whose id reads like the confirmation is no reply either.
  p_mes.v_OpType = APPI_CALL_MO_SETUP_CNF;
  EXPECT_EQ(FakeModules::DeliverTimer(MMI_MINUTE_TIMER), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_BSRP_S);
  // An asynchronous disconnect gives the screen up.
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_CALL_ASYNC_DISCONNECT_IND), MCC_TO_ROOT);
  EXPECT_EQ(get_current_me_state(), MCC_ZERO_S);
}

// MCC_IBSRP differs from MCC_BSRP in its event mask. A foreign confirmation still waits, and so
// does the no-registration indication, so not every indication interrupts. The registration
// indication, which the plain wait stored, abandons the script here.
TEST_F(ModuleCallTest, AnInterruptibleWaitGivesWayToAnIndication) {
  Load(kWaits);
  EXPECT_EQ(Start("nolink"), MCC_TAKEN);
  EXPECT_EQ(me().event_mask, 0x80);
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_CALL_CONF_DETAILS_CNF), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_NET_NO_REGISTRATION_IND), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_BSRP_S);
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_NET_REGISTRATION_IND), MCC_TO_ROOT);
  EXPECT_EQ(get_current_me_state(), MCC_ZERO_S);
}

// The record's att4 becomes the key mask. A key matches by code and by kind of press: digit 5
// pressed briefly ends the wait, the same digit held does not. The script then goes on at the next
// record as if answered.
TEST_F(ModuleCallTest, AKeyOfTheMaskEndsAKeyWait) {
  Load(kWaits);
  EXPECT_EQ(Start("keys"), MCC_TAKEN);
  EXPECT_EQ(me().key_mask, 0x4000);
  // Outside the mask (a soft key) and a long digit press: still waiting.
  EXPECT_EQ(FakeModules::DeliverKey(kLkKeySoftkey2), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverKey(kLkKeyDigit, 5, kLkLongPress), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_BSRP_S);
  EXPECT_EQ(FakeModules::DeliverKey(kLkKeyDigit, 5), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_GETKEY_S);
  // Ending by key means no reply was taken, so the module's reply function must not have been
  // called.
  EXPECT_TRUE(fakes_.Calls('r').empty());
}

// MCC_RSP sends nothing and does not park; it judges the message that is already the current
// event, which is why SetMessage comes before Start. The confirmation goes on at the next record
// and marks 1. A registration confirmation belongs to neither id of the pair, yet it takes the
// error link and marks 2 instead of being stored.
TEST_F(ModuleCallTest, RspTakesEveryOtherIdAsAnError) {
  Load(kWaits);
  FakeModules::SetMessage(APPI_CALL_MO_SETUP_CNF);
  EXPECT_EQ(Start("rsp"), MCC_TAKEN);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{1}));
  // Clearing the calls keeps the first run's marker and reply out of the second run's counts.
  fakes_.ClearCalls();
  FakeModules::SetMessage(APPI_NET_REGISTRATION_CNF);
  EXPECT_EQ(Start("rsp"), MCC_TAKEN);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{2}));
  // The reply function is called for the foreign id too.
  EXPECT_EQ(fakes_.Calls('r').size(), 1u);
}

// Volume keys act inside the wait without ending it. The level stays within 0 to 4: up at 4 and
// down at 0 change nothing, while 2 moves to 3 or 1. The ten equal pairs make operation 9 a valid
// index.
TEST_F(ModuleCallTest, TheVoicePlaybackWaitStepsTheVolumeWithinItsRange) {
  fakes_.SetReplies(LK_MOD_SRG, std::vector<MmiReplyPair>(10, MmiReplyPair{MOBI_AMR_RAM_PLAYBACK_CNF, 0}));
  Load("script play notrack\n"
       "  MCC_ICFBSRP att1=srg att2=9 att4=0x0C01\n"
       "  MCC_TASK att1=net att2=1\n"
       "  MCC_GETKEY\n");
  struct Case {
    uint8_t before;
    uint8_t key;
    uint8_t after;
  };
  for (const Case& c : {Case{4, kLkKeyVolUp, 4}, Case{0, kLkKeyVolDown, 0}, Case{2, kLkKeyVolUp, 3},
                        Case{2, kLkKeyVolDown, 1}}) {
    gv_Amr_Play_Volume = c.before;
    EXPECT_EQ(Start("play"), MCC_TAKEN);
    EXPECT_EQ(FakeModules::DeliverKey(c.key), MCC_TAKEN);
    EXPECT_EQ(gv_Amr_Play_Volume, c.after) << int(c.before) << " key " << int(c.key);
    EXPECT_EQ(get_current_me_state(), MCC_BSRP_S);
  }
  // A call indication is kept and the script goes on; so does another key
  // of the mask, which ends the playback.
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_CALL_ASYNC_DISCONNECT_IND), MCC_TAKEN);
  // The disconnect that abandons a plain call wait lets this script continue at its next record.
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{1}));
  fakes_.ClearCalls();
  uint8_t saved[1] = {0};
  // The settings block is first set to 0, so the 3 read back at the end can only have been written
  // by the playback wait.
  hfd2_31SaveBlockNameInRamImage(kAmrPlayVolumeBlock, saved);
  gv_Amr_Play_Volume = 3;
  EXPECT_EQ(Start("play"), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverKey(8), MCC_TAKEN);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{1}));
  // The new volume is kept in its settings block.
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(kAmrPlayVolumeBlock);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0], 3);
  // The volume is a global that outlives the fixture, so it is put back for the tests that follow.
  gv_Amr_Play_Volume = 0;
}

// The record is an interruptible wait, yet for this SMS operation even an asynchronous disconnect
// does not break it, nor does a key. The script stays parked until its own confirmation arrives.
TEST_F(ModuleCallTest, TheSmsLookupWaitKeepsEveryOtherEvent) {
  Load("script sms notrack\n  MCC_IBSRP att1=sms att2=8\n  MCC_GETKEY\n");
  EXPECT_EQ(Start("sms"), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_CALL_ASYNC_DISCONNECT_IND), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverKey(kLkKeyDigit, 1), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_BSRP_S);
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_SMS_SEND_MSG_CNF), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_GETKEY_S);
}

// What a refusal does depends on the opcode. A wait with a bad column or operation can never be
// answered, so its script is abandoned; a task is skipped; a condition counts as false. Operation
// 7 is bad because the call table set up here has two pairs.
TEST_F(ModuleCallTest, ModuleColumnsAndOperationsAreChecked) {
  Load("script col13 notrack\n  MCC_BSRP att1=13 att2=0\n  MCC_GETKEY\n"
       "script col25 notrack\n  MCC_TASK att1=25 att2=0\n  MCC_GETKEY\n"
       "script op notrack\n  MCC_BSRP att1=cal att2=7\n  MCC_GETKEY\n"
       "script ifbad notrack\n  MCC_IF att1=18 att2=0 link=t\n  MCC_GETKEY\nt: MCC_EXIT\n");
  EXPECT_EQ(Start("col13"), MCC_TO_ROOT);
  EXPECT_EQ(Defences().back().second, kLkDefenceBadModuleColumn);
  // A task of no module is left out; the script goes on.
  EXPECT_EQ(Start("col25"), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_GETKEY_S);
  EXPECT_EQ(Defences().back().second, kLkDefenceBadModuleColumn);
  EXPECT_EQ(Start("op"), MCC_TO_ROOT);
  EXPECT_EQ(Defences().back().second, kLkDefenceBadModuleOperation);
  EXPECT_EQ(Start("ifbad"), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_GETKEY_S);
  // One defence entry for each of the four starts, and no fake called: the check comes before the
  // module is reached.
  EXPECT_EQ(Defences().size(), 4u);
  EXPECT_TRUE(fakes_.calls().empty());
}

// Asks the reply check directly, using the record the interpreter is parked on. Both ids of
// operation 0 match. Id 0 must not, although reply tables use 0 to fill the place of an absent
// error id.
TEST_F(ModuleCallTest, TheReplyCheckNamesOnlyTheAwaitedPair) {
  Load(kWaits);
  EXPECT_EQ(Start("wait"), MCC_TAKEN);
  LkEvent e{};
  const MccRecord* waiting = me().p_mcc;
  e.v_OpType = APPI_CALL_MO_SETUP_CNF;
  EXPECT_EQ(gs_lk_Services.lk_IsModuleReply(&e, waiting), 1);
  e.v_OpType = APPI_CALL_MO_SETUP_ERR;
  EXPECT_EQ(gs_lk_Services.lk_IsModuleReply(&e, waiting), 1);
  e.v_OpType = APPI_CALL_CONF_DETAILS_CNF;
  EXPECT_EQ(gs_lk_Services.lk_IsModuleReply(&e, waiting), 0);
  e.v_OpType = 0;
  EXPECT_EQ(gs_lk_Services.lk_IsModuleReply(&e, waiting), 0);
}

}  // namespace
}  // namespace looktest

namespace looktest {
namespace {

// Validates against the default reply tables, not the fakes' ones. Opcodes that take a reply need
// an operation that has one, so MCC_BSRP on call operation 2 fails, whereas MCC_TASK accepts
// operation 9 because it awaits nothing. MCC_STATE has its own range check: 3 passes and 6 does
// not.
TEST_F(ModuleCallTest, TheValidatorRefusesAnOperationWithoutReply) {
  struct Case {
    const char* record;
    bool ok;
  };
  const Case cases[] = {
      {"MCC_BSRP att1=cal att2=0", true},
      {"MCC_ICBSRP att1=cal att2=1 att4=0x4000", true},
      {"MCC_BSRP att1=cal att2=2", false},
      {"MCC_RSP att1=net att2=1", false},
      {"MCC_CRP att1=cal att2=9", false},
      {"MCC_TASK att1=cal att2=9", true},
      {"MCC_STATE att1=3", true},
      {"MCC_STATE att1=6", false},
  };
  lk_ResetMmiModuleTable();
  for (const Case& c : cases) {
    lk_UnloadScriptImages();
    const LkScriptImage* image = Load(std::string("script s notrack\n  ") + c.record + "\n  MCC_EXIT\n");
    // Loading succeeds even for the refused records; rejecting them is the validator's work.
    ASSERT_NE(image, nullptr);
    std::vector<std::string> problems;
    EXPECT_EQ(MccValidate(*image, &problems), c.ok) << c.record;
  }
}

}  // namespace
}  // namespace looktest


namespace looktest {
namespace {

// Uses the default module table on a running kernel, because the default answer comes back as a
// message to the MMI process and must be caught there.
class DefaultModuleTest : public OpsKernelTest {
 protected:
  void SetUp() override {
    OpsKernelTest::SetUp();
    lk_ResetMmiModuleTable();
  }
};

// A module without an implementation must not leave its caller waiting for ever. The request is
// answered with the error id from the reply table, and delivering that message takes the script to
// its link.
TEST_F(DefaultModuleTest, AModuleNotBuiltAnswersWithItsReplyTablesError) {
  Load("script call notrack\n"
       "  MCC_BSRP att1=cal att2=0 link=failed\n"
       "  MCC_EXIT\n"
       "failed: MCC_GETKEY\n");
  EXPECT_EQ(lk2_12start_menu_edit_fsm(Script("call"), nullptr), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_BSRP_S);
  // The MMI process merely records the message, so the interpreter is still parked until the test
  // hands it over.
  const std::vector<RtkMessageId> m = Messages(1);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0], APPI_CALL_MO_SETUP_ERR);
  EXPECT_EQ(FakeModules::DeliverMessage(m[0]), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_GETKEY_S);
}

int g_init_order = 0;
int g_net_init_at = 0;
// The counter advances nowhere else, so g_net_init_at is 1 after exactly one run and 0 if the
// function was not called.
void NetInit() { g_net_init_at = ++g_init_order; }

// The order is checked by name, index by index. Binding attaches a function to an existing name
// and reports false for an unknown one. Resetting the table drops the binding, so the second run
// leaves g_net_init_at at 0.
TEST_F(DefaultModuleTest, TheSixteenInitsRunInStartOrder) {
  const char* expected[kMmiModuleInitCount] = {
      "acc0_0init", "aoc0_0init", "cal0_0init", "dir0_0init", "ed0_0init",  "net0_0init",
      "pap0_0init", "sec0_0init", "set0_0init", "org0_0init", "sms0_0init", "ss0_0init",
      "game0_Init", "srg0_0init", "wap0_0init", "mms0_0init"};
  for (uint8_t i = 0; i < kMmiModuleInitCount; ++i) EXPECT_STREQ(lk_MmiModuleInit(i).name, expected[i]);
  EXPECT_TRUE(lk_BindMmiModuleInit("net0_0init", NetInit));
  EXPECT_FALSE(lk_BindMmiModuleInit("xyz0_0init", NetInit));
  g_init_order = 0;
  lk_RunMmiModuleInits();
  EXPECT_EQ(g_net_init_at, 1);
  lk_ResetMmiModuleTable();
  g_net_init_at = 0;
  lk_RunMmiModuleInits();
  EXPECT_EQ(g_net_init_at, 0);
}

}  // namespace
}  // namespace looktest
