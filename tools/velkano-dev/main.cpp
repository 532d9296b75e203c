#include <cstdio>

int main(int argc, char** argv) {
  (void)argv;
  if (argc < 2) {
    std::fputs("usage: velkano-dev COMMAND ...\n", stderr);
    return 1;
  }
  return 1;
}
