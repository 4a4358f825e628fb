#include "libmerrow/foundation/cstring.h"

#include <arpa/inet.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// The text may be a password: a buffer is wiped before it is freed.
void Release(char* buffer, int capacity) {
  explicit_bzero(buffer, static_cast<size_t>(capacity));
  delete[] buffer;
}

}  // namespace

CString::CString() : mCapacity(kInitialCapacity), mBuffer(new char[kInitialCapacity]()) {}

CString::CString(const char* text) : CString() {
  if (text != nullptr) Copy(text);
}

CString::CString(const CString& other) : CString() { Copy(other.mBuffer); }

CString::~CString() { Release(mBuffer, mCapacity); }

void CString::Copy(const char* text) {
  if (text == nullptr) {
    printf("%s() - ERROR: CString - copying a NULL string\n", "Copy");
    return;
  }
  if (text == mBuffer) return;
  const size_t n = std::strlen(text);
  if (n < static_cast<size_t>(mCapacity)) {
    std::memcpy(mBuffer, text, n + 1);
    mLength = static_cast<int>(n);
    return;
  }
  Empty();
  Append(text);
}

CString& CString::operator=(const char* text) {
  Copy(text);
  return *this;
}

CString& CString::operator=(const CString& other) {
  if (this != &other) Copy(other.mBuffer);
  return *this;
}

void CString::Append(const char* text) {
  if (text == nullptr) return;
  const size_t added = std::strlen(text);
  if (added >= static_cast<size_t>(kMaxCapacity)) return;
  const int need = mLength + static_cast<int>(added);
  if (need >= mCapacity) {
    int capacity = mCapacity;
    while (need >= capacity) capacity *= 2;
    if (capacity > kMaxCapacity) return;
    auto* fresh = new char[static_cast<size_t>(capacity)]();
    std::memcpy(fresh, mBuffer, static_cast<size_t>(mLength));
    Release(mBuffer, mCapacity);
    mBuffer = fresh;
    mCapacity = capacity;
  }
  std::memmove(mBuffer + mLength, text, added);
  mLength = need;
  mBuffer[mLength] = '\0';
}

void CString::Empty() {
  std::memset(mBuffer, 0, static_cast<size_t>(mCapacity));
  mLength = 0;
}

int CString::Compare(const CString& other) const {
  return mLength == other.mLength && std::strcmp(mBuffer, other.mBuffer) == 0 ? 1 : 0;
}

bool CString::operator==(const char* text) const {
  return text != nullptr && static_cast<size_t>(mLength) == std::strlen(text) &&
         std::strcmp(mBuffer, text) == 0;
}

void IntToStr(int value, CString& out) {
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  out = text;
}

int StrToInt(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p != '\0' && !(*p >= '0' && *p <= '9')) ++p;
  if (*p == '\0') return 0;
  const bool negative = p > text && p[-1] == '-';
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

int IsBlank(const char* text) {
  if (text == nullptr) return 1;
  for (; *text != '\0'; ++text) {
    if (*text != ' ') return 0;
  }
  return 1;
}

uint32_t HostToNetworkLong(uint32_t v) { return htonl(v); }
uint16_t HostToNetworkShort(uint16_t v) { return htons(v); }
uint32_t NetworkToHostLong(uint32_t v) { return ntohl(v); }
uint16_t NetworkToHostShort(uint16_t v) { return ntohs(v); }

int noprint(const char*, ...) { return 0; }
int nolog(...) { return 0; }
