// The operating-system services Kivmod uses, under their Windows names.
// On Windows these are the real functions; elsewhere platform/linux/ provides
// them with the same shapes, so the rest of the tool never asks which system
// it is running on.
#pragma once

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include "linux/windows_shim.h"
#endif
