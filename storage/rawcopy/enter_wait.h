// The wait for the Enter key at the disk prompts.
#pragma once

namespace rawcopy {

// Flushes what was printed, then waits for Enter: keys from the console
// until a carriage return, or, without a console, standard input up to a
// line end. Prints the line end. False when the input ended first.
bool WaitForEnter();

}  // namespace rawcopy
