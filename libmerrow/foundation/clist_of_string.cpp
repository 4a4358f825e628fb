#include "libmerrow/foundation/clist_of_string.h"

#include <cstring>

CListOfString::CListOfString(const char* text, const char* delimiters) {
  Parse(text, delimiters);
}

CListOfString::~CListOfString() {
  while (mList.GetListLength() > 0) delete[] static_cast<char*>(mList.Delete(0));
}

char* CListOfString::Duplicate(const char* text, size_t length) {
  auto* copy = new char[length + 1];
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

bool CListOfString::IsDelimiter(char c, const char* delimiters) {
  if (c == '\0' || delimiters == nullptr) return false;
  return std::strchr(delimiters, c) != nullptr;
}

void CListOfString::Parse(const char* text, const char* delimiters) {
  if (text == nullptr) return;
  const char* run = text;
  for (const char* p = text;; ++p) {
    if (*p == '\0' || IsDelimiter(*p, delimiters)) {
      if (p > run) mList.Insert(Duplicate(run, static_cast<size_t>(p - run)), -1);
      if (*p == '\0') return;
      run = p + 1;
    }
  }
}

int CListOfString::RemoveHead(CString& out) {
  if (mList.GetListLength() == 0) return -1;
  char* text = static_cast<char*>(mList.Delete(0));
  out = text;
  delete[] text;
  return 0;
}

int CListOfString::RemoveTail(CString& out) {
  if (mList.GetListLength() == 0) return -1;
  char* text = static_cast<char*>(mList.Delete(-1));
  out = text;
  delete[] text;
  return 0;
}

int CListOfString::AddHead(CString& text) {
  if (text.GetBuffer() == nullptr) return 0;
  return mList.Insert(Duplicate(text.GetBuffer(), static_cast<size_t>(text.GetLength())), 0);
}

int CListOfString::AddTail(CString& text) {
  if (text.GetBuffer() == nullptr) return 0;
  return mList.Insert(Duplicate(text.GetBuffer(), static_cast<size_t>(text.GetLength())), -1);
}
