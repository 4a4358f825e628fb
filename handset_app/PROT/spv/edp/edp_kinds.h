// The editor kinds' operations (edp1.cpp: the kinds typed key by key;
// edp1_fields.cpp: the kinds that edit a field) and the row of each kind.
#pragma once

#include <cstdint>

#include "handset_app/PROT/spv/edp/edp_internal.h"

// The operations of a kind; a row of null operations beyond the kinds.
const EdpKindRow& edp_KindRow(uint8_t kind);

namespace edp_ops {

void NumericInit(EdpEditor* ed);
void AddDigit(EdpEditor* ed, uint8_t value, uint8_t press);
void AddDigitWithPoint(EdpEditor* ed, uint8_t value, uint8_t press);
void ClearNumeric(EdpEditor* ed, uint8_t mode);
void PhoneInit(EdpEditor* ed);
void AddPhoneDigit(EdpEditor* ed, uint8_t value, uint8_t press);
void ClearPhoneDigit(EdpEditor* ed, uint8_t mode);
void ClearPhoneRestricted(EdpEditor* ed, uint8_t mode);
void MoveLeftRestricted(EdpEditor* ed, uint8_t press);
void PasswordInit(EdpEditor* ed);
void AddPasswordDigit(EdpEditor* ed, uint8_t value, uint8_t press);
void ClearPasswordDigit(EdpEditor* ed, uint8_t mode);
void AlphaInit(EdpEditor* ed);
void AddChar(EdpEditor* ed, uint8_t value, uint8_t press);
void ClearChar(EdpEditor* ed, uint8_t mode);

void DateInit(EdpEditor* ed);
void AddDateDigit(EdpEditor* ed, uint8_t value, uint8_t press);
void DateLeft(EdpEditor* ed, uint8_t press);
void DateRight(EdpEditor* ed, uint8_t press);
void TimeInit(EdpEditor* ed);
void AddTimeDigit(EdpEditor* ed, uint8_t value, uint8_t press);
void TimeLeft(EdpEditor* ed, uint8_t press);
void TimeRight(EdpEditor* ed, uint8_t press);
void TimeStepInit(EdpEditor* ed);
void TimeStepAdd(EdpEditor* ed, uint8_t value, uint8_t press);
void TimeDown(EdpEditor* ed, uint8_t press);
void TimeUp(EdpEditor* ed, uint8_t press);
void CalculatorInit(EdpEditor* ed);
void AddCalculatorKey(EdpEditor* ed, uint8_t value, uint8_t press);
void ClearCalculator(EdpEditor* ed, uint8_t mode);
void CalculatorLeft(EdpEditor* ed, uint8_t press);
void CalculatorRight(EdpEditor* ed, uint8_t press);
void ConversionInit(EdpEditor* ed);
void AddConversionKey(EdpEditor* ed, uint8_t value, uint8_t press);
void ClearConversion(EdpEditor* ed, uint8_t mode);
void ConversionLeft(EdpEditor* ed, uint8_t press);
void ConversionRight(EdpEditor* ed, uint8_t press);
void AddressInit(EdpEditor* ed);
void AddAddressDigit(EdpEditor* ed, uint8_t value, uint8_t press);
void ClearAddressDigit(EdpEditor* ed, uint8_t mode);
void AddressLeft(EdpEditor* ed, uint8_t press);
void AddressRight(EdpEditor* ed, uint8_t press);

}  // namespace edp_ops
