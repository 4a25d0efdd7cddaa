/*
 * Compares and combines exponent lists of unequal length by running to the longer count and
 * reading missing positions as 0, so {1} equals {1, 0}.
 */
#include "config/concrete.h"

namespace concrete_detail {

namespace {

// The pointer is not touched when count is 0, so a dimensionless quantity may pass null.
int at(const int* exponents, int count, int i) { return i < count ? exponents[i] : 0; }

} // namespace

bool exponentsEqual(const int* a, int aCount, const int* b, int bCount)
{
    const int count = std::max(aCount, bCount);
    for (int i = 0; i < count; ++i) {
        if (at(a, aCount, i) != at(b, bCount, i))
            return false;
    }
    return true;
}

void combineExponents(const int* a, int aCount, const int* b, int bCount, int sign, int* out)
{
    const int count = std::max(aCount, bCount);
    for (int i = 0; i < count; ++i) {
        const int right = at(b, bCount, i);
        out[i] = sign >= 0 ? rational_detail::wrapAdd(at(a, aCount, i), right)
                           : rational_detail::wrapSubtract(at(a, aCount, i), right);
    }
}

} // namespace concrete_detail
