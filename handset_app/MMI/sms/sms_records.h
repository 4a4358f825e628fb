// The records the SMS module exchanges with the messaging engine: a
// stored message converted into the engine's 176-byte record, the list of
// records handed to the engine for editing, the records the engine built
// for saving or sending collected, and the field codecs between them.
// Runs on the MMI task.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/PROT/spv/spvmsg/spm_messages.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"

// The editing list (also the area the built records are copied into) and
// the save list.
inline constexpr uint8_t kTsnEditRecords = 12;
inline constexpr uint8_t kTsnSaveRecords = 4;
inline constexpr size_t kTsnRecordBytes = sizeof(TsnSmsRecord);
extern TsnSmsRecord gTsnRecordArea[kTsnEditRecords];
extern TsnSmsRecord gTsnSaveList[kTsnSaveRecords];

// Kinds of tsn_BuildMessagesToSave: a message saved in the handset store
// gets the current recipient as its destination.
inline constexpr uint8_t kTsnSaveInHandset = 5;
// tsn_GetSenderNumber's answer for a usable number.
inline constexpr uint8_t kTsnSenderUsable = '*';

// A record counts as present when its first octet, its address length
// byte or its user data length is not 0.
bool tsn_IsRecordPresent(const TsnSmsRecord& record);

// A number {type, format, text} as a 12-byte address field {length, type,
// 10 bytes of semi-octets (0xFF filled)}: an alphanumeric number (format
// 0xFF, type 0xD0..0xDF) packed as GSM 7-bit with its length in
// semi-octets; else its digits with length = bytes used + 1; an empty
// text gives length 0.
void tsn_PhoneNumToBcd(const spm::SmsPhoneNumber& number, uint8_t out[12]);

// The record's fields from the first octet on (bytes 12..175 of a record)
// from a decoded TPDU; with packText the user data is built by the
// supervisor's encoder from the user-data text, else copied.
void tsn_ConvertForEngine(const spm::SmsDecodedTpdu& tpdu, uint8_t* body, uint8_t packText);

// A reply's record from a message block that carries a decoded record from
// its byte 16; it replaces the first record of the save list.
void tsn_PrepareReply(const uint8_t* block);

// The number of records tsn_EditMessages hands over (cut to 12).
void tsn_SetEditCount(uint8_t n);
// The records of the editing list handed to the engine's editor (absent
// ones as null): the engine's result, low byte.
uint8_t tsn_EditMessages();
// The engine's viewer over the parts of a received or sent message (176-byte
// records, null for none): the viewer's header drawn, then the engine's
// answer; kTsnNoViewer when no engine screen opened, the caller then shows
// the text itself.
inline constexpr uint16_t kTsnNoViewer = 0xFFFF;
uint16_t tsn_PlayMessage(const uint8_t* const* parts, uint8_t count);
// Copies the parts of a stored message (176 bytes each; null: absent) into
// the editing list, at most 12, and sets the edit count.
void tsn_LoadPackets(const uint8_t* const* parts, uint8_t count);

// The engine's built records copied into the record area, in list order:
// 1 when they are there (a build waits for tsn_FreeBuiltMessages), 0 when
// the engine built none or more than four (refused whole, the area empty).
// For kTsnSaveInHandset each record's destination becomes `recipient`
// (the number text at the module's current recipient position, at most
// 21 characters).
uint8_t tsn_BuildMessagesToSave(uint8_t kind, const char* recipient);
// How many records the last build gave (may exceed four when refused).
uint8_t tsn_BuiltCount();

// The sender of the record being read (the editing list's first present
// record) into out: kTsnSenderUsable with its digits, or 0 with out empty.
uint8_t tsn_GetSenderNumber(char* out, size_t size);

// A received record's concatenation info {concatenated, reference, total,
// sequence} (zero unless its header has a concatenation element of more
// than one part) and its user data {length byte, octets}.
void tsn_CopyUserData(const TsnSmsRecord& record, uint8_t concat[4], uint8_t user_data[spm::kSmsUserDataSize]);

// The composed message's records for the module: how many the engine
// built, with pointers to them in the record area (null when refused:
// more than four). The release is tsn_FreeBuiltMessages (tsn_adapter.h).
uint8_t tsn_BuildPackets(const uint8_t* packets[kTsnEditRecords]);
// A builder installed here answers tsn_BuildPackets instead of the engine.
using TsnPacketBuilder = uint8_t (*)(const uint8_t* packets[kTsnEditRecords]);
void tsn_InstallPacketBuilder(TsnPacketBuilder builder);
