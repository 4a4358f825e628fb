// The text box fed multi-tap keys on the device's key timer, its softkeys
// and its address book; the address book paging through phone books of 0,
// 1 and N entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "libtessan/Sms/tsnsmslib/display/dl_draw.h"
#include "libtessan/Sms/tsnsmslib/entry/addressbook_node.h"
#include "libtessan/Sms/tsnsmslib/entry/client.h"
#include "libtessan/Sms/tsnsmslib/entry/message_types.h"
#include "libtessan/Sms/tsnsmslib/entry/navigator.h"
#include "libtessan/Sms/tsnsmslib/entry/textbox_node.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "tests/libtessan/Sms/tsnsmslib/device/test_device.h"
#include "tests/support/temp_root.h"

namespace {

alignas(8) uint8_t gHeap[kMemMgrMaxArea];

class TextBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    device_.keyChars[2] = u"abc2";
    device_.keyChars[0] = u"+0";
    device_.keyChars[3] = u"def3";
    device_.post = [](uint32_t type, uint32_t param, uintptr_t data) {
      return ClientProcessMessage(type, param, data);
    };
    device_.Install();
    DL_ResetFontCache();
    DL_ResetMultiTap();
    ASSERT_EQ(ClientInitApplication(0, 0, 4096, 0, sizeof gHeap, gHeap), kEngineOk);
  }
  void TearDown() override {
    Navigator_Pop(100);
    EXPECT_EQ(MemMgr_BlockCount(), 0);
    device_.Uninstall();
    DL_ResetFontCache();
  }

  // Opens text box kind `kind` over a buffer of `capacity` characters.
  void Open(uint16_t capacity, const char16_t* initial = u"") {
    buffer_.assign(capacity + 4, 0xEEEE);  // beyond the capacity stays untouched
    result_ = TextBoxResult{capacity, buffer_.data(), 0};
    init_ = TextBoxInit{0, reinterpret_cast<const uint16_t*>(initial), 1, 2};
    ASSERT_EQ(Navigator_Push(kRowTextBox, reinterpret_cast<uintptr_t>(&init_), reinterpret_cast<uintptr_t>(&result_)),
              kEngineOk);
    ASSERT_NE(Box(), nullptr);
    ASSERT_EQ(Box()->node.kind, kNodeKindTextBox);
  }
  static TextBox* Box() { return reinterpret_cast<TextBox*>(Navigator_Foreground()); }
  std::u16string Text() const { return std::u16string(reinterpret_cast<const char16_t*>(buffer_.data())); }
  static void Key(int key) { ASSERT_EQ(ClientProcessMessage(kTextBoxKeyPress, 0, static_cast<uintptr_t>(key)), kEngineOk); }
  // Lets the key timer run out on the virtual clock.
  void Wait() {
    device_.Advance(device_.keyTimerMs + 1);
    device_.Deliver();
  }
  static EngineResult Press(uint32_t softkey) {
    return ClientProcessMessage(kClientSoftkey, 0, reinterpret_cast<uintptr_t>(&softkey));
  }

  handset_testing::TempDir dir_{"tsn-textbox"};
  tsn_test::TestDevice device_{dir_.path()};
  std::vector<uint16_t> buffer_;
  TextBoxResult result_{};
  TextBoxInit init_{};
};

TEST_F(TextBoxTest, MultiTapCyclesWithinTheKeyTimeAndStartsAnewAfterIt) {
  Open(10);
  EXPECT_EQ(Box()->edit->cursor, 0);
  Key(2);
  Key(2);
  Key(2);
  EXPECT_EQ(Text(), u"c");
  Wait();
  EXPECT_EQ(Box()->keyTimer, 0) << "the expiry clears the slot";
  Key(2);
  EXPECT_EQ(Text(), u"ca");
  Key(3);  // another key starts a new character at once
  EXPECT_EQ(Text(), u"cad");
  EXPECT_EQ(Box()->edit->cursor, 3);
  // Cursor left, then a character goes in before the last one.
  Wait();
  ASSERT_EQ(ClientProcessMessage(kTextBoxLeft, 0, 0), kEngineOk);
  Key(3);
  EXPECT_EQ(Text(), u"cadd");
  EXPECT_EQ(Box()->edit->cursor, 3);
  ASSERT_EQ(ClientProcessMessage(kTextBoxDelete, 0, 0), kEngineOk);
  EXPECT_EQ(Text(), u"cad");
  EXPECT_EQ(Box()->edit->cursor, 2);
  // The cursor stops at both ends.
  for (int i = 0; i < 5; ++i) ClientProcessMessage(kTextBoxRight, 0, 0);
  EXPECT_EQ(Box()->edit->cursor, 3);
  for (int i = 0; i < 5; ++i) ClientProcessMessage(kTextBoxLeftAlternative, 0, 0);
  EXPECT_EQ(Box()->edit->cursor, 0);
  ASSERT_EQ(ClientProcessMessage(kTextBoxDelete, 0, 0), kEngineOk);
  EXPECT_EQ(Text(), u"cad") << "nothing before the cursor";
}

