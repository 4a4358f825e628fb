// The registration error codes and the status line each one shows.
#pragma once

// Registration error codes that have a status line (0 to 43); 44 and 45
// (discovery failures of the handset's own) have none.
inline constexpr int kRegErrorCodes = 44;
// Status lines 0 (empty) to 24.
inline constexpr int kRegErrorLines = 25;
// Codes from this one on show no error text when registration fails.
inline constexpr int kRegErrorShownBelow = 31;

// One status line: the UI text shown to the user (0: none) and the English
// text of the log.
struct RegErrorLine {
  int textId;
  const char* log;
};

// The status line of each code 0 to 43.
extern const int RRJtoLineText[kRegErrorCodes];
// The status line of a code; line 0 (empty) for a code without a line.
const RegErrorLine& mHAL_ras_RegErrorLineOf(int code);
