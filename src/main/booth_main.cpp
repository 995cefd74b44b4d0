// The booth runtime. Its roles (desktop supervisor, managed booth, stand-alone server) arrive with
// the console; until then it only says what it is.
#include <cstdio>

int main() {
  std::fprintf(stderr, "Pellora Lighting Booth: the console is not part of this build yet.\n");
  return 1;
}
