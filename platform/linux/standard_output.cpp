#include "standard_output.h"

#include "output_descriptor.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

bool WriteStandardOutputBytes(const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t written = write(StandardOutputDescriptor(), bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

// errno says why a write failed only until the next call that sets it, and
// the failing write may have been any of the run's: the pipe itself is
// asked instead. A pipe without a reader polls as an error.
bool StandardOutputReaderGone(void) {
  pollfd output = {StandardOutputDescriptor(), POLLOUT, 0};
  return poll(&output, 1, 0) == 1 && (output.revents & POLLERR) != 0;
}
