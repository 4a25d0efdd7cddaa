#pragma once
// Single-precision FFTW behind reference-counted handles. An FFTWArray owns a
// block from FFTW's aligned allocator (real floats or complex pairs); an
// FFTWPlan owns one one-dimensional real-to-complex or complex-to-real plan
// and executes it on any arrays of the same kind and size (the new-array
// interface, allowed because every array comes from the aligned allocator).
// Transforms are unnormalised: forward then inverse multiplies by the size.
// The free functions at the end carry the wisdom file and the final clean-up
// for the program driver. Nothing above this layer includes fftw3.h.

// One complex FFT value, laid out as FFTW's (real part, imaginary part).
struct FFTWComplex
{
    float re;
    float im;
};

// Planner flags, with FFTW's own values.
inline constexpr unsigned fftwMeasure = 0;
inline constexpr unsigned fftwExhaustive = 1u << 3;
inline constexpr unsigned fftwEstimate = 1u << 6;

template <class T> class FFTWArray;
template <class T> class FFTWPlan;

template <>
class FFTWArray<float>
{
public:
    class Body;

    FFTWArray() = default;

    // n real floats, or n complex values (pairs of floats), zero-filled.
    static FFTWArray real(int n);
    static FFTWArray complex(int n);

    int count() const;
    bool isComplex() const;
    float* reals() const;
    FFTWComplex* complexes() const;

private:
    explicit FFTWArray(Body* body);
    void release();

    Body* body_ = nullptr;

public:
    FFTWArray(const FFTWArray& other);
    FFTWArray& operator=(const FFTWArray& other);
    ~FFTWArray();
    const Body* body() const { return body_; }
};

template <>
class FFTWPlan<float>
{
public:
    class Body;

    FFTWPlan() = default;

    // Plans of size n from and to the given arrays. Planning may overwrite
    // the arrays' contents (except with fftwEstimate).
    static FFTWPlan forward(int n, const FFTWArray<float>& input, const FFTWArray<float>& output,
                            unsigned flags);
    static FFTWPlan inverse(int n, const FFTWArray<float>& input, const FFTWArray<float>& output,
                            unsigned flags);

    int size() const;

    // Forward: n reals in, n / 2 + 1 complex values out.
    void execute(float* input, FFTWComplex* output) const;
    // Inverse: n / 2 + 1 complex values in (overwritten), n reals out.
    void execute(FFTWComplex* input, float* output) const;

private:
    explicit FFTWPlan(Body* body);
    void release();

    Body* body_ = nullptr;

public:
    FFTWPlan(const FFTWPlan& other);
    FFTWPlan& operator=(const FFTWPlan& other);
    ~FFTWPlan();
};

// The planner's accumulated wisdom, kept in a file between runs. Importing a
// missing or unreadable file is not an error: the result says whether the
// wisdom was read.
bool importFFTWisdom(const char* path);
bool exportFFTWisdom(const char* path);
// Releases FFTW's internal state; called once after every plan is gone.
void cleanUpFFTW();
