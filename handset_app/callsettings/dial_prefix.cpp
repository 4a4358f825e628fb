#include "handset_app/callsettings/dial_prefix.h"

#include <cstdio>
#include <cstring>

extern "C" {

void set0_StripInternationalPrefix(char* number) {
  char prefix[8];
  std::snprintf(prefix, sizeof prefix, "+%d", 39);
  const size_t n = strnlen(number, 99), p = std::strlen(prefix);
  if (n <= p || std::strncmp(number, prefix, p) != 0) return;
  std::memmove(number, number + p, n - p);
  number[n - p] = '\0';
  std::printf("Changed phone number=%s\n", number);
}

}  // extern "C"
