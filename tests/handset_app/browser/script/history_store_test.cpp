// The saved history over the device record store in its area file: a
// save killed at each of its writes leaves the old history or the new
// one after the restart, never a torn one or none. A built-in page's
// stored choices are read back after a restart too.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/WAP/wctr/record_store.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/core/store/store.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/script/deck_readers.h"
#include "handset_app/browser/script/events.h"
#include "platform/fs/root_fs.h"
#include "tests/handset_app/browser/builtin/kit_fixture.h"
#include "tests/handset_app/browser/script/deck_file.h"

namespace {

using builtin_test::StartKit;
using builtin_test::StopKit;
using builtin_test::writesLeft;

SavedHistory Generation(const char* tag, uint32_t count) {
  SavedHistory h;
  for (SavedHistoryLink& l : h.links) l.prev = l.next = 20;
  h.count = count;
  for (uint32_t i = 0; i < count; ++i) {
    h.links[i] = {1, 100 + i, static_cast<uint8_t>(i == 0 ? 20 : i - 1), static_cast<uint8_t>(i + 1 == count ? 20 : i + 1),
                  {std::string("http://") + tag + "/" + std::to_string(i), "", "info", std::string(tag) + " page",
                   "", std::string(200, tag[0])}};
  }
  return h;
}

// "old", "new", or what went wrong.
std::string Loaded() {
  SavedHistory h;
  if (!HistoryLoad(&h)) return "none";
  std::string first = h.count > 0 ? h.links[0].parts[0] : "";
  if (h.count == 3 && first == "http://old/0" && h.links[2].parts[3] == "old page") return "old";
  if (h.count == 5 && first == "http://new/0" && h.links[4].parts[3] == "new page") return "new";
  return "torn";
}

class SavedHistoryStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string err;
    ASSERT_TRUE(plat::fs::SetRoot(folder, &err)) << err;
  }
  void TearDown() override {
    StopKit();
    std::string rm = std::string("rm -rf ") + folder;
    EXPECT_EQ(system(rm.c_str()), 0);
  }
  char folder[32] = "/tmp/savedhistXXXXXX";
};

TEST_F(SavedHistoryStore, ASaveKilledAtEachWriteLosesNothing) {
  StartKit();
  ASSERT_EQ(HistorySave(Generation("old", 3)), 1);
  EXPECT_EQ(Loaded(), "old");
  StopKit();
  std::vector<std::string> seen;
  for (int k = 1; k <= 12; ++k) {
    pid_t child = fork();
    if (child == 0) {
      StartKit();
      writesLeft = k;
      HistorySave(Generation("new", 5));
      _exit(1);  // the save finished before the k-th write
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    StartKit();
    std::string got = Loaded();
    EXPECT_TRUE(got == "old" || got == "new") << "killed at write " << k << ": " << got;
    seen.push_back(got);
    // Put the old history back for the next round.
    ASSERT_EQ(HistorySave(Generation("old", 3)), 1);
    StopKit();
    if (WEXITSTATUS(status) == 1) break;
  }
  // Some kill came early enough to keep the old history, and the last
  // round saved the new one whole.
  EXPECT_GT(seen.size(), 2u);
  EXPECT_EQ(seen.front(), "old");
  EXPECT_EQ(seen.back(), "new");
}

// The choices a browser-made page's task stores are written out with
// their stores and read back by the next start; "tmp:" never is.
TEST_F(SavedHistoryStore, APagesStoredChoicesAreReadBackAfterARestart) {
  StartKit();
  BrowserGlobalsCreate();
  HZN32MID deck = LoadDeck("store");
  ASSERT_NE(deck, kNoMID);
  HZN32MID i = InteractionNew(1, 0, 0, [](uint32_t) {}, nullptr, nullptr, kNoMID);
  HZN32MID vars = VarListSetValue(kNoMID, "SecurityPrompt", "OFF");
  vars = VarListSetValue(vars, "RepostPrompt", "ON");
  WI(i)->activation.currentVarsMID.set(vars);
  WI(i)->activation.flags |= kActivationCurrent;
  StoreKeySet(kNoMID, MemNewStringMID("gone"), "tmp:choice");
  EXPECT_EQ(WmlRunStoreElements(i, deck, CardById(deck, "c"), true), 0);
  StopKit();
  StartKit();
  auto text = [](const char* key) -> std::string {
    HZN32MID value = StoreKeyGet(kNoMID, "%s", key);
    if (value == kNoMID) return "(none)";
    std::string out(static_cast<const char*>(HZN32GetMIDData(value)), HZN32GetMIDSize(value));
    HZN32MemDecUseCount(value);
    return out;
  };
  EXPECT_EQ(text("browser:ui.SecurityPrompt"), std::string("OFF\0", 4));
  EXPECT_EQ(text("ui:RepostPrompt"), std::string("ON\0", 3));
  EXPECT_EQ(text("tmp:choice"), "(none)");
}

}  // namespace
