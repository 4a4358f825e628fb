// A growable string of at most 4095 characters, and small number and text
// conversions. A string may hold a password: every buffer it frees is
// wiped first.
#pragma once

#include <cstdint>

class CString {
 public:
  static constexpr int kInitialCapacity = 32;
  static constexpr int kMaxCapacity = 4096;

  CString();
  CString(const char* text);  // NOLINT: converts like the text it holds
  CString(const CString& other);
  virtual ~CString();

  // A null text prints an error and changes nothing; a text that does not
  // fit leaves the string empty.
  void Copy(const char* text);
  CString& operator=(const char* text);
  CString& operator=(const CString& other);
  // Refused without change when the result would exceed 4095 characters.
  void Append(const char* text);
  void Empty();
  bool IsEmpty() const { return mLength == 0; }
  // 1 when both hold the same text.
  int Compare(const CString& other) const;
  bool operator==(const CString& other) const { return Compare(other) == 1; }
  bool operator==(const char* text) const;
  bool operator!=(const CString& other) const { return !(*this == other); }
  bool operator!=(const char* text) const { return !(*this == text); }
  int GetLength() const { return mLength; }
  int GetCapacity() const { return mCapacity; }
  char* GetBuffer() { return mBuffer; }
  const char* GetBuffer() const { return mBuffer; }
  operator char*() { return mBuffer; }

 private:
  int mLength = 0;
  int mCapacity = 0;
  char* mBuffer = nullptr;
};

// The decimal text of the value.
void IntToStr(int value, CString& out);
// The first number in the text (a "-" just before a digit makes it
// negative); 0 when there is none.
int StrToInt(const char* text);
// 1 for no text, an empty text or spaces only.
int IsBlank(const char* text);

uint32_t HostToNetworkLong(uint32_t v);
uint16_t HostToNetworkShort(uint16_t v);
uint32_t NetworkToHostLong(uint32_t v);
uint16_t NetworkToHostShort(uint16_t v);

// Print and log sinks that do nothing.
int noprint(const char* fmt, ...);
int nolog(...);
