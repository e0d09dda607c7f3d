/*
 * Holds a pair of floats, zero by default, compared exactly and without a tolerance.
 */
#pragma once

struct Vector2 {
	float x = 0.0f;
	float y = 0.0f;

	Vector2() = default;
	Vector2(float p_x, float p_y) :
			x(p_x), y(p_y) {}

	bool operator==(const Vector2 &p_other) const { return x == p_other.x && y == p_other.y; }
	bool operator!=(const Vector2 &p_other) const { return !(*this == p_other); }
};
