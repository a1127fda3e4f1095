// Ctrl-C during a run: the first one asks the run to stop after the
// document in hand and print its summary (exit status 130); the handler
// then steps aside, so that a second one ends the process at once, which
// the engines survive as a rolled-back transaction.
#pragma once

namespace kovo::cli {

void catch_interrupt();
bool interrupted();

// The exit status of a run stopped by Ctrl-C: 128 + SIGINT, as shells report it.
inline constexpr int kInterruptedStatus = 130;

}  // namespace kovo::cli
