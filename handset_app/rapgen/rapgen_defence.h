// Defence codes of the application message router, all non-blocking. Each
// refused request gives two defences: the code, then its detail.
#pragma once

#include <cstdint>

// A broadcast confirmation whose indication has no broadcast row.
constexpr uint32_t kRapDefConfirmationWithoutRow = 0xcf010101;

// rap1_2SendAppiMessageToNextProcess; detail: id << 16 | application, or
// the row for a row of every subscriber.
constexpr uint32_t kRapDefNextRowMode = 0xcf010200;
constexpr uint32_t kRapDefNextNoRow = 0xcf010201;
constexpr uint32_t kRapDefNextNotInd = 0xcf010202;

// rap1_3RegisterForMsg. An unknown application: kRapDefRegister, detail
// id << 16 | application. A bad mode: kRapDefRegisterMode, detail
// kRapDefRegister | mode. A list element: detail id << 16 | its index; a
// bad flag: detail kRapDefFlag | flag.
constexpr uint32_t kRapDefRegister = 0xcf010300;
constexpr uint32_t kRapDefRegisterFlag = 0xcf010301;
constexpr uint32_t kRapDefRegisterNoRow = 0xcf010302;
constexpr uint32_t kRapDefRegisterNotInd = 0xcf010303;
constexpr uint32_t kRapDefRegisterMode = 0xcf010304;
constexpr uint32_t kRapDefFlag = 0xcf010000;
