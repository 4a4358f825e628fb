// A list of owned zero-terminated strings, split from a text.
#pragma once

#include "libmerrow/foundation/clist.h"
#include "libmerrow/foundation/cstring.h"

class CListOfString {
 public:
  CListOfString() = default;
  CListOfString(const char* text, const char* delimiters);
  ~CListOfString();
  CListOfString(const CListOfString&) = delete;
  CListOfString& operator=(const CListOfString&) = delete;

  // Appends every non-empty run between delimiter characters.
  void Parse(const char* text, const char* delimiters);
  static bool IsDelimiter(char c, const char* delimiters);
  // 0, or -1 when the list is empty.
  int RemoveHead(CString& out);
  int RemoveTail(CString& out);
  // The position, or 0 when the string has no buffer.
  int AddHead(CString& text);
  int AddTail(CString& text);
  int GetLength() { return mList.GetListLength(); }

 private:
  static char* Duplicate(const char* text, size_t length);
  CList mList;
};
