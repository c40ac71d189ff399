#pragma once

#include <cmath>

namespace ffft {

// Running cosine and sine of a growing angle, advanced by a fixed step with one
// complex rotation per step: the twiddle factors of long transforms without a table
// as large as the transform. The running values are kept in double so that the
// rounding drift over thousands of steps stays far below float precision.
class SinCosOscillator {
public:
    explicit SinCosOscillator(double dStepAngle) : m_dStepCos(std::cos(dStepAngle)), m_dStepSin(std::sin(dStepAngle)) {}

    void restart()
    {
        m_dCos = 1.0;
        m_dSin = 0.0;
    }

    void step()
    {
        const double oldCos = m_dCos;
        m_dCos = oldCos * m_dStepCos - m_dSin * m_dStepSin;
        m_dSin = oldCos * m_dStepSin + m_dSin * m_dStepCos;
    }

    double cosValue() const { return m_dCos; }
    double sinValue() const { return m_dSin; }

private:
    double m_dStepCos;
    double m_dStepSin;
    double m_dCos = 1.0;
    double m_dSin = 0.0;
};

} // namespace ffft
