#pragma once

#include <cmath>

namespace Math {

inline double log(double p_x) {
	return std::log(p_x);
}

inline double abs(double p_x) {
	return std::fabs(p_x);
}

inline bool is_nan(double p_x) {
	return std::isnan(p_x);
}

inline bool is_inf(double p_x) {
	return std::isinf(p_x);
}

} // namespace Math
