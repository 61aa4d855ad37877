#include <cstdio>

#include "console_explanations.h"

void ExplainFailedFirmwareQuery(uint32_t status) {
  fprintf(stderr,
          "Kivmod: GetFirmwareInfo failed with status %lu: the numbers shown are not the "
          "module's firmware\n",
          static_cast<unsigned long>(status));
}
