// Why a run made no request, why a request was refused and why the store
// listed nothing: told to a person on standard error, in lines that begin
// "Kivmod: ". Standard output and the exit status never change for them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform.h"

// A run with an empty argument or more than one: what arrived, and how a
// folder path holding spaces is given.
void ExplainArguments(int argc, char* const* argv);

// After the library refused `path` with `status`: whether the folder is
// missing, is a file, or lacks a firmware file; and for an argument written
// as a path of the system Kivmod runs on, how to write it instead.
void ExplainRefusedRequest(uint32_t status, const char* path, const char* argument);

// Before a subfolder name is asked for with no store to put it in: which
// folder, of the current folder, it stands for.
void ExplainNameWithoutStore(const char* name);

// A request path of `length` characters where at most `longest` fit.
void ExplainPathTooLong(size_t length, size_t longest);

// The loaded firmware's query failed with `status`: the report still shows
// five numbers, which are not the module's.
void ExplainFailedFirmwareQuery(uint32_t status);

// The store's Packages folder, `packages` (of `length` characters), could
// not be searched for `error`; a folder that is not there needs no word.
void ExplainUnsearchablePackages(const char* packages, size_t length, DWORD error);
// The Packages folder was searched but held nothing to list.
void ExplainEmptyPackages(const char* packages, size_t length);
