#pragma once

#include <cstddef>
#include <cstdint>

#define _FORCE_INLINE_ inline __attribute__((always_inline))

#define _MKSTR(m_x) #m_x
#define _STR(m_x) _MKSTR(m_x)

#define FUNCTION_STR __FUNCTION__

#define likely(m_x) __builtin_expect(!!(m_x), 1)
#define unlikely(m_x) __builtin_expect(!!(m_x), 0)
