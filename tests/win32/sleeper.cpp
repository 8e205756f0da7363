// Stands in for another program of the user: waits a minute and ends with 0.
#include <windows.h>

int main() {
  Sleep(60000);
  return 0;
}
