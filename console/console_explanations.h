// Why a run made no request, why a request was refused and why the store
// listed nothing: told to a person on standard error, in lines that begin
// "Kivmod: ". Standard output and the exit status never change for them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "command_line.h"
#include "name_changes.h"
#include "platform.h"
#include "request_folder.h"

// A run with an empty argument or more than one: what arrived, and how a
// folder path holding spaces is given.
void ExplainArguments(const CommandArguments& arguments);

// After the library refused `path` with `status`: whether the folder is
// missing, is a file, or lacks a firmware file; and for an argument written
// as a path of the system Kivmod runs on, how to write it instead. `shown`
// is the folder as a person reads it.
void ExplainRefusedRequest(uint32_t status, const char* path, const ShownFolder& shown,
                           const char* argument);

// An argument to be asked for by its folder's short path, refused since
// the folder has none (`asked`, from AskForRequest): which characters the
// code page lacks (`unheld` is the argument's UTF-16 form) or what a path
// would change, why there is no short path, and what to do.
void ExplainUnaskableArgument(const char* argument, const WCHAR* unheld, const RequestAsked& asked);

// A subfolder name that leads to the Packages folder or out of it.
void ExplainNameOutsideTheStore(const char* name, const WCHAR* unheld);

// Before a subfolder name is asked for with no store to put it in: which
// folder, of the current folder, it stands for.
void ExplainNameWithoutStore(const char* name);

// A request path (`folder`) of `length` bytes where at most `longest` fit.
void ExplainPathTooLong(const ShownFolder& folder, size_t length, size_t longest);

// The loaded firmware's query failed with `status`: the report still shows
// five numbers, which are not the module's.
void ExplainFailedFirmwareQuery(uint32_t status);

// The store's Packages folder, `packages` (of `length` characters), could
// not be searched for `error`: it is not there, or cannot be read. Either
// lists no image, as an empty folder does, and only this line tells them
// apart for a person.
void ExplainUnsearchablePackages(const char* packages, size_t length, DWORD error);
// The Packages folder was searched but held nothing to list.
void ExplainEmptyPackages(const char* packages, size_t length);

// A store entry whose name the code page does not hold and that has no short
// name it holds, so the library cannot be asked about it: said once a run,
// for the first such entry. `text` is the name in the code page, "?" for
// each character it lacks.
void ExplainUnnamedEntry(const WCHAR* name, size_t nameLength, const char* text, size_t textLength);
// A store entry with a name that a path would change (`change`) and no 8.3
// short name, so the library cannot be asked about it: said once a run, for
// the first such entry.
void ExplainChangedEntry(const WCHAR* name, size_t nameLength, const char* text, size_t textLength,
                         NameChange change);
// A store entry whose short name opens another folder, so the library is
// not asked about it: said once a run, for the first such entry.
void ExplainShortNameElsewhere(const WCHAR* name, size_t nameLength);