TEST_F(TextBoxTest, PlusOnlyAsTheFirstCharacter) {
  Open(10);
  Key(0);
  EXPECT_EQ(Text(), u"+");
  Key(0);
  EXPECT_EQ(Text(), u"0") << "pressed again it cycles on";
  Wait();
  Key(0);
  EXPECT_EQ(Text(), u"00") << "after the first character '+' is skipped";
}

TEST_F(TextBoxTest, AFullFieldOverwritesTheCharacterBeforeTheCursor) {
  Open(4, u"abc");
  EXPECT_EQ(Box()->edit->cursor, 3);
  for (int key : {3, 2}) {
    Wait();
    Key(key);
  }
  EXPECT_EQ(Text(), u"aba");
  EXPECT_EQ(buffer_[3], 0);
  EXPECT_EQ(buffer_[4], 0xEEEE) << "nothing written past the capacity";
  // A long initial text is cut to fit.
  Navigator_Pop(1);
  Open(3, u"abcdef");
  EXPECT_EQ(Text(), u"ab");
}

TEST_F(TextBoxTest, TheConfirmingSoftkeyNeedsText) {
  Open(10);
  ASSERT_EQ(Box()->node.resource, kTextBoxRecipient);
  const Softkey& confirm = Box()->node.softkeys[2];
  ASSERT_EQ(confirm.command, kTextBoxConfirm);
  EXPECT_EQ(confirm.enabled, 0);
  EXPECT_EQ(Press(2), kEngineOk);
  EXPECT_EQ(result_.result, 0u) << "a disabled softkey does nothing";
  Key(2);
  EXPECT_EQ(Box()->node.softkeys[2].enabled, 1);
  EXPECT_EQ(Press(2), kEngineOk);
  EXPECT_EQ(result_.result, kTextBoxConfirm);
  EXPECT_EQ(Navigator_Foreground(), nullptr);
  EXPECT_EQ(Text(), u"a");
  EXPECT_EQ(device_.ActiveTimers(), 0) << "the key timer stopped";
}

TEST_F(TextBoxTest, ClearSoftkeyAndLongClearEmptyTheText) {
  Open(10, u"12");
  EXPECT_EQ(Press(0), kEngineOk);
  EXPECT_EQ(result_.result, kTextBoxClear);
  EXPECT_EQ(Text(), u"");
  EXPECT_EQ(Navigator_Foreground(), nullptr);
  Open(10, u"12");
  EXPECT_EQ(ClientProcessMessage(kClientBack, 0, 0), kEngineOk);
  EXPECT_EQ(Text(), u"");
  EXPECT_EQ(Navigator_Foreground(), nullptr);
}

TEST_F(TextBoxTest, TheAddressBookFillsTheFieldOnlyWhenAnEntryIsChosen) {
  device_.phoneBook = {{u"Ann", "+4412"}, {u"Bob", "5566"}};
  struct Case {
    uint32_t softkey;  // closing the address book
    const char16_t* text;
  };
  for (const Case c : {Case{2, u"5566"}, Case{0, u"77"}}) {
    Open(10, u"77");
    Node* box = Navigator_Foreground();
    ASSERT_EQ(Press(1), kEngineOk);  // the address book
    ASSERT_NE(Navigator_Foreground(), box);
    ASSERT_EQ(Navigator_Foreground()->kind, kNodeKindAddressBook);
    ASSERT_EQ(ClientProcessMessage(kClientKeyDown, 0, 0), kEngineOk);
    ASSERT_EQ(Press(c.softkey), kEngineOk);
    ASSERT_EQ(Navigator_Foreground(), box);
    EXPECT_EQ(Text(), c.text) << c.softkey;
    EXPECT_EQ(Box()->edit->cursor, Text().size());
    ASSERT_FALSE(device_.entryModes.empty());
    EXPECT_EQ(device_.entryModes.back(), kTextEntryNumber);
    Navigator_Pop(1);
  }
}

