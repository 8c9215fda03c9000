/*
 * Hands the arguments and the platform's shell factory to the startup code.
 */
#include "shell.h"
#include "startup.h"

int main(int argc, char** argv) { return kes::desktop::run(argc, argv, kes::desktop::make_platform_shell); }
