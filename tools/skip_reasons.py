#!/usr/bin/env python3
"""Lists the tests ctest skipped, each with the reason the test gave.

    tools/skip_reasons.py <ctest --output-junit file>

A test states its reason on its output: Google Test prints it under the
"Skipped" line of GTEST_SKIP(), scripts print a line "skipped: <reason>".
"""
import sys
import xml.etree.ElementTree as ET


def reason(output: str, fallback: str) -> str:
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if line.lower().startswith("skipped: "):
            return line[len("skipped: "):].strip()
        if line.rstrip().endswith(": Skipped"):
            message = []
            for follow in lines[i + 1:]:
                if not follow.strip() or follow.startswith("[  SKIPPED ]"):
                    break
                message.append(follow.strip())
            if message:
                return " ".join(message)
    last = [line.strip() for line in lines if line.strip() and not line.startswith("[")]
    return last[-1] if last else fallback


def main() -> int:
    try:
        suite = ET.parse(sys.argv[1]).getroot()
    except (OSError, ET.ParseError) as error:
        print(f"no test results to list skips from: {error}", file=sys.stderr)
        return 1
    skipped = []
    for case in suite.iter("testcase"):
        mark = case.find("skipped")
        if mark is None:
            continue
        why = reason(case.findtext("system-out") or "", mark.get("message") or "not run")
        skipped.append((case.get("name"), why))
    if skipped:
        print(f"\n{len(skipped)} test(s) skipped:")
        for name, why in skipped:
            print(f"  {name}: {why}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
