#!/usr/bin/env python3
"""Writes a file of random calls for the script runner, one JSON line a call.

Mostly realistic levels (counters, style metrics, profiles, outcomes and
generators as a game sends them), with odd values mixed in: negative, zero of
either sign, huge, tiny, fractional counts, numbers written as strings, other
types, missing keys and a few lines the runner refuses. The same seed always
gives the same file, so two builds can be fed the same calls and their answers
compared byte for byte.

usage: random_levels.py [--seed N] [--count N]
"""

import argparse
import json
import random

TRAITS = ["aggression", "contact", "curiosity", "caution", "playfulness", "resourcefulness"]

# Counter keys with the kind of number a level gives them.
TIME_COUNTERS = ["control_available_time_s", "control_active_time_s"]
SUM_COUNTERS = ["control_speed_weighted_sum"]
COUNT_COUNTERS = [
    "control_turn_sample_count", "fire_acts_total", "fire_act_interval_count", "fire_acts_radial",
    "spikes_fired", "spikes_hit", "field_directed_release_hits", "field_directed_release_misses",
    "field_voluntary_hold_count", "field_acts_total", "field_energy_depleted_acts",
    "field_forced_implosion_acts", "field_electric_overload_acts",
]
PERCENT_METRICS = [
    "control_active_pct", "single_act_share_pct", "pattern_act_share_pct", "radial_act_share_pct",
    "accuracy_pct", "field_directed_accuracy_pct", "ricochet_style_pct", "radial_charge_mean_pct",
]
RATE_METRICS = [
    "direction_change_rate_deg_s", "direction_change_sharpness_deg", "fire_act_rate",
    "fire_interval_mean_s", "fire_interval_sd_s", "field_voluntary_hold_mean_s",
    "field_mean_act_duration_s",
]
CLEARING_OUTCOMES = ["victory", "level_completed", "completed"]
OTHER_OUTCOMES = ["defeat", "timeout", "abandoned", "", "Victory", " victory", "vict\u00f6ry"]

INT64_MAX = 2**63 - 1
INT64_MIN = -2**63

# Values that no level gives but a script might pass.
ODD_NUMBERS = [
    0, -0.0, 0.0, -1, -1.5, -250.0, 1e-7, 5e-324, 2.2250738585072014e-308, 0.1, 0.5, 2.9, 99.99999999999999,
    1e15, 9.3e18, 9.223372036854775e18, 9.223372036854776e18, 1e30, -1e30, 1e300, -1e300,
    1.7976931348623157e308, -1.7976931348623157e308, INT64_MAX, INT64_MIN, INT64_MAX - 1, 2**53 + 1,
]
ODD_STRINGS = ["12", "3.5", "-4", " 7", "7 ", "0x10", "1e3", "1e999", "-1e999", "nan", "inf", "-inf",
               "abc", "", "12abc", "9223372036854775808", "-9223372036854775809", "\u00bd"]
ODD_OTHERS = [None, True, False, [], [1, 2], {}, {"value": 3}]

ENEMY_KEYS = ["0", "1", "2", "3", "4", "5", "6", "7", "8"]
ODD_ENEMY_KEYS = ["9", "-1", "10", "2.9", "-0", "+3", " 4", "04", "abc", "", "1e0",
                  "9223372036854775807", "9223372036854775808", "-9223372036854775808"]


def odd_value(rng):
    pick = rng.random()
    if pick < 0.6:
        return rng.choice(ODD_NUMBERS)
    if pick < 0.9:
        return rng.choice(ODD_STRINGS)
    return rng.choice(ODD_OTHERS)


def maybe_odd(rng, realistic, odd_share=0.12):
    return odd_value(rng) if rng.random() < odd_share else realistic


def full_precision(rng, highest):
    return rng.uniform(0.0, highest)


def rounded(rng, highest, digits):
    return round(rng.uniform(0.0, highest), digits)


def time_value(rng):
    return rounded(rng, 600.0, rng.choice([1, 2, 3])) if rng.random() < 0.7 else full_precision(rng, 600.0)


def enemy_count(rng):
    return maybe_odd(rng, rng.choice([rng.randint(0, 40), rng.randint(0, 3), rng.randint(1, 500)]), 0.08)


def initial_enemy_counts(rng):
    kinds = 0 if rng.random() < 0.03 else rng.randint(1, len(ENEMY_KEYS))
    counts = {key: enemy_count(rng) for key in rng.sample(ENEMY_KEYS, kinds)}
    return with_odd_key(rng, counts)


def remaining_enemy_counts(rng, initial):
    """Mostly what is left of the initial counts; now and then unrelated counts."""
    if rng.random() < 0.1:
        return initial_enemy_counts(rng)
    left_share = rng.random()
    counts = {}
    for key, count in initial.items():
        if rng.random() >= left_share:
            continue
        if isinstance(count, int) and not isinstance(count, bool) and 0 <= count < 2**31:
            counts[key] = maybe_odd(rng, rng.randint(0, count), 0.05)
        else:
            counts[key] = enemy_count(rng)
    return with_odd_key(rng, counts)


