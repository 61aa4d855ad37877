#include "firmware_console.h"
#include "json_document.h"
#include "library_call_watch.h"
#include "modem_library.h"
#include "reserved_arguments.h"
#include "standard_output.h"

// Kivmod's version is written here alone: the build reads it from this line.
static const char BANNER[] =
    "Firmware Manager for Qualcomm Modules\r\nVersion 0.3, Date 2009-02-23\r\n";

// The run binds the library twice: with the module connected for the
// report of its firmware, then for the listing and the request, which need
// the library alone. Each binding is made and released here.
static uint32_t RunPhases(RunState* run, const CommandArguments& arguments) {
  ModemBinding binding = {};
  JsonDocument* document = run->document;
  BeginJsonDocument(document, BANNER);
  if (!document) {
    WriteOutputText(BANNER);
    WriteOutputText("\r\n");
  }
  StartWatchingLibraryCalls();
  run->lastStatus = OpenWwanLibrary(&binding, BindingMode::ConnectModule);
  WriteJsonLibrary(document, run->lastStatus, binding.libraryFile, binding.identity);
  if (run->lastStatus != 0) {
    // A failed open leaves nothing loaded, so nothing to release.
    WriteJsonLoaded(document, run->lastStatus, nullptr);
    if (!document) WriteOutputText("WWAN module is not answering at present.\r\n");
  } else {
    ReportLoadedFirmware(run, &binding);
    CloseWwanLibrary(&binding);
  }
  // Releasing the connected binding asks which device is connected: the
  // document gives the answer, for inventories.
  WriteJsonDevice(document, binding.deviceIdAsked, binding.deviceIdStatus, binding.DeviceIdBuffer);
  run->lastStatus = OpenWwanLibrary(&binding, BindingMode::LibraryOnly);
  bool bound = run->lastStatus == 0;
  if (!bound) {
    if (!document) WriteOutputText("Sorry, QCWWAN.dll is not answering also.\r\n");
  } else {
    ListImageStore(run, &binding);
  }
  EndJsonStore(document);
  if (bound) RequestFirmwareOrGuide(run, &binding, arguments);
  WriteJsonRequest(document, arguments, run->lastStatus, bound);
  CloseWwanLibrary(&binding);
  StopWatchingLibraryCalls();
  return run->lastStatus;
}

uint32_t RunFirmwareConsole(const RunCommand& command) {
  JsonDocument document = {};
  RunState run = {};
  run.document = command.json ? &document : nullptr;
  if (command.versionOnly) {
    // Asked of the program alone: the library is never loaded for it.
    if (run.document) {
      WriteJsonVersionAlone(BANNER);
    } else {
      WriteOutputText(BANNER);
    }
    return StatusAfterOutput(0);
  }
  uint32_t status = StatusAfterOutput(RunPhases(&run, command.arguments));
  if (run.document) {
    // The document's last line is the status the run ends with, so it
    // comes after the output so far is known to be written.
    int error = 0;
    bool lostAlready = !OutputWrittenInFull(&error);
    EndJsonDocument(run.document, status);
    if (lostAlready) {
      FlushOutput();
    } else {
      status = StatusAfterOutput(status);
    }
  }
  return status;
}
