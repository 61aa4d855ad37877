/*
 * Writes to standard error, each message beginning "Kivmod: ", why the Packages folder or one of
 * its entries yields no image: a folder that is missing or unreadable, a folder with no
 * subfolders, an entry name the ANSI code page cannot hold, an entry a path would change, or an
 * entry whose short name opens another folder. Every name goes through ShowText or ShowWideText
 * with OnConsole(stderr). A console can therefore be shown the name itself, while a pipe or a file
 * gets the code-page text.
 */
#include <cstdio>

#include "code_page.h"
#include "console_explanations.h"
#include "shown_text.h"
#include "system_message.h"

void ExplainUnsearchablePackages(const char* packages, size_t length, DWORD error) {
  // Both not-found codes get the same wording. Any other error is worded by the system's own
  // message for it.
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
    fprintf(stderr, "Kivmod: the folder ");
    ShowText(stderr, OnConsole(stderr), packages, length);
    fprintf(stderr, " does not exist, so there is no image to list\n");
    return;
  }
  // This buffer holds the system's text for the error.
  char reason[512];
  DescribeSystemError(error, nullptr, reason, sizeof reason);
  fprintf(stderr, "Kivmod: the folder ");
  ShowText(stderr, OnConsole(stderr), packages, length);
  fprintf(stderr, " cannot be read: %s\n", reason);
}

void ExplainEmptyPackages(const char* packages, size_t length) {
  fprintf(stderr, "Kivmod: the folder ");
  ShowText(stderr, OnConsole(stderr), packages, length);
  fprintf(stderr, " holds no subfolders, so there is no image to list\n");
}

void ExplainUnnamedEntry(const WCHAR* name, size_t nameLength, const char* text,
                         size_t textLength) {
  fprintf(stderr, "Kivmod: ");
  ShowWideText(stderr, OnConsole(stderr), name, nameLength, text, textLength);
  // GetACP gives the active ANSI code page number. It is printed twice: once as the page the name
  // does not fit, and once as the page to rename into.
  fprintf(stderr,
          " holds characters that the ANSI code page (%u) lacks and has no 8.3 short name in "
          "it, so the library, which takes names in that code page alone, cannot be asked "
          "about it; rename it with characters of code page %u\n",
          GetACP(), GetACP());
}

void ExplainChangedEntry(const WCHAR* name, size_t nameLength, const char* text, size_t textLength,
                         NameChange change) {
  fprintf(stderr, "Kivmod: ");
  ShowWideText(stderr, OnConsole(stderr), name, nameLength, text, textLength);
  if (change == NameChange::Backslash) {
    fprintf(stderr,
            " holds a backslash, which Kivmod's paths read as a separator, so the library, "
            "which would be asked about another folder, is not asked about it; rename it "
            "without backslashes\n");
    return;
  }
  // Every change other than a backslash reaches this message. The ternary words DeviceName as a
  // device name and every other value as a trailing dot or space.
  fprintf(stderr,
          " %s and has no 8.3 short name, so the library is not asked about it; rename it\n",
          change == NameChange::DeviceName
              ? "is the name of a Windows device, which a path opens instead of the folder,"
              : "ends in a dot or a space, which Windows drops from a name in a path,");
}

void ExplainShortNameElsewhere(const WCHAR* name, size_t nameLength) {
  // A file or a pipe is shown the name in the code page, "?" for each
  // character it lacks.
  char text[MOST_BYTES_PER_WIDE_UNIT * MAX_PATH];
  size_t textLength = 0;
  ToCodePageExactly(name, nameLength, text, sizeof text, &textLength);
  fprintf(stderr, "Kivmod: the short name of ");
  ShowWideText(stderr, OnConsole(stderr), name, nameLength, text, textLength);
  fprintf(stderr,
          " leads to another folder, so the library is not asked about it; rename the "
          "folder\n");
}
