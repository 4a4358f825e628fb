// Predictive text in the phonebook's name editor on a handset booted whole
// by tools/run-handset: a name typed with one key a letter shows its first
// candidate and Down the next; a long press of the menu key offers the
// input modes and the five languages; a word the word lists lack is
// spelled in the add-word editor and goes into the name; after a reboot of
// the same root folder its keys offer it, and the ABC mode types letter by
// letter. Each screen shot with boardctl and compared with its golden
// picture (HANDSET_UPDATE_GOLDEN=1 writes them).
#include <string>

#include "tests/e2e/booted_screens_fixture.h"
#include "tests/support/board_keys.h"

namespace {

using namespace handset_testing::board_keys;

constexpr const char* kClear = "dual";
constexpr const char* kMenuKey = kEnd;  // the predictive editor's menu key

class PredictiveRun : public handset_testing::BootedScreensRun {
 protected:
  PredictiveRun() : BootedScreensRun("e2e-predictive") {}
  // Phonebook, new contact: the name editor.
  void OpenNewContact() {
    Key(kLeftSoft);
    Key(kDown);
    Key(kSelect);
    Key(kDown);
    Key(kDown);
    Key(kSelect);
  }
  void Type(const char* keys) {
    for (const char* k = keys; *k != '\0'; ++k) Key(std::string(1, *k).c_str());
  }
  // A key's letters one after the other, the multi-tap timeout between
  // letters of one key.
  void Letter(const char* presses) {
    Type(presses);
    Line("sleep 2.5");
  }
  void OpenMenu() {
    Line(std::string("board key hold ") + kMenuKey);
    Line("sleep 2");
    Line(std::string("board key release ") + kMenuKey);
    Line("sleep 1");
  }
};

TEST_F(PredictiveRun, NamesArePredictedAndAnAddedWordIsOfferedAfterAReboot) {
  WaitClock();
  Line("cursorhold on");
  OpenNewContact();
  // 4663: "Home" first, then "Hone".
  Type("4663");
  Line("sleep 1");
  Shot("e2e_p9_name_first");
  Key(kDown);
  Shot("e2e_p9_name_next");
  // The menu: the input modes, then the languages.
  OpenMenu();
  Shot("e2e_p9_menu");
  for (int i = 0; i < 5; ++i) Key(kDown);
  Key(kSelect);
  Shot("e2e_p9_languages");
  Key(kBack);
  Line("sleep 1");
  Shot("e2e_p9_menu_closed");
  // 8899 has no word: the select key spells it in the add-word editor.
  for (int i = 0; i < 4; ++i) Key(kClear);
  Type("8899");
  Line("sleep 1");
  Shot("e2e_p9_spell");
  Key(kSelect);
  Line("sleep 1");
  Shot("e2e_p9_add_word_empty");
  Letter("8");
  Letter("88");
  Letter("99");
  Letter("99");
  Shot("e2e_p9_add_word");
  Key(kLeftSoft);
  Line("sleep 1.5");
  Shot("e2e_p9_name_added");
  // Saved with its number.
  Key(kLeftSoft);
  Type("4712");
  Key(kLeftSoft);
  Line("sleep 3");
  ASSERT_TRUE(Run()) << out_;

  // The same root folder booted again: 8899 offers the added word; the ABC
  // mode types "jo".
  script_.clear();
  WaitClock();
  Line("cursorhold on");
  OpenNewContact();
  Type("8899");
  Line("sleep 1");
  Shot("e2e_p9_word_kept");
  OpenMenu();
  Key(kSelect);
  Line("sleep 1");
  for (int i = 0; i < 5; ++i) Key(kClear);
  Letter("5");
  Letter("666");
  Shot("e2e_p9_multitap");
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
}

}  // namespace
