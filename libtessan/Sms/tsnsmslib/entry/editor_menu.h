// The composer's menus: send (recipient text box, then the progress
// screen), store as draft, cut, copy and paste, the text options, and the
// two routines of the message-box lists.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/entry/menu_items.h"
#include "libtessan/Sms/tsnsmslib/entry/navigator.h"

struct Editor;
struct Envelope;
struct FileInfo;
struct SMS_PACKET;

// Rows the editor menus open.
inline constexpr uint32_t kRowEditorMenu = 11;
inline constexpr uint32_t kRowTextOptions = 12;
inline constexpr uint32_t kRowProgress = 40;
inline constexpr uint32_t kRowSelectionMenu = 44;

// The items of the composer menu that get data, and the most it may hold.
inline constexpr uint16_t kEditorMenuTextOptionsItem = 0;
inline constexpr uint16_t kEditorMenuStoreItem = 7;
inline constexpr uint16_t kEditorMenuSendItem = 8;
inline constexpr uint16_t kEditorMenuItems = 9;

// A store without packets.
inline constexpr EngineResult kEngineNoPackets = 61;

// Characters of the recipient text box's buffer, terminator included.
inline constexpr uint16_t kRecipientChars = 32;

// Send dialogue states.
inline constexpr uint32_t kSendIdle = 0;
inline constexpr uint32_t kSendRecipient = 1;
inline constexpr uint32_t kSendProgress = 2;

// The format byte each text-options item shows, and its text by value.
inline constexpr uint8_t kTextOptionPredictive = 0;
inline constexpr uint8_t kTextOptionAlignment = 1;
inline constexpr uint8_t kTextOptionFormat = 2;
inline constexpr uint32_t kTextOptionFirstType = 13;
inline constexpr uint32_t kTextOptionTypes = 7;

struct TextOptionText {
  uint8_t byte;
  uint8_t mask;
  uint32_t otherwise;
  uint8_t count;
  struct {
    uint8_t value;
    uint32_t text;
  } values[4];
};
// Types 13 to 19 (generated from data/tsn/text_option_texts.tsv).
extern const TextOptionText kTextOptionTexts[kTextOptionTypes];
// The resource text of an item type for the editor's format bytes; 0 for
// a type outside 13 to 19 or no editor.
uint32_t TextOptions_ItemText(uint32_t type, const Editor* editor);

// Stores the packets as one message in `box` under a new reference: a
// single packet as part 1 of 1, n packets as parts 1 to n of n; stops at
// the first failure. 61 without packets.
EngineResult EditorMenu_StorePackets(SMS_PACKET* packets, uint32_t box);
// The send dialogue's state (for the tests and the menu).
uint32_t EditorMenu_SendState();

EngineResult TextOptions_Terminate(Node* menu);
// Stores {mask, value} as the format change, returns to the composer and
// posts the change (36, 21) to it.
EngineResult TextOptions_ChangeFormat(uint8_t mask, uint8_t value);

// Message-box lists: frees the file information of a message-box menu
// (one record per item) and each item's text, then removes the items.
void MailboxMenu_FreeItems(Node* menu, FileInfo* infos);
// Closes the current node and shows the empty-mailbox note for `box`.
EngineResult MailboxMenu_ShowEmpty(uint32_t box);