def with_odd_key(rng, counts):
    if rng.random() < 0.15:
        counts[rng.choice(ODD_ENEMY_KEYS)] = maybe_odd(rng, rng.randint(0, 20), 0.3)
    return counts


def run_counters(rng):
    counters = {}
    for key in TIME_COUNTERS:
        counters[key] = time_value(rng)
    for key in SUM_COUNTERS:
        counters[key] = rounded(rng, 60000.0, 1) if rng.random() < 0.7 else full_precision(rng, 60000.0)
    for key in COUNT_COUNTERS:
        counters[key] = rng.randint(0, rng.choice([10, 200, 3000]))
    for key in list(counters):
        counters[key] = maybe_odd(rng, counters[key])
    initial = initial_enemy_counts(rng)
    counters["initial_enemy_counts"] = initial
    counters["remaining_enemy_counts"] = remaining_enemy_counts(rng, initial)
    if rng.random() < 0.03:
        # An infinite count over an infinite time.
        counters["control_speed_weighted_sum"] = counters["control_available_time_s"] = "1e999"
    counters["objective_cleared"] = maybe_odd(rng, rng.random() < 0.6, 0.05)
    for key in ["initial_enemy_counts", "remaining_enemy_counts"]:
        if rng.random() < 0.04:
            counters[key] = odd_value(rng)
    return drop_some(rng, counters)


def style_metrics(rng):
    metrics = {}
    for key in PERCENT_METRICS:
        metrics[key] = rounded(rng, 100.0, 1) if rng.random() < 0.7 else full_precision(rng, 100.0)
    for key in RATE_METRICS:
        metrics[key] = rounded(rng, rng.choice([1.0, 5.0, 90.0]), 2)
    for key in list(metrics):
        metrics[key] = maybe_odd(rng, metrics[key])
    if rng.random() < 0.03:
        metrics["fire_interval_mean_s"] = metrics["fire_interval_sd_s"] = "1e999"
    return drop_some(rng, metrics)


def extras(rng):
    pick = rng.random()
    if pick < 0.2:
        return {}
    if pick < 0.3:
        return maybe_odd(rng, {"upgrade_snapshot": {}}, 0.5)
    snapshot = {"field_duration": maybe_odd(rng, rng.choice([0, 10, 20, 40, 60, 100, rng.randint(0, 200)]))}
    return {"upgrade_snapshot": maybe_odd(rng, snapshot, 0.05)}


def profile(rng):
    traits = {name: maybe_odd(rng, float(rng.randint(0, 100)) if rng.random() < 0.7 else full_precision(rng, 100.0))
              for name in TRAITS}
    traits = drop_some(rng, traits)
    if rng.random() < 0.05:
        traits["extra_trait"] = odd_value(rng)
    return maybe_odd(rng, {"traits": traits}, 0.04)


def outcome(rng):
    return maybe_odd(rng, rng.choice(CLEARING_OUTCOMES if rng.random() < 0.6 else OTHER_OUTCOMES), 0.05)


def generator(rng):
    if rng.random() < 0.05:
        return None
    seed = rng.choice([rng.randint(0, 2**32), rng.randint(INT64_MIN, INT64_MAX), -1, 0])
    if rng.random() < 0.5:
        return {"$rng": {"seed": seed}}
    return {"$rng": {"seed": seed, "state": rng.randint(INT64_MIN, INT64_MAX)}}


def drop_some(rng, source):
    """Leaves out each key now and then, and now and then a whole run of them."""
    share = 0.3 if rng.random() < 0.1 else 0.05
    return {key: value for key, value in source.items() if rng.random() >= share}


def call(rng):
    pick = rng.random()
    if pick < 0.35:
        counters = run_counters(rng)
        return "resolve", [profile(rng), style_metrics(rng), counters, extras(rng), outcome(rng)]
    if pick < 0.6:
        return "build_observations", [run_counters(rng), style_metrics(rng), extras(rng)]
    if pick < 0.85:
        return "clearance_budget", [run_counters(rng), outcome(rng)]
    if pick < 0.99:
        return "create_traits", [generator(rng)]
    return "contract", []


def refused_line(rng):
    """A line the runner answers with null and a message."""
    return rng.choice([
        '{"method": "clearance_budget", "args": [{"initial_enemy_counts": {"0": 18446744073709551616}}, "victory"]}',
        '{"method": "build_observations", "args": [{"fire_acts_total": 1e400}, {}, {}]}',
        '{"method": "resolve", "args": [{}, {}, {}, {}]}',
        '{"method": "create_traits", "args": [{"$rng": {"seed": 1.5}}]}',
        'not a call',
    ])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=int, default=20240611)
    parser.add_argument("--count", type=int, default=4000)
    options = parser.parse_args()
    rng = random.Random(options.seed)
    for _ in range(options.count):
        if rng.random() < 0.005:
            print(refused_line(rng))
            continue
        method, args = call(rng)
        print(json.dumps({"method": method, "args": args}, ensure_ascii=rng.random() < 0.5))


if __name__ == "__main__":
    main()
