// UTC offsets: check, apply and remove, the difference of two offsets.
#include "handset_app/hw/date/clk_date.h"
#include "handset_app/hw/date/clk_date_internal.h"

using clk_detail::Quarters;
using clk_detail::ValidOffset;

namespace {

void AddQuarters(uint32_t q, PackedDateTime* v) {
  clk_AddInterval(clk_Make(0, 0, 0, q / 4, (q % 4) * 15), v);
}

void SubtractQuarters(uint32_t q, PackedDateTime* v) {
  clk_SubtractHours(q / 4, v);
  clk_SubtractMinutes((q % 4) * 15, v);
}

}  // namespace

bool clk_IsValidOffset(UtcOffset offset) { return ValidOffset(offset); }

PackedDateTime clk_ApplyTimeZoneOffset(UtcOffset offset, PackedDateTime value) {
  if (!clk_IsValidPackedDateTime(&value) || !ValidOffset(offset)) {
    clk_ReportClockError(kClkErrApplyOffset);
    return value;
  }
  if (offset & kClkOffsetWest) {
    SubtractQuarters(Quarters(offset), &value);
  } else {
    AddQuarters(Quarters(offset), &value);
  }
  return value;
}

PackedDateTime clk_RemoveTimeZoneOffset(UtcOffset offset, PackedDateTime value) {
  if (!clk_IsValidPackedDateTime(&value) || !ValidOffset(offset)) {
    clk_ReportClockError(kClkErrRemoveOffset);
    return value;
  }
  if (offset & kClkOffsetWest) {
    AddQuarters(Quarters(offset), &value);
  } else {
    SubtractQuarters(Quarters(offset), &value);
  }
  return value;
}

PackedDateTime clk_ValueApplyTimeZoneOffset(PackedDateTime value, UtcOffset offset) {
  return clk_ApplyTimeZoneOffset(offset, value);
}

PackedDateTime clk_ValueRemoveTimeZoneOffset(PackedDateTime value, UtcOffset offset) {
  return clk_RemoveTimeZoneOffset(offset, value);
}

UtcOffset clk_OffsetDifference(UtcOffset a, UtcOffset b) {
  if (!ValidOffset(a) || !ValidOffset(b)) return 0;
  int sa = (a & kClkOffsetWest) ? -static_cast<int>(Quarters(a)) : static_cast<int>(Quarters(a));
  int sb = (b & kClkOffsetWest) ? -static_cast<int>(Quarters(b)) : static_cast<int>(Quarters(b));
  int d = sb - sa;
  return clk_MakeOffset(d < 0, static_cast<uint32_t>(d < 0 ? -d : d));
}
