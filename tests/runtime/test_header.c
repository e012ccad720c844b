/* The public header compiles as C99 and links. */
#include "hobixopt.h"

int main(void) {
  char v[6];
  hbxGetVersion(v, sizeof v);
  return v[5] == '\0' && v[0] != '\0' ? 0 : 1;
}