class AddressBookTest : public TextBoxTest {
 protected:
  void OpenBook() {
    entry_ = AddressBookEntry{};
    entry_.result = 99;
    ASSERT_EQ(Navigator_Push(kRowAddressBook, 0, reinterpret_cast<uintptr_t>(&entry_)), kEngineOk);
    ASSERT_NE(Book(), nullptr);
    ASSERT_EQ(Book()->node.kind, kNodeKindAddressBook);
  }
  static AddressBook* Book() { return reinterpret_cast<AddressBook*>(Navigator_Foreground()); }
  std::u16string Name() const { return std::u16string(reinterpret_cast<const char16_t*>(entry_.name)); }
  AddressBookEntry entry_{};
};

TEST_F(AddressBookTest, PagingThroughZeroOneAndManyEntries) {
  struct Step {
    uint32_t key;
    const char* number;
    uint8_t previous, next;
  };
  struct Case {
    std::vector<tsn_test::PhoneBookEntry> book;
    std::vector<Step> steps;  // the first: as opened
  };
  const Case cases[] = {
      {{}, {{0, "", 0, 0}, {kClientKeyDown, "", 0, 0}, {kClientKeyUp, "", 0, 0}}},
      {{{u"Ann", "1"}}, {{0, "1", 0, 0}, {kClientKeyDown, "1", 0, 0}, {kClientKeyUpAlternative, "1", 0, 0}}},
      {{{u"Ann", "1"}, {u"Bob", "2"}, {u"Cy", "3"}},
       {{0, "1", 0, 1},
        {kClientKeyDown, "2", 1, 1},
        {kClientKeyDownAlternative, "3", 1, 0},
        {kClientKeyDown, "3", 1, 0},
        {kClientKeyUp, "2", 1, 1},
        {kClientKeyUp, "1", 0, 1},
        {kClientKeyUp, "1", 0, 1}}},
  };
  for (const Case& c : cases) {
    device_.phoneBook = c.book;
    OpenBook();
    EXPECT_EQ(entry_.result, kAddressBookNone);
    EXPECT_EQ(Book()->node.softkeys[2].enabled, c.book.empty() ? 0 : 1) << c.book.size();
    for (const Step& s : c.steps) {
      if (s.key != 0) {
        ASSERT_EQ(ClientProcessMessage(s.key, 0, 0), kEngineOk);
      }
      EXPECT_STREQ(entry_.number, s.number) << c.book.size() << " after " << s.key;
      EXPECT_EQ(Book()->hasPrevious, s.previous) << c.book.size() << " after " << s.key;
      EXPECT_EQ(Book()->hasNext, s.next) << c.book.size() << " after " << s.key;
    }
    // The name goes with the number.
    if (!c.book.empty()) {
      EXPECT_EQ(Name(), c.book[0].name);
    }
    Navigator_Pop(1);
  }
}

TEST_F(AddressBookTest, ScrollArrowsAndClosingSoftkeys) {
  device_.phoneBook = {{u"Ann", "1"}, {u"Bob", "2"}};
  OpenBook();
  device_.drawnTexts.clear();
  ASSERT_EQ(ClientProcessMessage(kClientKeyDown, 0, 0), kEngineOk);
  const std::vector<std::u16string> drawn = device_.drawnTexts;
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), u"Bob"), drawn.end());
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), u"2"), drawn.end());
  // The middle softkey has no action; the first goes back.
  EXPECT_EQ(Press(1), kEngineOk);
  ASSERT_NE(Navigator_Foreground(), nullptr);
  EXPECT_EQ(Press(0), kEngineOk);
  EXPECT_EQ(entry_.result, kAddressBookBack);
  EXPECT_EQ(Navigator_Foreground(), nullptr);
  OpenBook();
  EXPECT_EQ(Press(2), kEngineOk);
  EXPECT_EQ(entry_.result, kAddressBookChosen);
  EXPECT_STREQ(entry_.number, "1");
}

}  // namespace
