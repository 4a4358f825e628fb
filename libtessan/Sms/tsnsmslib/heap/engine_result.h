// The engine's result codes: every engine operation answers one.
#pragma once

#include <cstdint>

using EngineResult = uint32_t;

inline constexpr EngineResult kEngineOk = 0;
inline constexpr EngineResult kEngineOutOfMemory = 1;
inline constexpr EngineResult kEngineNoSoftkey = 2;
// No record, or no object at the index asked for.
inline constexpr EngineResult kEngineNoRecord = 2;
inline constexpr EngineResult kEngineNothingToActOn = 5;
// A record that is not the object an operation asks for.
inline constexpr EngineResult kEngineWrongObject = 11;
inline constexpr EngineResult kEngineStoreNoRoom = 16;
inline constexpr EngineResult kEngineRowNotServed = 17;
inline constexpr EngineResult kEngineNoDirectoryEntry = 18;
inline constexpr EngineResult kEngineNotFound = 19;
inline constexpr EngineResult kEngineBadMailboxKind = 28;
inline constexpr EngineResult kEngineNumberConversion = 29;
inline constexpr EngineResult kEngineResourceMissing = 30;
inline constexpr EngineResult kEngineStoreReadFailed = 56;
inline constexpr EngineResult kEngineStoreWriteRefused = 57;
inline constexpr EngineResult kEngineRefused = 60;
inline constexpr EngineResult kEngineStoreEraseRefused = 64;
inline constexpr EngineResult kEngineStoreStarted = 68;
inline constexpr EngineResult kEngineErrorStateHandled = 69;
inline constexpr EngineResult kEngineClosed = 72;
inline constexpr EngineResult kEngineStoreChecksum = 74;
inline constexpr EngineResult kEngineNotOutgoing = 76;
inline constexpr EngineResult kEngineMediaNotSupported = 77;
inline constexpr EngineResult kEngineRingtoneRefused = 80;
inline constexpr EngineResult kEngineIdle = 81;

// Codec results: a malformed TPDU or stream, a received segment the store
// had no room for.
inline constexpr EngineResult kEngineMalformedTpdu = 15;
inline constexpr EngineResult kEngineStoreFull = 71;
// A received segment whose user data header is malformed (the code of
// out of memory).
inline constexpr EngineResult kEngineBadUserDataHeader = 1;

// Content results: bad or unsupported content (a dropped element, a bad
// compressed block, a smart message not understood), an object that
// cannot be sent, two media tags side by side.
inline constexpr EngineResult kEngineBadContent = 4;
inline constexpr EngineResult kEngineCannotSend = 11;
inline constexpr EngineResult kEngineMediaNeighbours = 82;
// A submission the device did not take, or reported as failed.
inline constexpr EngineResult kEngineSubmitFailed = 78;
