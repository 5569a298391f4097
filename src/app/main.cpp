/*
 * Entry point: passes the command line to run and returns its exit status.
 */
#include "run.h"

int main(int argc, char** argv) { return orlix::run(argc, argv); }
