// Prints the code path that a run of the programs takes on this machine
// (code_path.h), as bench/run.py reports it beside its figures.

#include <cstdio>

#include "vector/code_path.h"

int main()
{
    std::printf("%s\n", code_path_name(fastest_code_path()));
    return 0;
}
