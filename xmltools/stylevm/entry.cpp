/*
 * Hands the command line to StylevmMain and exits with its result.
 */
#include "settings.h"

int main(int argc, char** argv) { return stylevm::StylevmMain(argc, argv); }
