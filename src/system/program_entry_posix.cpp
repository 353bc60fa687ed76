#include "system/program_entry.h"

// The arguments are the bytes the system passed.
int main(int argc, char** argv)
{
    return program_main(argc, argv);
}
