// The three mailboxes (rows 7 to 9: inbox, outbox, drafts), menus that list
// the stored messages of one box newest first and open the highlighted one;
// the message options (row 10) over the message in the viewer; the
// envelope that carries a message to the viewer or composer.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/entry/client.h"
#include "libtessan/Sms/tsnsmslib/entry/menu_node.h"
#include "libtessan/Sms/tsnsmslib/store/fs_store.h"

inline constexpr uint32_t kRowInbox = 7;
inline constexpr uint32_t kRowOutbox = 8;
inline constexpr uint32_t kRowDrafts = 9;
inline constexpr uint32_t kRowMessageOptions = 10;

// Item glyph words of an unread and a read message.
inline constexpr uint32_t kMailboxUnreadGlyph = 0x10005;
inline constexpr uint32_t kMailboxReadGlyph = 0x10006;

// The message-options items, in the order of their menu resource.
inline constexpr uint16_t kOptionReply = 0;
inline constexpr uint16_t kOptionDelete = 1;
inline constexpr uint16_t kOptionForward = 2;
inline constexpr uint16_t kOptionSavePicture = 3;
inline constexpr uint16_t kOptionSaveVCard = 6;
inline constexpr uint16_t kOptionSaveVCalendar = 7;
inline constexpr uint16_t kOptionDetails = 8;
inline constexpr uint16_t kOptionCall = 9;
inline constexpr uint16_t kOptionUrl = 12;
inline constexpr uint16_t kMessageOptions = 13;

struct Mailbox {
  Menu menu;
  uint32_t box;  // kFsBoxInbox, kFsBoxOutbox or kFsBoxDrafts
  EngineResult (*saved)(Node* node, uint32_t type, uint32_t param, uintptr_t data);
  FileInfo* list;  // the listed messages
  uint16_t listCount;
  uint32_t answer;  // the drafts' delete confirmation
};

EngineResult Mailbox_New(Node** node);
void Mailbox_Preset(Node* node);
EngineResult Mailbox_Set(Node* node);
EngineResult Mailbox_Reset(Node* node);
EngineResult Mailbox_Delete(Node* node);
EngineResult Mailbox_Load(Node* node, uint32_t row);
EngineResult BoxMessages_Procedure(Node* node, uint32_t type, uint32_t param, uintptr_t data);
// Item function: opens the message `record` on row `row` (argument).
EngineResult Mailbox_DoOpenMessage(Node* menu, uintptr_t row, uintptr_t record, uintptr_t unused);

// Envelopes on the engine heap: 1 when out of memory.
EngineResult Envelope_New(Envelope** envelope);
// Frees the envelope (not its message or tags); null is ignored.
void Envelope_Delete(Envelope* envelope);
// A new envelope with the source's words and a copy of its number.
EngineResult Envelope_Copy(Envelope** envelope, const Envelope* source);
