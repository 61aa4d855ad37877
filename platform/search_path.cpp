/*
 * Walks an environment variable's elements with an Elements cursor, which ElementsOf starts and
 * Next advances, splitting the value at any of the variable's separators. FindInSearchPath joins
 * each absolute element to the name and returns the first path the variable's isLibraryFile
 * accepts. DescribeSkippedElements lists the other elements in a sentence. Each walk reads the
 * variable afresh through getenv.
 */
#include "search_path.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The elements of the variable, empty ones included, one after the other:
// `element` and `length` hold the current one while Next returns true.
struct Elements {
  const char* next;
  const char* element;
  size_t length;
};

static Elements ElementsOf(const SearchPathVariable& searchPath) {
  const char* value = getenv(searchPath.variable);
  // An unset or empty variable starts with no elements at all; a non-empty one always yields at
  // least one.
  return {value && *value ? value : nullptr, nullptr, 0};
}

static bool Next(const SearchPathVariable& searchPath, Elements* elements) {
  if (!elements->next) return false;
  elements->element = elements->next;
  elements->length = strcspn(elements->element, searchPath.separators);
  const char* end = elements->element + elements->length;
  // A trailing separator leaves next at the terminator, so the walk yields one more, empty,
  // element: "a:" gives "a", then "".
  elements->next = *end ? end + 1 : nullptr;
  return true;
}

bool FindInSearchPath(const SearchPathVariable& searchPath, const char* name, char* path,
                      size_t capacity) {
  Elements elements = ElementsOf(searchPath);
  while (Next(searchPath, &elements)) {
    if (!searchPath.isAbsolute(elements.element, elements.length)) continue;
    int written = snprintf(path, capacity, "%.*s%c%s", static_cast<int>(elements.length),
                           elements.element, searchPath.folderSeparator, name);
    // A join cut short by the capacity is never tested as a file.
    if (written > 0 && static_cast<size_t>(written) < capacity && searchPath.isLibraryFile(path)) {
      return true;
    }
  }
  return false;
}

bool DescribeSkippedElements(const SearchPathVariable& searchPath, char* sentence,
                             size_t capacity) {
  int written =
      snprintf(sentence, capacity, "%s: skipped, as not absolute folders:", searchPath.variable);
  // A failed or truncated snprintf sets used to capacity or beyond, so later appends stop, but the
  // loop still notices skipped elements and the result stays right.
  size_t used = written > 0 ? static_cast<size_t>(written) : capacity;
  bool skipped = false;
  Elements elements = ElementsOf(searchPath);
  while (Next(searchPath, &elements)) {
    if (searchPath.isAbsolute(elements.element, elements.length)) continue;
    skipped = true;
    if (used >= capacity) continue;
    written = snprintf(sentence + used, capacity - used, " \"%.*s\"",
                       static_cast<int>(elements.length), elements.element);
    used = written > 0 ? used + static_cast<size_t>(written) : capacity;
  }
  return skipped;
}
