// Defence codes of the SIM card driver (module 0x21) and protocol (0x39).
#pragma once

#include <cstdint>

// ---- Driver dsmc0 ------------------------------------------------------------
constexpr uint32_t kDsmcDefThread = 0x21000001;      // receive thread not created (blocking)
constexpr uint32_t kDsmcDefOpen = 0x21000100;        // /dev/simi not opened; a failed poll adds errno
constexpr uint32_t kDsmcDefRead = 0x21000103;        // received bytes not read
constexpr uint32_t kDsmcDefShortRead = 0x21000104;   // fewer bytes than expected
constexpr uint32_t kDsmcDefNoStatus = 0x21000109;    // interrupt without status bits
constexpr uint32_t kDsmcDefWaitingTime = 0x21000700;
constexpr uint32_t kDsmcDefSupply = 0x21000800;
constexpr uint32_t kDsmcDefReceive = 0x21001000;
constexpr uint32_t kDsmcDefShortWrite = 0x21001100;
constexpr uint32_t kDsmcDefTransmit = 0x21001101;

// ---- Protocol HSMC -----------------------------------------------------------
constexpr uint32_t kHsmcDefUnexpectedMessage = 0x39ff0000;  // plus the message id
constexpr uint32_t kHsmcDefUnexpectedTimer = 0x39fe0000;    // plus the timer's message id
constexpr uint32_t kHsmcDefUnexpectedOther = 0x39fd0000;
constexpr uint32_t kHsmcDefUnexpectedState = 0x39010100;    // plus 1 Idle .. 4 Busy
constexpr uint32_t kHsmcDefAtrRejected = 0x390203ff;
constexpr uint32_t kHsmcDefPpsRejected = 0x390203fe;
constexpr uint32_t kHsmcDefCommand = 0x39020300;            // plus twice the error kind plus 192
constexpr uint32_t kHsmcDefEventIdle = 0x39010a00;          // a driver event with no phase
constexpr uint32_t kHsmcDefPendingOther = 0x390204ff;       // blocking
