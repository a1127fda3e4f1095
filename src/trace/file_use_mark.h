// Marks that a kovolink run is using a file, so that another run's trace
// never empties it: a lock on one byte far past any end a file reaches,
// which no engine locks and which leaves the file's own bytes free to
// everyone. The mark goes with the descriptor (it is dropped when the file
// is closed or the run ends, however it ends).
#pragma once

namespace kovo {

// Marks the regular file open for reading as `fd` as read by this run.
// Others may read it too; only a writer is kept out. Anything that is not
// a regular file, or a file system that takes no locks, is left unmarked.
void mark_reading(int fd);

// Marks the regular file open for writing as `fd` as this run's alone;
// false when another run has marked it (reading or writing). True for
// anything that is not a regular file, or where locks cannot be taken.
bool mark_writing(int fd);

}  // namespace kovo
