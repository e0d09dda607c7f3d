/*
 * Declares the paired calls that set up and tear down class registration.
 */
#pragma once

void register_core_types();
void unregister_core_types();
