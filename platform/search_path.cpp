#include "search_path.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Calls `visit` with every element, empty ones too, until it returns true.
static bool ForEachElement(const SearchPathVariable& searchPath,
                           bool (*visit)(const char* element, size_t length, void* context),
                           void* context) {
  const char* elements = getenv(searchPath.variable);
  if (!elements || !*elements) return false;
  for (;;) {
    size_t length = strcspn(elements, searchPath.separators);
    if (visit(elements, length, context)) return true;
    if (elements[length] == '\0') return false;
    elements += length + 1;
  }
}

namespace {
struct Search {
  const SearchPathVariable* searchPath;
  const char* name;
  char* path;
  size_t capacity;
};

struct SkippedList {
  const SearchPathVariable* searchPath;
  char* sentence;
  size_t capacity;
  size_t used;
  bool any;
};
}  // namespace

bool FindInSearchPath(const SearchPathVariable& searchPath, const char* name, char* path,
                      size_t capacity) {
  Search search = {&searchPath, name, path, capacity};
  return ForEachElement(
      searchPath,
      [](const char* folder, size_t length, void* data) {
        auto* s = static_cast<Search*>(data);
        if (!s->searchPath->isAbsolute(folder, length)) return false;
        int written = snprintf(s->path, s->capacity, "%.*s%c%s", static_cast<int>(length), folder,
                               s->searchPath->folderSeparator, s->name);
        return written > 0 && static_cast<size_t>(written) < s->capacity &&
               s->searchPath->isLibraryFile(s->path);
      },
      &search);
}

bool DescribeSkippedElements(const SearchPathVariable& searchPath, char* sentence,
                             size_t capacity) {
  int written =
      snprintf(sentence, capacity, "%s: skipped, as not absolute folders:", searchPath.variable);
  SkippedList list = {&searchPath, sentence, capacity,
                      written > 0 ? static_cast<size_t>(written) : capacity, false};
  ForEachElement(
      searchPath,
      [](const char* element, size_t length, void* data) {
        auto* l = static_cast<SkippedList*>(data);
        if (l->searchPath->isAbsolute(element, length)) return false;
        l->any = true;
        if (l->used < l->capacity) {
          int more = snprintf(l->sentence + l->used, l->capacity - l->used, " \"%.*s\"",
                              static_cast<int>(length), element);
          l->used += more > 0 ? static_cast<size_t>(more) : l->capacity;
        }
        return false;
      },
      &list);
  return list.any;
}
