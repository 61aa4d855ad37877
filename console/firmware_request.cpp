#include <cstdio>
#include <cstring>

#include "command_line.h"
#include "console_explanations.h"
#include "firmware_console.h"
#include "json_document.h"
#include "modem_library.h"
#include "request_folder.h"
#include "reserved_arguments.h"
#include "shown_text.h"
#include "standard_output.h"

// A JSON run notes the folder for its document instead.
static void ReportUpgradeError(JsonDocument* document, uint32_t status, const ShownFolder& folder) {
  NoteJsonRequestFolder(document, folder);
  if (document) return;
  char heading[64];
  snprintf(heading, sizeof heading, "\r\nError %lu in upgrading firmware from path:\r\n",
           static_cast<unsigned long>(status));
  WriteOutputText(heading);
  ShowFolder(stdout, folder);
  WriteOutputText("\r\n");
  WriteOutputText(
      "\r\nPlease ensure that this folder contains the \r\n"
      "proper firmware files (amss.mbn and apps.mbn).\r\n");
}

// A request path that does not fit is refused, never cut: a cut path can
// name another folder that exists, and its firmware is not the one the user
// chose.
static void ReportPathTooLong(RunState* run, const ShownFolder& folder, size_t length,
                              size_t longest) {
  run->lastStatus = STATUS_PATH_TOO_LONG;
  ReportUpgradeError(run->document, run->lastStatus, folder);
  ExplainPathTooLong(folder, length, longest);
}

// An argument refused before the library was asked anything.
static void ReportBadArgument(RunState* run, const ShownFolder& folder) {
  run->lastStatus = STATUS_BAD_ARGUMENTS;
  ReportUpgradeError(run->document, run->lastStatus, folder);
}

// The cause a script is given for a refusal of Kivmod's own.
static UnmadeRequest CauseOf(const RequestAsked& asked) {
  switch (asked.refusal) {
    case RequestRefusal::TooLong:
      return UnmadeRequest::TooLong;
    case RequestRefusal::OutsideTheStore:
      return UnmadeRequest::OutsideTheStore;
    case RequestRefusal::NoShortPath:
      if (asked.error == ERROR_FILE_NOT_FOUND || asked.error == ERROR_PATH_NOT_FOUND) {
        return UnmadeRequest::NoSuchFolder;
      }
      return asked.unheld ? UnmadeRequest::NotInCodePage : UnmadeRequest::ChangedByPath;
    case RequestRefusal::None:
      break;
  }
  return UnmadeRequest::None;
}

// Why the argument was not asked of the library, on both streams.
static void ReportUnasked(RunState* run, const char* argument, const WCHAR* unheld,
                          const RequestAsked& asked) {
  NoteJsonUnmadeRequest(run->document, CauseOf(asked));
  switch (asked.refusal) {
    case RequestRefusal::TooLong:
      ReportPathTooLong(run, asked.shown, asked.length, asked.longest);
      return;
    case RequestRefusal::OutsideTheStore:
      ReportBadArgument(run, asked.shown);
      ExplainNameOutsideTheStore(argument, unheld);
      return;
    case RequestRefusal::NoShortPath:
      ReportBadArgument(run, asked.shown);
      ExplainUnaskableArgument(argument, unheld, asked);
      return;
    case RequestRefusal::None:
      return;
  }
}

static void RequestFirmware(RunState* run, ModemBinding* binding, const char* argument,
                            const WCHAR* unheld) {
  // Too large for the stack: a command line's worth of text in three forms.
  static RequestFolder folder;
  RequestAsked asked;
  AskForRequest(run, argument, unheld, &folder, &asked);
  if (asked.refusal != RequestRefusal::None) {
    ReportUnasked(run, argument, unheld, asked);
    return;
  }
  // Without a store the name stands for a folder of the current folder,
  // which the person may not have meant.
  if (!asked.isPath && !asked.byShortPath && run->nameSlot == 0) ExplainNameWithoutStore(argument);
  if (asked.byShortPath) NoteJsonAskedAs(run->document, run->FirmwarePath);
  const ShownFolder& shown = asked.shown;
  const char* path = run->FirmwarePath;
  run->lastStatus = CallUpgradeFirmwareA(binding, 0, path);
  NoteJsonLibraryAsked(run->document);
  if (run->lastStatus == 0 || run->lastStatus == STATUS_UPGRADE_ALSO_INITIATED) {
    run->lastStatus = 0;
    NoteJsonRequestFolder(run->document, shown);
    if (run->document) return;
    WriteOutputText("\r\nFirmware upgrade initiated from path:\r\n");
    ShowFolder(stdout, shown);
    WriteOutputText("\r\nFirmware will be loaded at next device reset.\r\n");
    WriteOutputText(
        "\r\nPlease ensure not to remove this firmware files\r\n"
        "since the device will not operate afterwards.\r\n");
  } else {
    ReportUpgradeError(run->document, run->lastStatus, shown);
    ExplainRefusedRequest(run->lastStatus, path, shown, argument);
  }
}

static void PrintUsageGuidance(const RunState& run) {
  if (run.document) return;
  WriteOutputText("\r\nTo load a firmware, please call Kivmod\r\nfollowed by the ");
  if (run.subfoldersListed) {
    WriteOutputText("name of one of the\r\nsubfolders listed above (left column)\r\nor by the ");
  }
  WriteOutputText(
      "full path name of a perament\r\nfolder which contains the firmware files\r\n"
      "(amss.mbn and apps.mbn).\r\n");
}

// Why arguments that asked for no folder (the help's aside) made no request.
static UnmadeRequest CauseOfNoRequest(const CommandArguments& arguments, const WCHAR* unheld) {
  if (arguments.count > 2) return UnmadeRequest::SeveralArguments;
  if (arguments.ansi[1][0] == '\0') return UnmadeRequest::EmptyArgument;
  if (ReservedArgumentOf(arguments.ansi[1], unheld) == ReservedArgument::Help) {
    return UnmadeRequest::None;
  }
  return UnmadeRequest::ReservedArgument;
}

// An empty argument (a script's unset variable) names no folder: were it
// taken as a subfolder's name, the library would be asked for the whole
// Packages folder, or for "" without a store. A reserved argument
// (reserved_arguments.h) is never a subfolder's name either; one that does
// not ask for help reaches here only after --json, and is refused.
void RequestFirmwareOrGuide(RunState* run, ModemBinding* binding,
                            const CommandArguments& arguments) {
  char* argument = arguments.count == 2 ? arguments.ansi[1] : nullptr;
  WCHAR* unheld = argument && arguments.unheld ? arguments.unheld[1] : nullptr;
  if (argument) {
    // The UTF-16 form ends in the same quote.
    if (DropQuoteLeftByTrailingBackslash(argument) && unheld) {
      DropQuoteLeftByTrailingBackslash(unheld);
    }
    if (argument[0] != '\0' && ReservedArgumentOf(argument, unheld) == ReservedArgument::None) {
      RequestFirmware(run, binding, argument, unheld);
      return;
    }
  }
  PrintUsageGuidance(*run);
  if (arguments.count >= 2 && arguments.ansi[1]) {
    ExplainArguments(arguments);
    UnmadeRequest cause = CauseOfNoRequest(arguments, unheld);
    if (cause != UnmadeRequest::None) {
      NoteJsonUnmadeRequest(run->document, cause);
      run->lastStatus = STATUS_BAD_ARGUMENTS;
    }
  }
}
