// The SIM card driver over /dev/simi: one function per device control,
// the receive thread dsmc0_1IST that completes transfers and calls the
// protocol's completion callback, the card power, clock and sleep
// controls, and the signalling of the protocol process HSMC.
#pragma once

#include <cstdint>

// Link states (dsmc0_GetErrorState).
constexpr uint32_t kDsmcLinkOk = 0;
constexpr uint32_t kDsmcLinkOverrun = 2;
constexpr uint32_t kDsmcLinkProtocol = 7;
constexpr uint32_t kDsmcLinkBadTs = 8;
constexpr uint32_t kDsmcLinkAsleep = 0x0b;
constexpr uint32_t kDsmcLinkAwake = 0x0c;
constexpr uint32_t kDsmcLinkError = 0xff;

// Interface mode bits.
constexpr uint8_t kDsmcModeActive = 0x01;
constexpr uint8_t kDsmcModeClockStopped = 0x04;
constexpr uint8_t kDsmcModeClockHigh = 0x08;
constexpr uint8_t kDsmcModeShortDelays = 0x10;
constexpr uint8_t kDsmcModeOption = 0x40;
constexpr uint8_t kDsmcModeClockBits = 0x1c;

// Codes of dsmc0_SignalProtocol.
constexpr uint8_t kDsmcSignalEvent = 0x1;
constexpr uint8_t kDsmcSignalSlept = 0x2;
constexpr uint8_t kDsmcSignalWoken = 0x4;
constexpr uint8_t kDsmcSignalHeci = 0x8;

// Sleep voter bit of the SIM interface.
constexpr uint32_t kDsmcSleepVoter = 1u << 10;
// Event bit of HSMC's task that the driver posts.
constexpr uint8_t kDsmcEventBit = 1;

using DsmcCallback = void (*)(void);

extern "C" {

int dsmc0_StartReceiveThread(void);
void dsmc0_Start(void);
void dsmc0_SetTaskNumbers(void);
void dsmc0_SetBaudRate(uint8_t rate);
void dsmc0_ReadStatus(void);
int dsmc0_IsCardPresent(void);
// Whether the protocol event being served is a presence change the
// receive thread signalled: 0 no, 1 the card taken out, 2 a card inserted
// (also a card changed for another), -1 one that a later change supersedes.
int dsmc0_TakePresenceChange(void);
void dsmc0_ApplyMode(void);
void dsmc0_SetClockMode(uint8_t bits);
void dsmc0_PowerDownInterface(void);
void dsmc0_SleepCard(void);
void dsmc0_WakeCard(void);
void dsmc0_SetVoltage(int level);
void dsmc0_Send(int count, const uint8_t* buffer);
void dsmc0_Receive(int count, uint8_t* buffer);
void dsmc0_12WriteControlRegister(uint32_t value);
void dsmc0_SignalProtocol(uint8_t code);
// The sleep vote of a card put to sleep since, withdrawn from the caller's
// task (HSMC's, on the driver's event) rather than the board clock's thread.
void dsmc0_WithdrawDueSleepVote(void);
uint32_t dsmc0_GetErrorState(void);
void dsmc0_ResetInterface(void);
uint16_t dsmc0_ReadInterruptStatus(void);
uint32_t dsmc0_ReadControlRegister(void);
void dsmc0_SetControlBits(uint32_t mask);
void dsmc0_ClearControlBits(uint32_t mask);
void dsmc0_SetResetLine(int level);
void dsmc0_SetReceiveLength(int count);
void dsmc0_SetWaitingTime(uint32_t value);

}  // extern "C"

// The function the receive thread calls when the next transfer completes.
void dsmc0_SetCallback(DsmcCallback callback);
// Interface mode byte, clock-stop permission, card status byte.
uint8_t dsmc0_Mode();
void dsmc0_SetModeBits(uint8_t set, uint8_t clear);
void dsmc0_SetClockStopPermitted(uint8_t permitted);
uint8_t dsmc0_CardStatus();
void dsmc0_SetLinkState(uint32_t state);
// The control register value dsmc0_ApplyMode writes for a mode byte.
uint32_t dsmc0_ControlForMode(uint8_t mode);
// Asks the receive thread to end, wakes it and waits; closes the device.
void dsmc0_StopReceiveThread();
