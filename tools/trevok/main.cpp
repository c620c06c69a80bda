#include "EntryPoint.h"

int main(int argc, char** argv) { return trevok::standaloneMain(argc, argv); }
