#pragma once
// Caps the vector level for as long as it lives, so that a test can build a
// stage at each level the processor has and compare what the levels give.
#include "foundation/processor_features.h"

namespace test_support {

class VectorLevelCap
{
public:
    explicit VectorLevelCap(VectorLevel level) { capVectorLevel(level); }
    ~VectorLevelCap() { capVectorLevel(VectorLevel::avx2); }
    VectorLevelCap(const VectorLevelCap&) = delete;
    VectorLevelCap& operator=(const VectorLevelCap&) = delete;
};

} // namespace test_support
