/*
 * Forwards to the standard library in double precision; log is the natural logarithm.
 */
#pragma once

#include <cmath>

namespace Math {

inline double log(double p_x) {
	return std::log(p_x);
}

inline double abs(double p_x) {
	return std::fabs(p_x);
}

} // namespace Math
