#include <cstdio>

#include "commands.h"

int main() {
  std::puts("zoruze 0.1.1");
  return 0;
}
