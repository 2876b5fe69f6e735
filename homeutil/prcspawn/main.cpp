// prcspawn: starts a child for the cluster services, connected to the
// caller's named pipes, and hands the child's process handle back.
#include "spawn.h"

int main(int argc, char** argv) { return prcspawn::spawn_main(argc, argv); }
