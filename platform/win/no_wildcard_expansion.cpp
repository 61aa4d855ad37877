// MinGW's start-up code can expand wildcards in the arguments; Kivmod takes
// its one argument as a folder name, so "*" and "?" must arrive as written.
extern "C" {
int _dowildcard = 0;  // NOLINT(readability-identifier-naming): the name MinGW looks for
}
