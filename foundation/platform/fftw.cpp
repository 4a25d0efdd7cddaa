/*
 * Keeps single-precision FFTW memory and plans in reference-counted bodies, so each is released by
 * the FFTW function that matches how it was made. Arrays come first, since a plan is made over
 * existing arrays and records their alignment. Execution then takes raw pointers, either through
 * the plan handle or through the plain-data copy that transform() gives out. The wisdom functions
 * work on FFTW's process-wide planner state, which the plans made here also feed.
 */
#include "foundation/platform/fftw.h"

#include <fftw3.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

// The header writes these flags as plain numbers to avoid including fftw3.h; a differing value
// stops the build here.
static_assert(fftwMeasure == FFTW_MEASURE && fftwExhaustive == FFTW_EXHAUSTIVE && fftwEstimate == FFTW_ESTIMATE);
// asFFTW reinterprets pointers between the two types, so one element must take the same space in
// both.
static_assert(sizeof(Complex<float>) == sizeof(fftwf_complex));

// ---------------------------------------------------------------------------
// Arrays

class FFTWArray<float>::Body : public ConstHandle::Body
{
public:
    Body(void* memory, int n) : memory(memory), n(n) {}
    ~Body() override { fftwf_free(memory); }

    void* const memory;
    const int n;
};

FFTWArray<float>::FFTWArray(const Body* body) : ConstHandle(body) {}

namespace {

// FFTW's allocator, zero-filled; out of memory is std::bad_alloc.
void* allocate(std::size_t bytes)
{
    void* memory = fftwf_malloc(bytes);
    if (!memory)
        throw std::bad_alloc();
    std::memset(memory, 0, bytes);
    return memory;
}

// Takes over `memory` at once: if creating the body throws, no destructor will run for it, so the
// block is freed here before the exception goes on.
template <class B, class... A> const B* adopt(void* memory, A... args)
{
    try {
        return new B(memory, args...);
    } catch (...) {
        fftwf_free(memory);
        throw;
    }
}

} // namespace

FFTWArray<float> FFTWArray<float>::real(int n)
{
    return FFTWArray(adopt<Body>(allocate(sizeof(float) * static_cast<std::size_t>(n)), n));
}

FFTWArray<float> FFTWArray<float>::complex(int n)
{
    // n counts complex values, not the transform size: the spectrum of 1024 reals needs 513 of
    // them, or 4104 bytes.
    return FFTWArray(adopt<Body>(allocate(sizeof(fftwf_complex) * static_cast<std::size_t>(n)), n));
}

int FFTWArray<float>::count() const { return valid() ? to<Body>()->n : 0; }
// Neither this nor complexes() tests for a null array or remembers which kind was allocated; the
// caller must hold a valid array and ask for the matching view.
float* FFTWArray<float>::reals() const { return static_cast<float*>(to<Body>()->memory); }
Complex<float>* FFTWArray<float>::complexes() const { return static_cast<Complex<float>*>(to<Body>()->memory); }

// ---------------------------------------------------------------------------
// Plans

class FFTWPlan<float>::Body : public ConstHandle::Body
{
public:
    Body(fftwf_plan plan, int n, int alignment) : plan(plan), n(n), alignment(alignment) {}
    ~Body() override { fftwf_destroy_plan(plan); }

    const fftwf_plan plan;
    const int n;
    const int alignment; // of the arrays it was made with
};

FFTWPlan<float>::FFTWPlan(const Body* body) : ConstHandle(body) {}

namespace {

fftwf_complex* asFFTW(Complex<float>* values) { return reinterpret_cast<fftwf_complex*>(values); }

const FFTWPlan<float>::Body* adoptPlan(fftwf_plan plan, int n, const float* input)
{
    // FFTW only fails to plan when it runs out of memory.
    if (!plan)
        throw std::bad_alloc();
    try {
        // Only the input's address is measured. It stands for both arrays because both come from
        // fftwf_malloc.
        return new FFTWPlan<float>::Body(plan, n, fftwf_alignment_of(const_cast<float*>(input)));
    } catch (...) {
        fftwf_destroy_plan(plan);
        throw;
    }
}

} // namespace

FFTWPlan<float> FFTWPlan<float>::forward(int n, const FFTWArray<float>& input, const FFTWArray<float>& output,
                                         unsigned flags)
{
    // The array lengths are not compared with n: the input must hold n reals and the output n / 2
    // + 1 complex values.
    return FFTWPlan(
        adoptPlan(fftwf_plan_dft_r2c_1d(n, input.reals(), asFFTW(output.complexes()), flags), n, input.reals()));
}

FFTWPlan<float> FFTWPlan<float>::inverse(int n, const FFTWArray<float>& input, const FFTWArray<float>& output,
                                         unsigned flags)
{
    return FFTWPlan(
        adoptPlan(fftwf_plan_dft_c2r_1d(n, asFFTW(input.complexes()), output.reals(), flags), n, input.reals()));
}

int FFTWPlan<float>::size() const { return valid() ? to<Body>()->n : 0; }

void FFTWPlan<float>::execute(float* input, Complex<float>* output) const
{
    fftwf_execute_dft_r2c(to<Body>()->plan, input, asFFTW(output));
}

void FFTWPlan<float>::execute(Complex<float>* input, float* output) const
{
    fftwf_execute_dft_c2r(to<Body>()->plan, asFFTW(input), output);
}

FFTWTransform FFTWPlan<float>::transform() const
{
    const Body* body = to<Body>();
    return FFTWTransform(body->plan, body->n, body->alignment);
}

void FFTWTransform::execute(float* input, Complex<float>* output) const
{
    // The plan is kept as void* because the header does not know FFTW's type; it was an fftwf_plan
    // when transform() stored it.
    fftwf_execute_dft_r2c(static_cast<fftwf_plan>(_plan), input, asFFTW(output));
}

void FFTWTransform::execute(Complex<float>* input, float* output) const
{
    fftwf_execute_dft_c2r(static_cast<fftwf_plan>(_plan), asFFTW(input), output);
}

int fftwAlignmentOf(const float* address) { return fftwf_alignment_of(const_cast<float*>(address)); }

// ---------------------------------------------------------------------------
// Wisdom and clean-up

bool importFFTWisdom(const String& wisdom)
{
    return fftwf_import_wisdom_from_string(wisdom.toStdString().c_str()) != 0;
}

bool exportFFTWisdom(const String& path) { return fftwf_export_wisdom_to_filename(path.toStdString().c_str()) != 0; }

String exportFFTWisdomText()
{
    // FFTW allocates this text and leaves it to the caller, so both the normal path and the catch
    // must free it.
    char* text = fftwf_export_wisdom_to_string();
    if (!text)
        throw std::bad_alloc();
    try {
        String result{std::string_view(text)};
        std::free(text);
        return result;
    } catch (...) {
        std::free(text);
        throw;
    }
}

// This also forgets the accumulated wisdom, so any export has to come before it.
void cleanUpFFTW() { fftwf_cleanup(); }
