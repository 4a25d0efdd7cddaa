// A program run by the kernel tests as a child process: writes the vector
// level the kernels of a run take, as the environment left it.
#include "foundation/processor_features.h"

#include <cstdio>

int main()
{
    std::puts(vectorLevelName(vectorLevel()));
    return 0;
}
