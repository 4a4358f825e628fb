// Defence codes of FVMI and of the synchronous request to the flash
// writer. All are blocking.
#pragma once

#include <cstdint>

// A request whose answer did not come in time or came of another kind.
constexpr uint32_t kFvmiDefUnexpectedAnswer = 0x4e050108;
// Deliveries to FVMI: no message, not from FMM, no valid task word.
constexpr uint32_t kFvmiDefNoMessage = 0x4e05020b;
constexpr uint32_t kFvmiDefNotFmm = 0x4e050209;
constexpr uint32_t kFvmiDefBadTask = 0x4e05020a;

// ERR answers, by error type.
constexpr uint32_t kFvmiDefErrType7 = 0x4e0c0201;
constexpr uint32_t kFvmiDefErrType9 = 0x4e0c0202;
constexpr uint32_t kFvmiDefErrType5 = 0x4e0c0203;
constexpr uint32_t kFvmiDefErrType12 = 0x4e0c0204;
constexpr uint32_t kFvmiDefErrType13 = 0x4e0c0205;
constexpr uint32_t kFvmiDefErrType2 = 0x4e0c0206;
constexpr uint32_t kFvmiDefErrType8 = 0x4e0c0207;
// An error type without a row, or an ERR answer too short to hold one.
constexpr uint32_t kFvmiDefUnknownErrorType = 0x4e0c020c;
