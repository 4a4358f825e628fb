// The SIM card emulator of SAP: images of 30 SIM files that answer every
// command APDU as a GSM 11.11 card would when no real card is in use, and
// the pass-through of phonebook and message files to a real card.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/rtk/rtk.h"

// Takes a TDA_REQ_DATA_FROM_CARD_REQ or TDA_SEND_DATA_TO_CARD_REQ block
// (HsmcCommandReq): posts the local answer from SAP to HSMC as
// TDA_ANSWER_FROM_CARD_CNF and releases the block, or sends the block on to
// HSMC.
void sap_EmulateCommand(RtkMessage* apdu);
// Rebuilds every image and the emulator's context as at power-on.
void sap_ResetEmulator();

// The answer the emulator gives the APDU (header and data), response data
// followed by SW1 SW2; empty when the APDU goes to the card. Used by
// sap_EmulateCommand and by tests.
std::vector<uint8_t> sap_EmulatorAnswer(const uint8_t* apdu, const uint8_t* data, size_t data_length);

// Settings blocks the emulated 6F42 records live in, and the UI language
// setting (settings item 13) that the emulated 6F05 starts with.
constexpr uint16_t kSapSmspBlock1 = eep::block::HEE_SETTINGS_SMSP_RECORD_1;
constexpr uint16_t kSapSmspBlock2 = eep::block::HEE_SETTINGS_SMSP_RECORD_2;
constexpr uint16_t kSapLanguageBlock = eep::block::HEE_ORVEX_SCREEN_SETTINGS;
constexpr size_t kSapLanguageByte = 4;
