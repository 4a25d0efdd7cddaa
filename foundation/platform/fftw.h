#pragma once
// Single-precision FFTW behind reference-counted handles. An FFTWArray owns a
// block from FFTW's aligned allocator (real floats or Complex<float> values,
// which share FFTW's layout); an FFTWPlan owns one one-dimensional
// real-to-complex or complex-to-real plan and executes it on any arrays of
// the same kind and size (the new-array interface, allowed because every
// array comes from the aligned allocator). Transforms are unnormalised:
// forward then inverse multiplies by the size. The free functions at the end
// carry the wisdom file and the final clean-up for the program driver.
// Nothing above this layer includes fftw3.h.

#include "foundation/complex.h"
#include "foundation/handle.h"
#include "foundation/string.h"

// Planner flags, with FFTW's own values.
inline constexpr unsigned fftwMeasure = 0;
inline constexpr unsigned fftwExhaustive = 1u << 3;
inline constexpr unsigned fftwEstimate = 1u << 6;

template <class T> class FFTWArray;
template <class T> class FFTWPlan;

// A plan as plain data, for threads that execute a plan made on another
// one: the plan's FFTW pointer and size, no reference. FFTW's new-array
// execute functions may run at the same time on different threads, each
// on its own arrays, as long as no thread plans meanwhile. The arrays must
// be aligned as the planned ones were (alignment() against
// fftwAlignmentOf), which FFTW's allocator gives every array. It is only
// valid while its plan lives.
class FFTWTransform
{
public:
    FFTWTransform() = default;

    int size() const { return _n; }
    // fftwAlignmentOf the arrays the plan was made with.
    int alignment() const { return _alignment; }

    // Forward: n reals in, n / 2 + 1 complex values out.
    void execute(float* input, Complex<float>* output) const;
    // Inverse: n / 2 + 1 complex values in (overwritten), n reals out.
    void execute(Complex<float>* input, float* output) const;

private:
    friend class FFTWPlan<float>;
    FFTWTransform(void* plan, int n, int alignment) : _plan(plan), _n(n), _alignment(alignment) {}

    void* _plan = nullptr;
    int _n = 0;
    int _alignment = 0;
};

// FFTW's alignment class of an address (fftwf_alignment_of): a plan
// executes on new arrays only of the class of the arrays it was made with.
int fftwAlignmentOf(const float* address);

template <> class FFTWArray<float> : public ConstHandle
{
public:
    // Frees the memory with fftwf_free when the last handle goes.
    class Body;

    FFTWArray() = default;

    // n real floats, or n complex values, zero-filled.
    static FFTWArray real(int n);
    static FFTWArray complex(int n);

    // Elements held; 0 for a null array.
    int count() const;
    float* reals() const;
    Complex<float>* complexes() const;

private:
    explicit FFTWArray(const Body* body);
};

template <> class FFTWPlan<float> : public ConstHandle
{
public:
    // Destroys the plan with fftwf_destroy_plan when the last handle goes.
    class Body;

    FFTWPlan() = default;

    // Plans of size n from and to the given arrays. Planning may overwrite
    // the arrays' contents (except with fftwEstimate).
    static FFTWPlan forward(int n, const FFTWArray<float>& input, const FFTWArray<float>& output, unsigned flags);
    static FFTWPlan inverse(int n, const FFTWArray<float>& input, const FFTWArray<float>& output, unsigned flags);

    int size() const;

    // Forward: n reals in, n / 2 + 1 complex values out.
    void execute(float* input, Complex<float>* output) const;
    // Inverse: n / 2 + 1 complex values in (overwritten), n reals out.
    void execute(Complex<float>* input, float* output) const;

    // The plan as plain data for other threads; this handle must outlive it.
    FFTWTransform transform() const;

private:
    explicit FFTWPlan(const Body* body);
};

// The planner's accumulated wisdom, kept in a file between runs. The import
// takes the file's text, read by the caller; text that is not wisdom is not
// an error: the result says whether the wisdom was taken.
bool importFFTWisdom(const String& wisdom);
bool exportFFTWisdom(const String& path);
// The accumulated wisdom as text, for a caller that writes the file itself.
String exportFFTWisdomText();
// Releases FFTW's internal state; called once after every plan is gone.
void cleanUpFFTW();
