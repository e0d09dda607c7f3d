#!/usr/bin/env bash
# Feeds the script runner good, malformed and hostile lines and checks that
# every good line is answered correctly in its place, every bad one gets
# "line N: ..." on standard error and null in its place, and that the exit
# status tells whether a line failed.
#
# usage: run_runner_tests.sh [EMULATOR [ITS OPTIONS...]] PATH_TO_ZELK_RUNNER
# (the words before the runner, if any, run it: a cross-built runner under its
# emulator)

set -u

[ $# -ge 1 ] || { echo "usage: run_runner_tests.sh [EMULATOR [ITS OPTIONS...]] PATH_TO_ZELK_RUNNER" >&2; exit 2; }
runner=("$@")
here=$(cd "$(dirname "$0")" && pwd)
example="$here/../../examples/level.jsonl"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0

pass() {
	passed=$((passed + 1))
}

fail() {
	failed=$((failed + 1))
	printf 'FAIL: %s\n' "$1"
	if [ $# -gt 1 ]; then
		printf '%s\n' "$2" | sed 's/^/      /' | head -c 2000
		printf '\n'
	fi
}

check() {
	local name=$1
	shift
	if "$@"; then pass; else fail "$name"; fi
}

# Runs the runner with the given arguments (standard input as redirected by
# the caller) into $work/out and $work/err; the status goes to $status.
run() {
	"${runner[@]}" "$@" >"$work/out" 2>"$work/err"
	status=$?
}

NULL_GENERATOR_REPORT='ERROR: Condition "rng.is_null()" is true. Returning: Dictionary()
   at: create_traits (modules/zelk_formula_core/zelk_formula_core.cpp:71)'

# Mixed session. Each case is an input line, the exact output expected in its
# place, and for a bad line a fragment of its message (empty for a good line).
inputs=()
outputs=()
messages=()
case_line() {
	inputs+=("$1")
	outputs+=("$2")
	messages+=("$3")
}
blank_line() {
	inputs+=("$1")
	outputs+=("")
	messages+=("-")
}

deep_open=$(head -c 100000 /dev/zero | tr '\0' '[')
# The call object and its argument list are two levels, so 62 more reach the
# limit of 64 exactly and 63 more pass it.
nest_62=$(head -c 62 /dev/zero | tr '\0' '[')$(head -c 62 /dev/zero | tr '\0' ']')
nest_63=$(head -c 63 /dev/zero | tr '\0' '[')$(head -c 63 /dev/zero | tr '\0' ']')
no_enemies='{"ratio":0.0,"limit":0.0,"successful_clearance":false,"initial":0,"remaining":0}'
traits_pattern='^\{"aggression":[0-9]+\.0,"contact":[0-9]+\.0,"curiosity":[0-9]+\.0,"caution":[0-9]+\.0,"playfulness":[0-9]+\.0,"resourcefulness":[0-9]+\.0\}$'

# Whole-number floats keep ".0", integers stay integers, keys keep their order.
case_line '{"method":"clearance_budget","args":[{"initial_enemy_counts":{"0":4,"3":4},"remaining_enemy_counts":{},"objective_cleared":true},"victory"]}' \
	'{"ratio":1.0,"limit":2.0,"successful_clearance":true,"initial":8,"remaining":0}' ''
blank_line ''
case_line 'this is not json' 'null' 'not JSON'
case_line '{"method":"create_traits","args":[null]}' '{}' ''
case_line "{\"method\":\"contract\",\"args\":$deep_open" 'null' 'nested deeper than 64 levels'
case_line '{"method":"clearance_budget","args":[{"initial_enemy_counts":{"0":3},"remaining_enemy_counts":{"0":1}},"victory"]}' \
	'{"ratio":0.6666666666666666,"limit":1.3,"successful_clearance":false,"initial":3,"remaining":1}' ''
blank_line '   	  '
# The 64-bit extremes are integers; one step beyond either is refused.
case_line '{"method":"clearance_budget","args":[{"initial_enemy_counts":{"0":9223372036854775807}},"victory"]}' \
	'{"ratio":1.0,"limit":1.9,"successful_clearance":false,"initial":9223372036854775807,"remaining":0}' ''
case_line '{"method":"clearance_budget","args":[{"initial_enemy_counts":{"0":-9223372036854775808}},"victory"]}' "$no_enemies" ''
case_line '{"method":"clearance_budget","args":[{"initial_enemy_counts":{"0":9223372036854775808}},"victory"]}' 'null' 'integer out of the 64-bit range'
case_line '{"method":"clearance_budget","args":[{"initial_enemy_counts":{"0":-9223372036854775809}},"victory"]}' 'null' 'integer out of the 64-bit range'
case_line '{"method":"clearance_budget","args":[{"initial_enemy_counts":{"0":123456789012345678901234567890}},"victory"]}' 'null' 'integer out of the 64-bit range'
case_line '{"method":"clearance_budget","args":[{"initial_enemy_counts":{"0":1e400}},"victory"]}' 'null' 'number out of range'
case_line '{"method":"clearance_budget","args":[{"initial_enemy_counts":{"0":-2.5E+309}},"victory"]}' 'null' 'number out of range'
case_line '{"method":"no_such_method","args":[]}' 'null' "unknown method 'no_such_method'"
case_line '{"method":"Contract","args":[]}' 'null' "unknown method 'Contract'"
case_line '{"method":"contract","args":[1]}' 'null' "'contract' takes 0 arguments, given 1"
case_line '{"method":"create_traits","args":[]}' 'null' "'create_traits' takes 1 argument, given 0"
case_line '{"method":"clearance_budget","args":[{},"victory",{}]}' 'null' "'clearance_budget' takes 2 arguments, given 3"
# Arguments of other types are converted by the binding, as for a script.
case_line '{"method":"clearance_budget","args":[5,7]}' "$no_enemies" ''
case_line '{"method":"clearance_budget","args":[{"initial_enemy_counts":{"0":1},"objective_cleared":true},["victory"]]}' \
	'{"ratio":1.0,"limit":1.9,"successful_clearance":false,"initial":1,"remaining":0}' ''
case_line '{"method":"create_traits","args":["seed 7"]}' '{}' ''
case_line '{"method":"create_traits","args":[{"$rng":{"seed":7},"note":"an ordinary dictionary"}]}' '{}' ''
case_line "{\"method\":\"clearance_budget\",\"args\":[$nest_62,\"victory\"]}" "$no_enemies" ''
case_line "{\"method\":\"clearance_budget\",\"args\":[$nest_63,\"victory\"]}" 'null' 'nested deeper than 64 levels'
# Lines that are JSON but not a call.
case_line '[{"method":"contract","args":[]}]' 'null' 'expected {"method": string, "args": array}'
case_line '{"method":"contract"}' 'null' 'expected {"method"'
case_line '{"args":[]}' 'null' 'expected {"method"'
case_line '{"method":5,"args":[]}' 'null' 'expected {"method"'
case_line '{"method":"contract","args":{}}' 'null' 'expected {"method"'
case_line '{"method":"contract","args":[],"id":3}' 'null' 'unexpected key "id"'
case_line '{"$rng":{"seed":1}}' 'null' 'expected {"method"'
case_line '{"method":"contract","args":[]} trailing' 'null' 'not JSON'
case_line '{"method":"contract","args":[],}' 'null' 'not JSON'
case_line "{\"method\":\"contract\",\"args\":[\"$(printf '\377')\"]}" 'null' 'not JSON'
case_line '{"method":"contract","args":[NaN]}' 'null' 'not JSON'
# Malformed generators.
case_line '{"method":"create_traits","args":[{"$rng":{"seed":1.5}}]}' 'null' '"$rng" needs'
case_line '{"method":"create_traits","args":[{"$rng":{"state":3}}]}' 'null' '"$rng" needs'
case_line '{"method":"create_traits","args":[{"$rng":{"seed":1,"state":"3"}}]}' 'null' '"$rng" needs'
case_line '{"method":"create_traits","args":[{"$rng":{"seed":1,"salt":2}}]}' 'null' '"$rng" needs'
case_line '{"method":"create_traits","args":[{"$rng":7}]}' 'null' '"$rng" needs'
case_line '{"method":"create_traits","args":[{"$rng":{"seed":18446744073709551615}}]}' 'null' 'integer out of the 64-bit range'
# A carriage return before the newline is white space.
case_line $'{"method":"clearance_budget","args":[5,7]}\r' "$no_enemies" ''
case_line '{"method":"create_traits","args":[null]}' '{}' ''
# Text keys are read as the engine's to_int reads them: every digit before the
# first point counts, so "enemy_5" is the uncounted code 5 and "1x2" is 12.
case_line '{"method":"clearance_budget","args":[{"initial_enemy_counts":{"enemy_5":10,"code_1":5}},"victory"]}' \
	'{"ratio":1.0,"limit":1.9,"successful_clearance":false,"initial":5,"remaining":0}' ''
case_line '{"method":"clearance_budget","args":[{"initial_enemy_counts":{"1x2":4,"3":4},"remaining_enemy_counts":{"3":1}},"victory"]}' \
	'{"ratio":0.75,"limit":1.5,"successful_clearance":false,"initial":4,"remaining":1}' ''
# A key past the 64-bit range gets the engine's report and is no code.
case_line '{"method":"clearance_budget","args":[{"initial_enemy_counts":{"99999999999999999999":1}},"victory"]}' "$no_enemies" ''
case_line '{"method":"clearance_budget","args":[{"initial_enemy_counts":{"0":20},"remaining_enemy_counts":{"0":13}},"victory"]}' \
	'{"ratio":0.35,"limit":0.7,"successful_clearance":false,"initial":20,"remaining":13}' ''
blank_line ''

printf '%s\n' "${inputs[@]}" >"$work/session.jsonl"
run "$work/session.jsonl"
check "a session with a failed line exits with status 1 (got $status)" [ "$status" -eq 1 ]

expected_out=()
bad_lines=()
null_generator_calls=0
for index in "${!inputs[@]}"; do
	line=$((index + 1))
	[ "${messages[$index]}" = "-" ] && continue
	expected_out+=("${outputs[$index]}")
	[ -n "${messages[$index]}" ] && bad_lines+=("$line")
	[ "${outputs[$index]}" = '{}' ] && null_generator_calls=$((null_generator_calls + 1))
done

mapfile -t got_out <"$work/out"
if [ "${#got_out[@]}" -eq "${#expected_out[@]}" ]; then
	pass
else
	fail "one output line per non-blank input line: expected ${#expected_out[@]}, got ${#got_out[@]}"
fi

output_index=0
for index in "${!inputs[@]}"; do
	line=$((index + 1))
	[ "${messages[$index]}" = "-" ] && continue
	got=${got_out[$output_index]-<missing>}
	output_index=$((output_index + 1))
	if [ "$got" = "${outputs[$index]}" ]; then
		pass
	else
		fail "line $line answered in place" "input:    ${inputs[$index]:0:200}
expected: ${outputs[$index]}
got:      $got"
	fi
	message=${messages[$index]}
	if [ -n "$message" ]; then
		if grep -F -q -- "line $line: $message" "$work/err"; then
			pass
		else
			fail "line $line gets a message containing: $message" "$(cat "$work/err")"
		fi
	fi
done

# Exactly the bad lines are named, each once.
named=$(grep -o '^line [0-9]*:' "$work/err" | tr -dc '0-9\n' | tr '\n' ' ')
if [ "$named" = "$(printf '%s ' "${bad_lines[@]}")" ]; then
	pass
else
	fail "messages name exactly the bad lines" "expected: ${bad_lines[*]}
named:    $named"
fi

# Every null generator gets the engine's own report, in the engine's form.
reports=$(grep -c -x -F 'ERROR: Condition "rng.is_null()" is true. Returning: Dictionary()' "$work/err")
locations=$(grep -c -x -F '   at: create_traits (modules/zelk_formula_core/zelk_formula_core.cpp:71)' "$work/err")
if [ "$reports" -eq "$null_generator_calls" ] && [ "$locations" -eq "$null_generator_calls" ]; then
	pass
else
	fail "one engine report per null generator ($null_generator_calls), got $reports reports and $locations locations" "$(cat "$work/err")"
fi
first_report=$(grep -m 1 -A 1 -F 'ERROR: Condition "rng.is_null()"' "$work/err")
check "the engine's report is two lines, message then location" [ "$first_report" = "$NULL_GENERATOR_REPORT" ]
check "a text key past the 64-bit range is reported as the engine reports it" \
	grep -q -F 'Cannot represent 99999999999999999999 as a 64-bit signed integer, since the value is too large.' "$work/err"

# The same lines on standard input give the same answers.
run <"$work/session.jsonl"
cp "$work/out" "$work/stdin.out"
run "$work/session.jsonl"
check "standard input and a file give the same answers" cmp -s "$work/out" "$work/stdin.out"
check "standard input: status 1" [ "$status" -eq 1 ]

# A session of good lines, null generators included, exits with status 0.
printf '%s\n' \
	'{"method":"create_traits","args":[null]}' \
	'' \
	'{"method":"clearance_budget","args":[{},""]}' >"$work/good.jsonl"
run "$work/good.jsonl"
check "good lines only: status 0 (got $status)" [ "$status" -eq 0 ]
check "good lines only: answered" [ "$(cat "$work/out")" = "{}
$no_enemies" ]
check "good lines only: no line is named" [ "$(grep -c '^line ' "$work/err")" -eq 0 ]

# Generators: a seed gives the same traits every time, with the six names in
# their order and whole numbers written as floats; the state is applied.
printf '%s\n' \
	'{"method":"create_traits","args":[{"$rng":{"seed":7}}]}' \
	'{"method":"create_traits","args":[{"$rng":{"seed":7}}]}' \
	'{"method":"create_traits","args":[{"$rng":{"seed":7,"state":12345}}]}' \
	'{"method":"create_traits","args":[{"$rng":{"seed":7,"state":12345}}]}' \
	'{"method":"create_traits","args":[{"$rng":{"seed":-1}}]}' >"$work/generators.jsonl"
run "$work/generators.jsonl"
mapfile -t traits <"$work/out"
check "generators: status 0" [ "$status" -eq 0 ]
check "generators: five answers" [ "${#traits[@]}" -eq 5 ]
for index in 0 2 4; do
	check "generator $((index + 1)) gives a trait set: ${traits[$index]-}" grep -q -E "$traits_pattern" <<<"${traits[$index]-}"
done
check "the same seed gives the same traits" [ "${traits[0]-a}" = "${traits[1]-b}" ]
check "the same seed and state give the same traits" [ "${traits[2]-a}" = "${traits[3]-b}" ]
check "a state changes the draws" [ "${traits[0]-a}" != "${traits[2]-a}" ]

# The engine's draws: seeds and states are a script's signed integers, whose
# bits the generator takes.
traits_of() {
	printf '{"aggression":%s.0,"contact":%s.0,"curiosity":%s.0,"caution":%s.0,"playfulness":%s.0,"resourcefulness":%s.0}' "$@"
}
printf '%s\n' \
	'{"method":"create_traits","args":[{"$rng":{"seed":7}}]}' \
	'{"method":"create_traits","args":[{"$rng":{"seed":7,"state":12345}}]}' \
	'{"method":"create_traits","args":[{"$rng":{"seed":-1}}]}' \
	'{"method":"create_traits","args":[{"$rng":{"seed":7,"state":-1}}]}' \
	'{"method":"create_traits","args":[{"$rng":{"seed":-9223372036854775808}}]}' \
	'{"method":"create_traits","args":[{"$rng":{"seed":-9223372036854775808,"state":-9223372036854775803}}]}' >"$work/engine_draws.jsonl"
run "$work/engine_draws.jsonl"
expected_draws="$(traits_of 69 9 50 29 5 76)
$(traits_of 4 53 63 26 6 35)
$(traits_of 28 53 12 55 33 42)
$(traits_of 12 8 78 50 26 78)
$(traits_of 53 0 33 55 11 44)
$(traits_of 35 11 6 73 59 27)"
if [ "$status" -eq 0 ] && [ "$(cat "$work/out")" = "$expected_draws" ]; then
	pass
else
	fail "generators roll the engine's traits" "expected:
$expected_draws
got:
$(cat "$work/out")"
fi

# Floats read back bit for bit and as floats; key order is kept both ways.
# resolve copies the profile's traits whole, so keys that are not traits come
# back as they were read; with no enemies the budget is 0 and nothing moves.
# NaN is written as Python's json module writes it.
cat >"$work/floats.jsonl" <<'EOF'
{"method":"resolve","args":[{"traits":{"zeta":1,"aggression":50,"alpha":[1,{"b":2,"a":1}],"x":0.1,"tiny":5e-324,"big":1.7976931348623157e308,"neg":-0.0,"small":1e-7,"whole":-3.0,"exp":25E-1}},{},{},{},""]}
{"method":"clearance_budget","args":[{"initial_enemy_counts":{"0":40000000},"remaining_enemy_counts":{"0":20000001}},""]}
{"method":"clearance_budget","args":[{"initial_enemy_counts":{"0":40000000},"remaining_enemy_counts":{"0":2000003}},""]}
{"method":"clearance_budget","args":[{"initial_enemy_counts":{"0":1000000},"remaining_enemy_counts":{"0":999999}},""]}
{"method":"clearance_budget","args":[{"initial_enemy_counts":{"0":1000003},"remaining_enemy_counts":{"0":999999}},""]}
{"method":"clearance_budget","args":[{"initial_enemy_counts":{"0":49},"remaining_enemy_counts":{"0":1}},""]}
{"method":"build_observations","args":[{"fire_act_interval_count":15},{"fire_interval_mean_s":"1e999","fire_interval_sd_s":"1e999"},{}]}
EOF
run "$work/floats.jsonl"
check "floats: status 0" [ "$status" -eq 0 ]
if python3 - "$work/out" <<'EOF'; then pass; else fail "floats read back bit for bit, as floats, in key order"; fi
import json
import struct
import sys

# Numbers are kept as (type, bits) so that 50 and 50.0, or 0.0 and -0.0, differ.
def number(text):
    value = float(text)
    return ("float", struct.pack("<d", value).hex())

def integer(text):
    return ("int", int(text))

def load(text):
    return json.loads(text, parse_float=number, parse_int=integer,
                      parse_constant=lambda token: ("float", struct.pack("<d", float(token)).hex()),
                      object_pairs_hook=lambda pairs: ("object", pairs))

def f(value):
    return ("float", struct.pack("<d", value).hex())

def i(value):
    return ("int", value)

def obj(*pairs):
    return ("object", list(pairs))

lines = open(sys.argv[1]).read().splitlines()
problems = []
if len(lines) != 7:
    problems.append("expected 7 lines, got %d" % len(lines))
    lines += [""] * 7

after_traits = dict(load(lines[0])[1])["after_traits"]
expected_after = obj(
    ("zeta", i(1)), ("aggression", f(50.0)), ("alpha", [i(1), obj(("b", i(2)), ("a", i(1)))]),
    ("x", f(0.1)), ("tiny", f(5e-324)), ("big", f(1.7976931348623157e308)), ("neg", f(-0.0)),
    ("small", f(1e-7)), ("whole", f(-3.0)), ("exp", f(2.5)),
    ("contact", f(0.0)), ("curiosity", f(0.0)), ("caution", f(0.0)),
    ("playfulness", f(0.0)), ("resourcefulness", f(0.0)))
if after_traits != expected_after:
    problems.append("after_traits: %r" % (after_traits,))

for line, (initial, remaining) in zip(lines[1:6], [(40000000, 20000001), (40000000, 2000003),
                                                     (1000000, 999999), (1000003, 999999), (49, 1)]):
    ratio = dict(load(line)[1])["ratio"]
    if ratio != f((initial - remaining) / initial):
        problems.append("ratio of %d, %d: %s" % (initial, remaining, line))

if '"R":{"value":NaN,' not in lines[6]:
    problems.append("NaN: %s" % lines[6])

for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
EOF

# The example session answers every line.
run "$example"
check "example: status 0 (got $status)" [ "$status" -eq 0 ]
check "example: one answer per call" [ "$(wc -l <"$work/out")" -eq "$(grep -c . "$example")" ]
check "example: the fingerprint first" grep -q -x -E '"[0-9a-f]{64}"' <(head -n 1 "$work/out")
check "example: every answer is JSON" python3 -c '
import json, sys
for line in open(sys.argv[1]):
    json.loads(line)
' "$work/out"
check "example: the null generator is reported" grep -q -F 'Condition "rng.is_null()" is true.' "$work/err"
check "example: the engine's traits for seed 20240611" [ "$(sed -n 2p "$work/out")" = "$(traits_of 11 11 45 58 42 80)" ]
check "example: the engine's traits for seed 20240611 and state 7355608" [ "$(sed -n 3p "$work/out")" = "$(traits_of 14 45 69 28 12 72)" ]

# Files: an empty one and one of blank lines answer nothing and succeed; a
# missing one is refused before anything runs.
answered_nothing() {
	[ "$status" -eq 0 ] && [ ! -s "$work/out" ] && [ ! -s "$work/err" ]
}
refused_with_usage() {
	[ "$status" -eq 2 ] && [ ! -s "$work/out" ] && grep -q '^usage: ' "$work/err"
}
: >"$work/empty.jsonl"
run "$work/empty.jsonl"
check "empty file: status 0, no output, no message" answered_nothing
run </dev/null
check "empty standard input: status 0, no output, no message" answered_nothing
printf '\n  \n\t\n' >"$work/blank.jsonl"
run "$work/blank.jsonl"
check "blank lines only: status 0, no output, no message" answered_nothing
printf '{"method":"contract","args":[]}' >"$work/unterminated.jsonl"
run "$work/unterminated.jsonl"
check "a last line without a newline is answered" grep -q -x -E '"[0-9a-f]{64}"' "$work/out"
run "$work/missing.jsonl"
check "missing file: status 2 (got $status)" [ "$status" -eq 2 ]
check "missing file: named in the message" grep -q -F "cannot read '$work/missing.jsonl'" "$work/err"
check "missing file: no output" [ ! -s "$work/out" ]
run "$work"
check "a directory is refused: status 2 (got $status)" [ "$status" -eq 2 ]
run a b
check "two arguments: usage on standard error, status 2" refused_with_usage
run --help
check "--help: usage on standard output, status 0" grep -q '^usage: ' "$work/out"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
