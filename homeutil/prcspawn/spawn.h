// The three ways prcspawn is called: the two current modes with a pipe for
// input and one for output, and the old mode with one duplex pipe.
#pragma once

namespace prcspawn {

// Dispatches on the first argument; returns the process exit code.
int spawn_main(int argc, char** argv);

// "12_1_spawn" (running false) and "winlp" (running true).
unsigned long spawn_with_pipes(int argc, char** argv, bool running);

// Any other first argument, or none.
unsigned long spawn_single_pipe(int argc, char** argv);

}  // namespace prcspawn
