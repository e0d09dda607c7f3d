/*
 * Gives the standard doubly linked list the engine's name, List.
 */
#pragma once

#include <list>

template <typename T>
using List = std::list<T>;
