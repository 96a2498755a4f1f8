#include "UTlVarScale.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlFunc.h"
#include "UTlNearestRounding.h"
#include "UTlScale.h"

#include <cmath>

namespace {

// Fraction of a step within which a value still counts as on a scale's band.
constexpr double ScaleBandTolerance = 1e-6;
// Fraction of a step within which a value counts as already on a point.
constexpr double ScalePointTolerance = 0.01;

const UTlScale& DefaultScale()
{
    static const UTlScale defaultScale(0.0, 1.0, 2);
    return defaultScale;
}

int32_t IndexFromBottom(const UTlScale& scale, double value)
{
    const int32_t lastIndex = scale.GetNbrPoints() - 1;
    if (value < scale.GetFirst()) {
        return 0;
    }
    if (value > scale.GetLast()) {
        return lastIndex;
    }
    // Halfway between two points goes to the upper one. The nearest point is
    // taken from the fraction of a step: adding 0.5 first carries the largest
    // quotient below one half up to the next point. The steps are counted as
    // to nearest in any rounding mode of the caller, which would otherwise
    // move a value near halfway to the other point.
    const double steps = UTlFunc::StepsToNearest(value, scale.GetFirst(), scale.GetStep());
    const double below = std::floor(steps);
    const double index = steps - below >= 0.5 ? below + 1.0 : below;
    if (!(index >= 0.0)) {
        return 0;
    }
    if (index >= lastIndex) {
        return lastIndex;
    }
    return UTlFunc::RoundClip_f64Tos32(index);
}

// The values that count as on a scale: from halfway to the scale below to
// halfway to the one above (its first or last point at the ends), widened
// by a fraction of its step, worked out as to nearest: in a caller's
// rounding mode a request on the edge between two scales took the other
// scale's point.
struct ScaleBand
{
    double lower;
    double upper;
};

ScaleBand BandOf(const UTlScale* scales, int32_t index, int32_t lastScale)
{
    const UTlNearestRounding rounding;
    const UTlScale& scale = scales[index];
    const double first = rounding.Pass(scale.GetFirst());
    const double last = rounding.Pass(scale.GetLast());
    const double lower = index == 0 ? first : (rounding.Pass(scales[index - 1].GetLast()) + first) / 2;
    const double upper = index == lastScale ? last : (last + rounding.Pass(scales[index + 1].GetFirst())) / 2;
    const double tolerance = ScaleBandTolerance * rounding.Pass(scale.GetStep());
    return {rounding.Pass(lower - tolerance), rounding.Pass(upper + tolerance)};
}

// Whether a request lies farther from the point it went to than a value on
// that point may, worked out as to nearest: in a caller's rounding mode a
// request on the edge of the tolerance was told adapted in one mode and not
// in another.
bool FartherThanTolerance(double point, double wanted, double step)
{
    const UTlNearestRounding rounding;
    const double distance = rounding.Pass(std::fabs(rounding.Pass(point) - rounding.Pass(wanted)));
    return distance > rounding.Pass(ScalePointTolerance * rounding.Pass(step));
}

} // namespace

UTlVarScale::UTlVarScale(double value, int32_t nbrScales, const UTlScale* scales)
{
    Init(value, nbrScales, scales);
}

void UTlVarScale::Init(double value, int32_t nbrScales, const UTlScale* scales)
{
    m_value = value;
    SetScales(nbrScales, scales);
    if (std::isnan(m_value)) {
        m_value = m_scales[0].GetFirst();
    }
}

void UTlVarScale::SetScales(int32_t nbrScales, const UTlScale* scales)
{
    if (nbrScales >= 1 && scales != nullptr) {
        m_nbrScales = nbrScales;
        m_scales = scales;
    } else {
        m_nbrScales = 1;
        m_scales = &DefaultScale();
    }
    Adapt(m_value);
}

