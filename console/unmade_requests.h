// Why Kivmod made no request of the library itself, though the command line
// held arguments (a run that ends with 160 or 206): one fixed word for each
// cause, which the --json document gives as the request's "reason", so that
// a script acts on it without reading standard error. The schema of the
// document (schema/kivmod-document.schema.json) and the README list the
// same words; the unit tests hold both to this table. A word, once
// published, keeps its meaning: a new cause gets a new word.
#pragma once

enum class UnmadeRequest {
  None,              // a request was made, or none was asked for
  EmptyArgument,     // Kivmod "": a script's unset variable names no folder
  SeveralArguments,  // more than one argument, such as an unquoted path with spaces
  ReservedArgument,  // a reserved spelling (--json) where a folder's name would stand
  OutsideTheStore,   // a subfolder name with a part made only of dots or spaces, such as ..
  NoSuchFolder,      // to be asked by its 8.3 short name, and the folder is not there
  NotInCodePage,     // the code page lacks a character, and the folder has no short name
  ChangedByPath,     // a path would change a name (trailing dot or space, a device's name),
                     // and the folder has no short name
  TooLong,           // the path does not fit Kivmod's path buffer (206)
};

struct UnmadeRequestWord {
  UnmadeRequest cause;
  const char* word;
};
extern const UnmadeRequestWord UNMADE_REQUEST_WORDS[];

// The cause's word; null for UnmadeRequest::None.
const char* UnmadeRequestWordOf(UnmadeRequest cause);
