// The text box node (row 4): a title, an optional prompt and one edit
// field filled with multi-tap keys, written straight into the opener's
// buffer; a softkey closes it and its action kind goes back to the opener.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/display/dl_draw.h"
#include "libtessan/Sms/tsnsmslib/entry/addressbook_node.h"
#include "libtessan/Sms/tsnsmslib/entry/navigator.h"

inline constexpr uint32_t kRowTextBox = 4;
inline constexpr uint32_t kTextBoxKinds = 2;
// Text box kind 1 asks for a recipient: its confirming softkey needs text.
inline constexpr uint32_t kTextBoxRecipient = 1;
// Title text, prompt text and four further words of each kind (generated
// from data/tsn/text_boxes.tsv).
extern const uint32_t tbrTextBoxs[kTextBoxKinds][6];

// Softkey action kinds the text box knows.
inline constexpr uint32_t kTextBoxClear = 5;
inline constexpr uint32_t kTextBoxClose = 4;
inline constexpr uint32_t kTextBoxConfirm = 14;

// Event types the text box serves beside the common ones.
inline constexpr uint32_t kTextBoxKeyPress = 38;   // data: the key
inline constexpr uint32_t kTextBoxDelete = 42;
inline constexpr uint32_t kTextBoxDeleteAlternative = 45;
inline constexpr uint32_t kTextBoxEntryMode = 49;
inline constexpr uint32_t kTextBoxLeft = 51;
inline constexpr uint32_t kTextBoxLeftAlternative = 55;
inline constexpr uint32_t kTextBoxRight = 53;
inline constexpr uint32_t kTextBoxRightAlternative = 57;

// Text entry modes asked of the device.
inline constexpr int kTextEntryDefault = 1;
inline constexpr int kTextEntryNumber = 3;

// The first push parameter of row 4.
struct TextBoxInit {
  uint32_t first;
  const uint16_t* text;  // initial text, may be null
  uint8_t framed;
  uint8_t number;  // appended in brackets to the title of kind 1
};

// The second push parameter: the opener's buffer and where the closing
// softkey's action kind goes.
struct TextBoxResult {
  uint16_t capacity;  // characters, terminator included
  uint16_t* buffer;
  uint32_t result;
};

struct TextBoxTitle {
  uint16_t* text;
  uint32_t words[4];
};

struct TextBox {
  Node node;
  TextBoxTitle* title;
  uint16_t* prompt;
  uint16_t capacity;
  DLEditText* edit;
  uint8_t framed;
  uint8_t keyTimer;
  uint32_t* result;
  AddressBookEntry* entry;
  uint8_t waiting;  // the address book is in front
  uint16_t lastChar;
};

EngineResult TextBox_Load(Node* node, uint32_t row);
// Copies the chosen entry's number into the buffer, then stops waiting.
EngineResult TextBox_AddressBookAction(TextBox* box);
