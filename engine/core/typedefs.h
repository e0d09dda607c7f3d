#pragma once

#include <cstddef>
#include <cstdint>

// _STR stringizes its argument as written; _MKSTR expands it first.
#define _STR(m_x) #m_x
#define _MKSTR(m_x) _STR(m_x)

#define FUNCTION_STR __FUNCTION__

#define unlikely(m_x) __builtin_expect(!!(m_x), 0)

// On a tie, or when a comparison fails (a NaN), MIN and MAX give their second
// argument and CLAMP its first: the lower bound is tested first.
template <typename T>
constexpr T MIN(T p_a, T p_b) {
	return p_a < p_b ? p_a : p_b;
}

template <typename T>
constexpr T MAX(T p_a, T p_b) {
	return p_a > p_b ? p_a : p_b;
}

template <typename T>
constexpr T CLAMP(T p_x, T p_lowest, T p_highest) {
	return p_x < p_lowest ? p_lowest : (p_x > p_highest ? p_highest : p_x);
}
