// The statuses a run ends with that are Kivmod's own, not the library's.
// Each is a Windows error code, so that a script reads it in Windows' own
// words; every other status is the library's, passed on as it is (and may
// equal one of these: only the output tells which). Every layer, the tests
// and the fuzzer take them from here, and the README's exit-status table
// lists each of them (the readme_statuses check holds it to this list).
// It lives beside the platform's services because every layer includes those.
#pragma once

#include <cstdint>

// X(NAME, value, Windows' name for it, what a run that ends with it did)
// clang-format off
#define KIVMOD_STATUSES(X)                                                                     \
  X(STATUS_RUN_SUCCEEDED, 0U, "ERROR_SUCCESS",                                                 \
    "the request was initiated; or, without a request, the last library call succeeded")       \
  X(STATUS_OUTPUT_NOT_WRITTEN, 29U, "ERROR_WRITE_FAULT",                                       \
    "standard output could not be written in full, in a run that would otherwise have "        \
    "ended with 0")                                                                            \
  X(STATUS_BAD_ARGUMENTS, 160U, "ERROR_BAD_ARGUMENTS",                                         \
    "the command line held arguments but no request was made")                                 \
  X(STATUS_PATH_TOO_LONG, 206U, "ERROR_FILENAME_EXCED_RANGE",                                  \
    "the folder asked for does not fit Kivmod's path buffer; nothing was asked of the "        \
    "library")                                                                                 \
  X(STATUS_LIBRARY_UNAVAILABLE, 999U, "",                                                      \
    "QCWWAN.dll cannot be found, cannot be loaded, or lacks one of its sixteen entry points")  \
  X(STATUS_ENDED_BY_LIBRARY, 1067U, "ERROR_PROCESS_ABORTED",                                   \
    "QCWWAN.dll ended the run from inside a call")
// clang-format on

#define KIVMOD_DEFINE_STATUS(name, value, windowsName, meaning) constexpr uint32_t name = value;
KIVMOD_STATUSES(KIVMOD_DEFINE_STATUS)

// The codes a run ends with on Windows when the library aborts or is
// interrupted inside a call, chosen by Kivmod as the system would end such a
// program; a crash ends with the exception's own code (0xC0000005 and the
// like), and Linux ends by the signal itself.
// clang-format off
#define KIVMOD_ABNORMAL_STATUSES(X)                                                            \
  X(STATUS_ABORTED_IN_LIBRARY, 0x40000015U, "STATUS_FATAL_APP_EXIT", "abort")                  \
  X(STATUS_INTERRUPTED_IN_LIBRARY, 0xC000013AU, "STATUS_CONTROL_C_EXIT", "Ctrl+C")
// clang-format on
KIVMOD_ABNORMAL_STATUSES(KIVMOD_DEFINE_STATUS)
#undef KIVMOD_DEFINE_STATUS

// The statuses the example deployment scripts (packaging/examples) end with
// of their own, when Kivmod could not run or its report could not be had;
// otherwise they end with Kivmod's status, or with 160 when they asked it
// for no request. Windows codes too, as a deployment system reads them; the
// scripts' README table lists each, and the tests take them from here.
// clang-format off
#define KIVMOD_SCRIPT_STATUSES(X)                                                              \
  X(SCRIPT_KIVMOD_NOT_RUN, 9009U, "",                                                          \
    "there is no Kivmod.exe where the script looks, or it could not be started; as cmd ends "  \
    "for a program it cannot find")                                                            \
  X(SCRIPT_NO_FOLDER_FOR_REPORT, 82U, "ERROR_CANNOT_MAKE",                                     \
    "request-firmware.cmd could not make a folder of its own in TEMP for Kivmod's report; "    \
    "Kivmod was not run")                                                                      \
  X(SCRIPT_REPORT_NOT_READ, 30U, "ERROR_READ_FAULT",                                           \
    "Kivmod ended with 0, but its report could not be read in full; the request may have "     \
    "gone through")
// clang-format on
#define KIVMOD_DEFINE_STATUS(name, value, windowsName, meaning) constexpr uint32_t name = value;
KIVMOD_SCRIPT_STATUSES(KIVMOD_DEFINE_STATUS)
#undef KIVMOD_DEFINE_STATUS

// Not Kivmod's but the library's: UpgradeFirmwareA's other way of saying
// that it initiated the change, which a run reports as success (0).
constexpr uint32_t STATUS_UPGRADE_ALSO_INITIATED = 27;
