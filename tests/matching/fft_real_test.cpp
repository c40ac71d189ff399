/*
 * Checks ffft::FFTReal<float>::forward against a direct double-precision DFT at power-of-two
 * lengths. The output layout holds the real parts of bins 0..n/2 at their own index and the
 * negated imaginary part of bin k at n/2 + k. Each run also verifies that the input buffer is left
 * unchanged.
 */
#include "matching/ffft/fft_real.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

// Direct evaluation of X[k] in double, laid out as the transform stores it.
std::vector<double> referenceTransform(const std::vector<float>& input)
{
    // This is an O(n²) reference. The twiddle table is built once, and k·i is reduced modulo n to
    // index it.
    const int n = int(input.size());
    std::vector<std::complex<double>> twiddle(n);
    for (int i = 0; i < n; ++i)
        twiddle[i] = std::polar(1.0, -2.0 * M_PI * i / n);
    std::vector<double> out(n, 0.0);
    for (int k = 0; k <= n / 2; ++k) {
        std::complex<double> sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += double(input[i]) * twiddle[(std::int64_t(k) * i) % n];
        // Bins 0 and n/2 of a real input have zero imaginary part, so only 0 < k < n/2 get an
        // imaginary slot.
        out[k] = sum.real();
        if (k > 0 && k < n / 2)
            out[n / 2 + k] = -sum.imag();
    }
    return out;
}

std::vector<float> runTransform(const std::vector<float>& input)
{
    ffft::FFTReal<float> fft(int(input.size()));
    // The output is prefilled with a sentinel, so any position the transform leaves unwritten
    // fails the comparison.
    std::vector<float> output(input.size(), -12345.0f);
    const std::vector<float> inputCopy = input;
    fft.forward(output.data(), input.data());
    EXPECT_EQ(input, inputCopy) << "the input must not change";
    return output;
}

TEST(FftReal, LayoutAndSignOfImaginaryParts)
{
    // An impulse at 1 gives X[k] = e^(-iπk/4). Real parts of k = 0..4 are 1, h, 0, -h, -1, and the
    // negated imaginary parts of k = 1..3 are h, 1, h.
    const std::vector<float> out = runTransform({0, 1, 0, 0, 0, 0, 0, 0});
    const float h = float(M_SQRT1_2);
    const std::vector<float> expected{1, h, 0, -h, -1, h, 1, h};
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(out[k], expected[k], 1e-6) << "k = " << k;
}

TEST(FftReal, ConstantAndImpulseAtEveryLength)
{
    for (int n = 1; n <= 16384; n *= 2) {
        SCOPED_TRACE(n);
        const std::vector<float> constant = runTransform(std::vector<float>(n, 0.5f));
        // A constant c gives c·n at bin 0 and zero elsewhere; the tolerance grows with n.
        EXPECT_FLOAT_EQ(constant[0], 0.5f * n);
        for (int k = 1; k < n; ++k)
            ASSERT_NEAR(constant[k], 0.0f, 1e-6f * n) << "k = " << k;

        std::vector<float> impulse(n, 0.0f);
        impulse[0] = 1.0f;
        const std::vector<float> spectrum = runTransform(impulse);
        // An impulse at 0 gives every real part 1 and every imaginary part 0.
        for (int k = 0; k < n; ++k)
            ASSERT_NEAR(spectrum[k], k <= n / 2 ? 1.0f : 0.0f, 1e-6f) << "k = " << k;
    }
}

// 2048 takes every factor from the cosine table; 8192 builds an oscillator without
// using it; 16384 runs its last pass on the oscillator.
TEST(FftReal, MatchesDirectTransformOnRandomInput)
{
    for (int n : {8, 16, 64, 2048, 8192, 16384}) {
        SCOPED_TRACE(n);
        std::mt19937 random(1234 + n);
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        std::vector<float> input(n);
        for (float& value : input)
            value = uniform(random);

        const std::vector<float> out = runTransform(input);
        const std::vector<double> ref = referenceTransform(input);
        double errorSquares = 0.0;
        double refSquares = 0.0;
        double maxError = 0.0;
        for (int k = 0; k < n; ++k) {
            const double error = std::abs(double(out[k]) - ref[k]);
            errorSquares += error * error;
            refSquares += ref[k] * ref[k];
            maxError = std::max(maxError, error);
        }
        // Float rounding over log2(n) passes: the relative error stays near 1e-7.
        EXPECT_LT(std::sqrt(errorSquares / refSquares), 1e-6);
        // The bound grows with √n·log2 n: for n = 16384, 2e-6·128·14 ≈ 3.6e-3.
        EXPECT_LT(maxError, 2e-6 * std::sqrt(double(n)) * std::log2(double(n)));
    }
}

} // namespace
