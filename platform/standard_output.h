// Whether what standard output could not take went nowhere because its
// reader chose to read no more.
#pragma once

// Asked once a write to standard output has failed: true when standard
// output is a pipe whose reader has gone (Kivmod | head), however early it
// left, so that a script that stopped reading still learns the run's
// status. False for any other failure (a full disk, a closed descriptor).
bool StandardOutputReaderGone(void);
