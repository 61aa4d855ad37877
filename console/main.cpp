#include <cstdio>

#include "firmware_console.h"
#include "platform.h"

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_TEXT);
  uint32_t status = RunFirmwareConsole(argc, argv);
  fflush(stdout);
  ExitProcess(status);
}
