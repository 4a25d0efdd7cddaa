#include "foundation/platform/fftw.h"

#include <fftw3.h>

#include <cstring>
#include <new>

static_assert(fftwMeasure == FFTW_MEASURE && fftwExhaustive == FFTW_EXHAUSTIVE &&
              fftwEstimate == FFTW_ESTIMATE);
static_assert(sizeof(FFTWComplex) == sizeof(fftwf_complex));

// ---------------------------------------------------------------------------
// Arrays

class FFTWArray<float>::Body
{
public:
    Body(void* memory, int n, bool complex) : memory(memory), n(n), complex(complex) {}
    Body(const Body&) = delete;
    Body& operator=(const Body&) = delete;
    ~Body() { fftwf_free(memory); }

    int references = 1;
    void* const memory;
    const int n;
    const bool complex;
};

FFTWArray<float>::FFTWArray(Body* body) : body_(body) {}

FFTWArray<float>::FFTWArray(const FFTWArray& other) : body_(other.body_)
{
    if (body_)
        ++body_->references;
}

FFTWArray<float>& FFTWArray<float>::operator=(const FFTWArray& other)
{
    if (other.body_ != body_) {
        if (other.body_)
            ++other.body_->references;
        release();
        body_ = other.body_;
    }
    return *this;
}

FFTWArray<float>::~FFTWArray() { release(); }

void FFTWArray<float>::release()
{
    if (body_ && --body_->references == 0)
        delete body_;
    body_ = nullptr;
}

FFTWArray<float> FFTWArray<float>::real(int n)
{
    float* memory = fftwf_alloc_real(static_cast<size_t>(n));
    if (!memory)
        throw std::bad_alloc();
    std::memset(memory, 0, sizeof(float) * static_cast<size_t>(n));
    return FFTWArray(new Body(memory, n, false));
}

FFTWArray<float> FFTWArray<float>::complex(int n)
{
    fftwf_complex* memory = fftwf_alloc_complex(static_cast<size_t>(n));
    if (!memory)
        throw std::bad_alloc();
    std::memset(memory, 0, sizeof(fftwf_complex) * static_cast<size_t>(n));
    return FFTWArray(new Body(memory, n, true));
}

int FFTWArray<float>::count() const { return body_ ? body_->n : 0; }
bool FFTWArray<float>::isComplex() const { return body_ && body_->complex; }
float* FFTWArray<float>::reals() const { return static_cast<float*>(body_->memory); }
FFTWComplex* FFTWArray<float>::complexes() const { return static_cast<FFTWComplex*>(body_->memory); }

// ---------------------------------------------------------------------------
// Plans

class FFTWPlan<float>::Body
{
public:
    Body(fftwf_plan plan, int n) : plan(plan), n(n) {}
    Body(const Body&) = delete;
    Body& operator=(const Body&) = delete;
    ~Body() { fftwf_destroy_plan(plan); }

    int references = 1;
    const fftwf_plan plan;
    const int n;
};

FFTWPlan<float>::FFTWPlan(Body* body) : body_(body) {}

FFTWPlan<float>::FFTWPlan(const FFTWPlan& other) : body_(other.body_)
{
    if (body_)
        ++body_->references;
}

FFTWPlan<float>& FFTWPlan<float>::operator=(const FFTWPlan& other)
{
    if (other.body_ != body_) {
        if (other.body_)
            ++other.body_->references;
        release();
        body_ = other.body_;
    }
    return *this;
}

FFTWPlan<float>::~FFTWPlan() { release(); }

void FFTWPlan<float>::release()
{
    if (body_ && --body_->references == 0)
        delete body_;
    body_ = nullptr;
}

namespace {

fftwf_complex* asFFTW(FFTWComplex* values) { return reinterpret_cast<fftwf_complex*>(values); }

fftwf_plan checked(fftwf_plan plan)
{
    // FFTW only fails to plan when it runs out of memory.
    if (!plan)
        throw std::bad_alloc();
    return plan;
}

} // namespace

FFTWPlan<float> FFTWPlan<float>::forward(int n, const FFTWArray<float>& input,
                                         const FFTWArray<float>& output, unsigned flags)
{
    const fftwf_plan plan =
        checked(fftwf_plan_dft_r2c_1d(n, input.reals(), asFFTW(output.complexes()), flags));
    return FFTWPlan(new Body(plan, n));
}

FFTWPlan<float> FFTWPlan<float>::inverse(int n, const FFTWArray<float>& input,
                                         const FFTWArray<float>& output, unsigned flags)
{
    const fftwf_plan plan =
        checked(fftwf_plan_dft_c2r_1d(n, asFFTW(input.complexes()), output.reals(), flags));
    return FFTWPlan(new Body(plan, n));
}

int FFTWPlan<float>::size() const { return body_ ? body_->n : 0; }

void FFTWPlan<float>::execute(float* input, FFTWComplex* output) const
{
    fftwf_execute_dft_r2c(body_->plan, input, asFFTW(output));
}

void FFTWPlan<float>::execute(FFTWComplex* input, float* output) const
{
    fftwf_execute_dft_c2r(body_->plan, asFFTW(input), output);
}

// ---------------------------------------------------------------------------
// Wisdom and clean-up

bool importFFTWisdom(const char* path) { return fftwf_import_wisdom_from_filename(path) != 0; }

bool exportFFTWisdom(const char* path) { return fftwf_export_wisdom_to_filename(path) != 0; }

void cleanUpFFTW() { fftwf_cleanup(); }
