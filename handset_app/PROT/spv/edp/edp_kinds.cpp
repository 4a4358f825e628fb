// The editor kinds' operations by kind.
#include "handset_app/PROT/spv/edp/edp_kinds.h"
#include "handset_app/PROT/spv/edp/edp_text.h"
#include "handset_app/PROT/spv/edp/edp4_p9.h"

namespace {

using namespace edp_ops;

// The predictive kinds edit through their field; these operations only
// take their arguments.
void P9Add(EdpEditor*, uint8_t, uint8_t) {}
void P9Clear(EdpEditor*, uint8_t) {}
void P9Move(EdpEditor*, uint8_t) {}
const EdpKindRow kP9Row{edp4_StartP9Editor, P9Add, P9Clear, P9Move, P9Move};

const EdpKindRow kNumericRow{NumericInit, AddDigit, ClearNumeric, edp_MoveLeft, edp_MoveRight};
const EdpKindRow kAlphaRow{AlphaInit, AddChar, ClearChar, edp_MoveLeft, edp_MoveRight};
const EdpKindRow kPhoneRow{PhoneInit, AddPhoneDigit, ClearPhoneDigit, edp_MoveLeft, edp_MoveRight};
const EdpKindRow kPhoneRestrictedRow{PhoneInit, AddPhoneDigit, ClearPhoneRestricted, MoveLeftRestricted,
                                     edp_MoveRight};

const EdpKindRow kKinds[26] = {
    kNumericRow,
    kPhoneRow,
    kPhoneRestrictedRow,
    kPhoneRow,
    kPhoneRestrictedRow,
    kPhoneRow,
    kAlphaRow,
    {PasswordInit, AddPasswordDigit, ClearPasswordDigit, edp_MoveLeft, edp_MoveRight},
    {DateInit, AddDateDigit, nullptr, DateLeft, DateRight},
    {TimeInit, AddTimeDigit, nullptr, TimeLeft, TimeRight},
    {TimeStepInit, TimeStepAdd, nullptr, TimeDown, TimeUp},
    {CalculatorInit, AddCalculatorKey, ClearCalculator, CalculatorLeft, CalculatorRight},
    {ConversionInit, AddConversionKey, ClearConversion, ConversionLeft, ConversionRight},
    {NumericInit, AddDigitWithPoint, ClearNumeric, edp_MoveLeft, edp_MoveRight},
    kPhoneRow,
    kNumericRow,
    {AddressInit, AddAddressDigit, ClearAddressDigit, AddressLeft, AddressRight},
    kAlphaRow,
    {AlphaInit, nullptr, nullptr, nullptr, nullptr},
    kP9Row,
    kP9Row,
    kP9Row,
    kP9Row,
    kP9Row,
    kP9Row,
    kP9Row,
};

}  // namespace

const EdpKindRow& edp_KindRow(uint8_t kind) {
  static const EdpKindRow kNone{nullptr, nullptr, nullptr, nullptr, nullptr};
  return kind < 26 ? kKinds[kind] : kNone;
}
