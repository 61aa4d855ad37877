// Whether what standard output could not take went nowhere because its
// reader chose to read no more.
#pragma once

// True when standard output is a pipe whose reader has gone (Kivmod |
// head): writing to it fails however early the reader left, and a script
// that stopped reading still learns the run's status. False for any other
// failure (a full disk, a closed descriptor) and for a pipe still read.
bool StandardOutputReaderGone(void);
