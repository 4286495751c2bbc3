// The program itself, as its entry runs it, for the start-up benchmark.
#include "app/program.h"

int main(int argc, char** argv) { return RunVaskarol(argc, argv); }
