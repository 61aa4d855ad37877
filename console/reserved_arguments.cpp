#include "reserved_arguments.h"

const ReservedSpelling RESERVED_SPELLINGS[] = {
    {"/?", ReservedArgument::Help},          {"-?", ReservedArgument::Help},
    {"/h", ReservedArgument::Help},          {"-h", ReservedArgument::Help},
    {"/help", ReservedArgument::Help},       {"-help", ReservedArgument::Help},
    {"--help", ReservedArgument::Help},      {"--version", ReservedArgument::Version},
    {"-version", ReservedArgument::Version}, {"/version", ReservedArgument::Version},
    {"--json", ReservedArgument::Json},      {"-json", ReservedArgument::Json},
    {"/json", ReservedArgument::Json},
};
const size_t RESERVED_SPELLING_COUNT = sizeof RESERVED_SPELLINGS / sizeof RESERVED_SPELLINGS[0];

ReservedArgument ReservedArgumentOf(const char* argument, const WCHAR* unheld) {
  if (!argument || unheld) return ReservedArgument::None;
  for (const ReservedSpelling& reserved : RESERVED_SPELLINGS) {
    if (_stricmp(argument, reserved.spelling) == 0) return reserved.meaning;
  }
  return ReservedArgument::None;
}
