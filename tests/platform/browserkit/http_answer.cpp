// Prints the credentials answering a challenge:
//   plat_http_answer CHALLENGE USER PASSWORD METHOD URI
// the first challenge of the header value, Basic or Digest (a new cnonce).
#include <cstdio>
#include <string>

#include "platform/browserkit/http_auth.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: plat_http_answer CHALLENGE USER PASSWORD METHOD URI\n");
    return 2;
  }
  const std::vector<HttpChallenge> c = HttpChallengesParse(argv[1]);
  if (c.empty()) return 1;
  std::string out;
  if (c[0].scheme == "basic") out = HttpBasicCredentials(argv[2], argv[3]);
  else out = HttpDigestCredentials(c[0], argv[2], argv[3], HttpDigestRequest{argv[4], argv[5], "", HttpDigestNewCnonce(), 1});
  if (out.empty()) return 1;
  std::printf("%s\n", out.c_str());
  return 0;
}
