// The text form's steps that the printer and the parser share.
#pragma once

#include <string>
#include <vector>

#include "platform/asn1/value_access.h"

#define TEXT_TRY(expr)          \
  do {                          \
    int rc_ = (expr);           \
    if (rc_ != kOk) return rc_; \
  } while (0)

namespace plat::asn1::text_detail {

// Presence-bit number of each optional field and addition; -1 for the others.
bool SequenceBits(const Type& t, std::vector<int>* bits);
void AppendUtf8(std::string* out, char32_t c);

}  // namespace plat::asn1::text_detail
