// The fuzz targets' assertion: a broken promise is a crash libFuzzer keeps.
#pragma once

#include <cstdlib>

inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}
