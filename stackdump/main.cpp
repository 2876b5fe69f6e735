// stackpeek: dumps the threads of a hung server process.
#include "capture.h"

int main(int argc, char** argv) {
  stackpeek::CaptureRun run;
  return run.Execute(argc, argv);
}
