// Template bodies of geo_types.h.
#pragma once

#include <algorithm>
#include <iterator>
#include <type_traits>

namespace fundamental {

// Sample mean and deviation (n - 1 in the divisor); one value gives deviation 0. The range must
// not be empty.
template <class It, class T>
void standard_deviation_iterators(It first, It last, T& mean, T& deviation)
{
    const auto n = std::distance(first, last);
    if (n <= 1) {
        mean = T(*first);
        deviation = T(0);
        return;
    }
    T sum = T(0);
    for (It i = first; i != last; ++i)
        sum += T(*i);
    mean = sum / T(n);
    T squares = T(0);
    for (It i = first; i != last; ++i)
        squares += (T(*i) - mean) * (T(*i) - mean);
    deviation = std::sqrt(squares / T(n - 1));
}

} // namespace fundamental

namespace geometric {

namespace detail {

// The first of the points with the smallest `measure`; distance and position stay as they were
// when there are no points.
template <class T, class Measure>
void nearest_by(const std::vector<Geocoordinate<T>>& points, float& distance, int& position, Measure measure)
{
    float best = 0.0f;
    int where = -1;
    for (size_t i = 0; i < points.size(); ++i) {
        const float d = measure(points[i]);
        if (where < 0 || d < best) {
            best = d;
            where = int(i);
        }
    }
    if (where >= 0) {
        distance = best;
        position = where;
    }
}

} // namespace detail

template <class T>
void Geocoordinate<T>::nearest_distance(const std::vector<Geocoordinate<T>>& points, float& distance,
                                        int& position) const
{
    detail::nearest_by(points, distance, position, [this](const Geocoordinate<T>& p) {
        const float dx = float(p.x) - float(x), dy = float(p.y) - float(y);
        return float(std::sqrt(double(dx * dx) + double(dy * dy)));
    });
}

template <class T>
void Geocoordinate<T>::nearest_distance_exclude_itself(const std::vector<Geocoordinate<T>>& points,
                                                       float& distance, int& position) const
{
    static constexpr float kItself = 1e10f; // a point equal to this one is as far as nothing else
    detail::nearest_by(points, distance, position, [this](const Geocoordinate<T>& p) {
        if (p.x == x && p.y == y)
            return kItself;
        const float dx = float(p.x) - float(x), dy = float(p.y) - float(y);
        return float(std::sqrt(double(dx * dx) + double(dy * dy)));
    });
}

template <class T>
void Geocoordinate<T>::nearest_distance_with_selected_points(const std::vector<Geocoordinate<T>>& points,
                                                             float& distance, int& position,
                                                             std::vector<int>& examined) const
{
    std::sort(examined.begin(), examined.end());
    std::vector<Geocoordinate<T>> rest;
    rest.reserve(points.size());
    size_t e = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        while (e < examined.size() && examined[e] < int(i))
            ++e;
        if (e < examined.size() && examined[e] == int(i))
            continue;
        rest.push_back(points[i]);
    }
    if (rest.empty()) {
        distance = 10000.0f;
        return;
    }
    int found = 0;
    nearest_distance(rest, distance, found);
    for (int skipped : examined) {
        if (found < skipped)
            break;
        ++found;
    }
    position = found;
}

template <class T, class T0>
T0 GeolineBase::distance_to_points_sum(const std::vector<Geocoordinate<T>>& points) const
{
    const double norm = std::sqrt(a * a + b * b);
    if constexpr (std::is_integral_v<T>) {
        // Integer points: the integer parts of the distances are summed.
        int32_t sum = 0;
        for (auto& p : points)
            sum = int32_t(double(sum) + std::fabs(a * p.x + b * p.y + c) / norm);
        return T0(sum);
    } else {
        T0 sum = T0(0);
        for (auto& p : points)
            sum += T0(std::fabs(a * p.x + b * p.y + c) / norm);
        return sum;
    }
}

template <class T, class T0>
T0 GeolineBase::std_distance_to_points(const std::vector<Geocoordinate<T>>& points) const
{
    if (points.empty())
        return T0(0);
    std::vector<T0> d;
    d.reserve(points.size());
    for (auto& p : points)
        d.push_back(T0(distance(double(p.x), double(p.y))));
    T0 mean, deviation;
    fundamental::standard_deviation_iterators(d.begin(), d.end(), mean, deviation);
    return deviation;
}

template <class T>
void GeolineBase::remove_outliers(const std::vector<Geocoordinate<T>>& first,
                                  const std::vector<Geocoordinate<T>>& second, std::vector<Geocoordinate<T>>& out,
                                  int k) const
{
    const auto& reference = first.size() >= 2 ? first : second;
    if (reference.empty()) {
        out.insert(out.end(), first.begin(), first.end());
        return;
    }
    auto distances = [&](const std::vector<Geocoordinate<T>>& set) {
        std::vector<double> d;
        d.reserve(set.size());
        for (auto& p : set)
            d.push_back(distance(double(p.x), double(p.y)));
        return d;
    };
    const std::vector<double> dr = distances(reference);
    double m, s;
    fundamental::standard_deviation_iterators(dr.begin(), dr.end(), m, s);
    const double e = s <= double(float(kFloatEpsilon)) ? double(float(kFloatEpsilon)) : 0.0;
    const std::vector<double> d1 = distances(first), d2 = distances(second);
    double m2 = m;
    if (first.size() >= 2 && second.size() >= 2) {
        double sum = 0.0;
        for (double v : d2)
            sum += v;
        m2 = sum / double(d2.size());
    }
    const double limit1 = m + 3.0 * k * s + e;
    const double limit2 = m2 + k * s + e;
    for (size_t i = 0; i < first.size(); ++i)
        if (d1[i] < limit1)
            out.push_back(first[i]);
    for (size_t i = 0; i < second.size(); ++i)
        if (d2[i] < limit2)
            out.push_back(second[i]);
}

template <class T>
bool GeolineBase::b_insider_image(const Geocoordinate<T>& p, BoundingLinePosition position) const
{
    const double v = a * double(p.x) + b * double(p.y) + c;
    const bool leaning = std::fabs(b) > kDoubleEpsilon && angle() > 90.0;
    switch (position) {
    case POSITION_TOP:
        return v <= 0.0;
    case POSITION_LEFT:
        return leaning ? v <= 0.0 : v >= 0.0;
    case POSITION_RIGHT:
        return leaning ? v >= 0.0 : v <= 0.0;
    default:
        return v >= 0.0;
    }
}

template <class T>
void GeolineBasePoints<T>::use_two_points(const Geocoordinate<T>& p, const Geocoordinate<T>& q)
{
    if (p.x != q.x) {
        const double s = double(p.y - q.y) / double(p.x - q.x);
        a = s;
        b = -1.0;
        c = double(q.y) - double(q.x) * s;
    } else {
        a = 1.0;
        b = 0.0;
        c = -double(p.x);
    }
    points.assign({p, q});
}

} // namespace geometric
