// The predictive-text resources of the editor process: the user-database
// image over its settings block, the input languages with their databases,
// and the character table of the field's character check.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/predictive/p9_engine.h"

// User database: the 1024-byte image's five big-endian header words.
constexpr size_t kP9UdbDataSize = 0;
constexpr size_t kP9UdbDataCheck = 2;
constexpr size_t kP9UdbUpdateCount = 4;
constexpr size_t kP9UdbSymClass = 6;
constexpr size_t kP9UdbWordCount = 8;
constexpr uint16_t kP9UdbSymClassValue = 15;

// The process-wide image (kP9UserDatabaseSize bytes).
uint8_t* p9_UserDatabaseImage();

// Copies the settings block into the image, formatting an image whose
// DATA_SIZE is not 1024 or whose SYM_CLASS is not 15; 0.
int P9Res_ReadUdbData(uint8_t* image);
// Stores the image as the settings block; 1.
int P9Res_WriteUdbData(uint8_t* image);

// A language record (132 bytes as stored; the database address widened).
struct P9LanguageRecord {
  uint16_t name[54];       // UCS-2, 0-terminated
  uint16_t short_name[4];  // UCS-2, 0-terminated
  uint32_t id;             // primary language in the low byte, sub-language in the next
  uint32_t db_length;
  uint32_t total_length;   // db_length + kP9LanguageRecordSize
  const uint8_t* db;
};
constexpr uint32_t kP9LanguageRecordSize = 132;
static_assert(offsetof(P9LanguageRecord, short_name) == 108);
static_assert(offsetof(P9LanguageRecord, id) == 116);
static_assert(offsetof(P9LanguageRecord, db) == 128);
static_assert(sizeof(P9LanguageRecord) == 136);

constexpr uint32_t kP9EnglishId = 0x0109;

// Reads the user database, then builds the language list.
void p9_LoadResources();
int p9_GetLanguageCount();
// The record, or null when the index is not below the count; with a buffer
// the name (short name) is written into it as 0-terminated UTF-8.
const P9LanguageRecord* p9_GetLanguageName(int index, char* buffer);
const P9LanguageRecord* p9_GetLanguageShortName(int index, char* buffer);
int p9_GetCurrentLanguageIndex();
void p9_SelectLanguage(int index);
// The record's id, 0 when the index is not below the count.
uint32_t p9_GetLanguageId(int index);
uint32_t p9_GetSettingsLanguageId();
// Bytes of the language's database copied from the offset (a language not
// in the list reads English).
uint32_t p9_ReadLanguageData(uint32_t id, uint32_t offset, uint32_t length, uint8_t* destination);

// The character table: {character, form} pairs, ended by a form of 0xFFFF
// (generated from data/predictive/gsm_char_forms.tsv).
struct P9CharForm {
  uint16_t character;
  uint16_t form;
};
constexpr int kP9CharFormCount = 349;
extern const P9CharForm kP9CharForms[kP9CharFormCount + 1];
// The form of a character in the table; false when it is not listed.
bool p9_FindCharForm(uint16_t character, uint16_t* form);
