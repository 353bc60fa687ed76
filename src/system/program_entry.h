#pragma once

// The entry of a program that takes arguments: the system module's own
// main (wmain on Windows, whose command line is UTF-16) calls
// program_main with the arguments as the program's own strings, in UTF-8
// on Windows, argv[argc] a null pointer.  The program defines it.  The
// signal actions (stop_signals.h) are set before it is called, first of
// all: on Windows a Ctrl-C that comes before the console handler ends the
// run by the system's default, which under Wine is status 0 with nothing
// done.
int program_main(int argc, char** argv);
