#include "foundation/processor_features.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr VectorLevel levels[] = {VectorLevel::scalar, VectorLevel::sse2, VectorLevel::avx2};

VectorLevel detectedLevel()
{
    if constexpr (x86Vectors)
        return x86ProcessorLevel();
    return VectorLevel::scalar;
}

// The cap of the environment. A value that names no level is reported once
// and caps at scalar, which every processor runs and which gives the same
// results.
VectorLevel environmentCap()
{
    const char* value = std::getenv("CV_VECTOR_LEVEL");
    if (value == nullptr || *value == '\0')
        return VectorLevel::avx2;
    for (const VectorLevel level : levels) {
        if (std::strcmp(value, vectorLevelName(level)) == 0)
            return level;
    }
    std::fprintf(stderr, "CV_VECTOR_LEVEL \"%s\" is none of scalar, sse2 and avx2; the kernels run at scalar\n", value);
    return VectorLevel::scalar;
}

// Read once: the processor and the environment do not change during a run.
VectorLevel uncappedLevel()
{
    static const VectorLevel level = std::min(detectedLevel(), environmentCap());
    return level;
}

std::atomic<VectorLevel> testCap{VectorLevel::avx2};

} // namespace

VectorLevel vectorLevel() { return std::min(uncappedLevel(), testCap.load(std::memory_order_relaxed)); }

std::vector<VectorLevel> processorVectorLevels()
{
    const VectorLevel top = detectedLevel();
    std::vector<VectorLevel> result;
    for (const VectorLevel level : levels) {
        if (level <= top)
            result.push_back(level);
    }
    return result;
}

void capVectorLevel(VectorLevel cap) { testCap.store(cap, std::memory_order_relaxed); }

const char* vectorLevelName(VectorLevel level)
{
    switch (level) {
    case VectorLevel::scalar:
        return "scalar";
    case VectorLevel::sse2:
        return "sse2";
    case VectorLevel::avx2:
        return "avx2";
    }
    return "scalar";
}
