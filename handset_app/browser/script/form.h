// Form submission bodies: "application/x-www-form-urlencoded" (measured,
// then written), "multipart/form-data" and, over a WSP proxy, the WSP
// multipart "application/vnd.wap.multipart.form-data".
#pragma once

#include <cstdint>
#include <string>

#include "handset_app/browser/core/base/heap.h"

inline constexpr const char kFormBoundary[] = "--RE.Zizizur.Boundary";
// Postfields a multipart body takes at most.
inline constexpr int kFormMaxMultipartPostfields = 128;

// Builds the body of a task's submission: its postdata, else its
// postfields then the page's fields ("name=value" pairs joined by "&",
// escaped; fieldKinds one character a pair, "f" a file picked by the
// user). A multipart body's Content-Type goes to *headersInOut (a header
// list, made when kNoMID). The variables of `varsFrom` (an interaction,
// or kNoMID) fill the "$(name)" references of the postfields and postdata.
// 1 on success (*bodyOut kNoMID when there is nothing to send), 0 when a
// file field cannot be read.
int FormBuildBody(HZN32MID deck, uint32_t taskElement, HZN32MID pageFields, HZN32MID fieldKinds, int multipart,
                  HZN32MID* headersInOut, int charset, HZN32MID* bodyOut, HZN32MID varsFrom = kNoMID);

// A value converted to the submission charset (UTF-16 forms with their
// byte order mark) and, unless multipart, escaped; `fromPageFields`
// values are unescaped first. A failed conversion keeps the text.
std::string FormValueEncode(const std::string& text, int charset, bool fromPageFields, bool multipart);
