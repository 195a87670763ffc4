"""The comparison of the checks that read the tree with their planted fixtures.

A check run with --expect FILE on its planted tree must find exactly the
faults listed in FILE, one a line: one missed means a rule stopped finding
its case, one more means a rule found what was not planted.
"""


def compare(faults, expected_file, kind):
    """Prints the faults missed and the ones not planted; 0 when the two are the same, else 1."""
    with open(expected_file, encoding="utf-8") as text:
        expected = {line.strip() for line in text if line.strip()}
    missed, extra = sorted(expected - set(faults)), sorted(set(faults) - expected)
    for fault in missed:
        print(f"not found: {fault}")
    for fault in extra:
        print(f"not planted: {fault}")
    print(f"{len(expected) - len(missed)} of {len(expected)} planted {kind} found, {len(extra)} others")
    return 1 if missed or extra else 0


def report(faults, expected_file, kind, summary):
    """A check's end: with a planted list, the comparison with it; else every fault and the summary line."""
    if expected_file:
        return compare(faults, expected_file, kind)
    for fault in faults:
        print(fault)
    print(summary)
    return 1 if faults else 0