void UTlVarScale::GetIndices(double value, int32_t& scaleIndex, int32_t& indexFromTop,
                             int32_t& indexFromBottom) const
{
    const int32_t lastScale = m_nbrScales - 1;
    for (int32_t s = 0; s <= lastScale; ++s) {
        const UTlScale& scale = m_scales[s];
        const ScaleBand band = BandOf(m_scales, s, lastScale);
        if (band.lower < value && value < band.upper) {
            scaleIndex = s;
            indexFromBottom = IndexFromBottom(scale, value);
            indexFromTop = scale.GetNbrPoints() - 1 - indexFromBottom;
            return;
        }
    }
    if (value < m_scales[0].GetFirst()) {
        scaleIndex = 0;
        indexFromBottom = 0;
        indexFromTop = m_scales[0].GetNbrPoints() - 1;
    } else {
        scaleIndex = lastScale;
        indexFromBottom = m_scales[lastScale].GetNbrPoints() - 1;
        indexFromTop = 0;
    }
}

DDrStatus UTlVarScale::Adapt(double wanted)
{
    if (std::isnan(wanted)) {
        return MORVANE_ERROR_ATTR_INVALID_VALUE;
    }
    int32_t scaleIndex = 0;
    int32_t indexFromTop = 0;
    int32_t indexFromBottom = 0;
    GetIndices(wanted, scaleIndex, indexFromTop, indexFromBottom);
    const UTlScale& scale = m_scales[scaleIndex];
    // Counted as to nearest in any rounding mode of the caller, as its index
    // is, and so are the points a move reaches.
    m_value = UTlFunc::PointToNearest(scale.GetLast(), -static_cast<double>(indexFromTop), scale.GetStep());
    if (FartherThanTolerance(m_value, wanted, scale.GetStep())) {
        return MORVANE_WARN_SETUP_ADAPTED;
    }
    return DDrStatus();
}

double UTlVarScale::Move(double start, int32_t points) const
{
    int32_t scaleIndex = 0;
    int32_t indexFromTop = 0;
    int32_t indexFromBottom = 0;
    GetIndices(start, scaleIndex, indexFromTop, indexFromBottom);
    if (points > 0) {
        return MoveUp(scaleIndex, indexFromTop, points);
    }
    return MoveDown(scaleIndex, indexFromBottom, -int64_t{points});
}

double UTlVarScale::MoveUp(int32_t scaleIndex, int32_t indexFromTop, int64_t points) const
{
    const UTlScale& start = m_scales[scaleIndex];
    if (points <= indexFromTop) {
        return UTlFunc::PointToNearest(start.GetLast(), -static_cast<double>(indexFromTop - points),
                                       start.GetStep());
    }
    int64_t remaining = points - indexFromTop;
    for (int32_t j = scaleIndex + 1;; ++j) {
        if (j >= m_nbrScales) {
            return m_scales[m_nbrScales - 1].GetLast();
        }
        const UTlScale& below = m_scales[j - 1];
        const UTlScale& scale = m_scales[j];
        // A scale starting on the last point of the one below shares it.
        if (scale.GetFirst() > below.GetLast() + ScaleBandTolerance * below.GetStep()) {
            --remaining;
        }
        const int64_t span = scale.GetNbrPoints() - 1;
        if (remaining <= span) {
            return UTlFunc::PointToNearest(scale.GetLast(), -static_cast<double>(span - remaining),
                                           scale.GetStep());
        }
        remaining -= span;
    }
}

double UTlVarScale::MoveDown(int32_t scaleIndex, int32_t indexFromBottom, int64_t points) const
{
    const UTlScale& start = m_scales[scaleIndex];
    if (points <= indexFromBottom) {
        return UTlFunc::PointToNearest(start.GetFirst(), static_cast<double>(indexFromBottom - points),
                                       start.GetStep());
    }
    int64_t remaining = points - indexFromBottom;
    for (int32_t j = scaleIndex - 1;; --j) {
        if (j < 0) {
            return m_scales[0].GetFirst();
        }
        const UTlScale& above = m_scales[j + 1];
        const UTlScale& scale = m_scales[j];
        if (above.GetFirst() - ScaleBandTolerance * above.GetStep() > scale.GetLast()) {
            --remaining;
        }
        const int64_t span = scale.GetNbrPoints() - 1;
        if (remaining <= span) {
            return UTlFunc::PointToNearest(scale.GetFirst(), static_cast<double>(span - remaining),
                                           scale.GetStep());
        }
        remaining -= span;
    }
}
