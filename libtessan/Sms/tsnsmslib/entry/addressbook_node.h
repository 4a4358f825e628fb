// The address book node (row 39): pages through the device's phone book
// one entry at a time and hands the chosen entry back to its opener.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/entry/navigator.h"

inline constexpr uint32_t kRowAddressBook = 39;
inline constexpr uint32_t kAddressBookResources = 2;
// The title text of each address-book resource (generated from
// data/tsn/address_books.tsv).
extern const uint32_t abrAddressBooks[kAddressBookResources];
inline constexpr uint16_t kAddressBookNameUnits = 51;   // terminator included
inline constexpr uint16_t kAddressBookNumberBytes = 34;  // terminator included

// Result kinds of an entry.
inline constexpr uint32_t kAddressBookNone = 0;
inline constexpr uint32_t kAddressBookBack = 1;
inline constexpr uint32_t kAddressBookChosen = 3;

// Phone book modes.
inline constexpr int kPhoneBookFirst = 0;
inline constexpr int kPhoneBookNext = 1;
inline constexpr int kPhoneBookPrevious = 2;

struct AddressBookEntry {
  uint16_t name[kAddressBookNameUnits];
  char number[kAddressBookNumberBytes];
  uint32_t result;
};

void AddressBookEntry_Reset(AddressBookEntry* entry);

struct AddressBook {
  Node node;
  uint32_t identity;
  const uint16_t* title;
  uint8_t ownsTitle;
  uint8_t stored;
  AddressBookEntry* entry;
  uint8_t hasPrevious;
  uint8_t hasNext;
};

inline constexpr uint32_t kAddressBookIdentity = 0x41444242;

EngineResult AddressBook_Load(Node* node, uint32_t row);
// 0; the node is freed only when it is one AddressBook_New made.
EngineResult AddressBook_Delete(Node* node);
