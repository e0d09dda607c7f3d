#pragma once

// The keys of every dictionary the module returns, in the order the module
// inserts them, which is the order scripts see. The suites and the fuzz target
// all check results against these lists, so each key is named once.

#include <string>
#include <vector>

// The six traits in the module's table order: every dictionary of traits that
// the module returns keeps its keys in this order.
inline const std::vector<std::string> TRAIT_NAMES = { "aggression", "contact", "curiosity", "caution", "playfulness", "resourcefulness" };

// The codes of the style observations.
inline const std::vector<std::string> STYLE_CODES = { "M", "K", "F", "R", "D", "A", "B", "H" };

inline const std::vector<std::string> OBSERVATION_KEYS = { "value", "weight", "confidence" };
inline const std::vector<std::string> COMBINED_OBSERVATION_KEYS = { "value", "confidence" };
inline const std::vector<std::string> CLEARANCE_BUDGET_KEYS = { "ratio", "limit", "successful_clearance", "initial", "remaining" };

// resolve's result, and the entries of its breakdown and its diagnostics.
inline const std::vector<std::string> RESOLUTION_KEYS = { "after_traits", "trait_deltas", "trait_breakdown", "personality_model_version", "style_observations", "clearance_budget", "axis_diagnostics" };
inline const std::vector<std::string> BREAKDOWN_ENTRY_KEYS = { "metric", "delta", "value", "confidence", "weight" };
inline const std::vector<std::string> DIAGNOSTICS_KEYS = { "observed_weight", "normalization", "requested_delta", "applied_delta", "boundary_limited" };
