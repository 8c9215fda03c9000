#include "platform/shell.h"

int main(int argc, char** argv) { return kes::desktop::run(argc, argv); }
