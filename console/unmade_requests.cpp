#include "unmade_requests.h"

const UnmadeRequestWord UNMADE_REQUEST_WORDS[] = {
    {UnmadeRequest::EmptyArgument, "empty-argument"},
    {UnmadeRequest::SeveralArguments, "several-arguments"},
    {UnmadeRequest::ReservedArgument, "reserved-argument"},
    {UnmadeRequest::OutsideTheStore, "outside-the-store"},
    {UnmadeRequest::NoSuchFolder, "no-such-folder"},
    {UnmadeRequest::NotInCodePage, "not-in-code-page"},
    {UnmadeRequest::ChangedByPath, "changed-by-path"},
    {UnmadeRequest::TooLong, "too-long"},
};

const char* UnmadeRequestWordOf(UnmadeRequest cause) {
  for (const UnmadeRequestWord& entry : UNMADE_REQUEST_WORDS) {
    if (entry.cause == cause) return entry.word;
  }
  return nullptr;
}
