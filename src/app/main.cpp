#include "core/BuildInfo.h"

#include <cstdio>

int main()
{
    std::printf("Quillmere %s\n", quillmere::buildInfo::version().c_str());
    return 0;
}
