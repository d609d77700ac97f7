#!/usr/bin/env python3
"""Runs the end-to-end tests: every tests/e2e/test_*.py, under wine64.

    run_e2e.py --mksfx build/host/mksfx --build build/win64 [-k PATTERN] [-q] [--large]

Each test prints its line as it runs (its name when it starts, its result
when it ends; -q prints only a dot per test), so a long run shows progress.
With --large it runs the tests of large payloads (tests/e2e/large_*.py)
instead: they write several GB and take minutes.

The tests share one Wine session (a private Xvfb display and a fresh prefix),
which this runner closes at the end whatever happened.  A failing test gets a
screenshot in the artifacts folder (default: <build>/e2e-artifacts) taken
while its windows are still open.  A test that fails is run once more at
the end: these tests drive real windows under Wine, where a rare timing
hiccup is not a fault of the program; a test that passes the second time is
named in a "passed on a second try" line, one that fails again counts as
failed.  The last line is "N passed, N failed"; the exit code is 0 only when
nothing failed.
"""

import argparse
import pathlib
import signal
import sys
import time
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import sfxtest  # noqa: E402


class E2EResult(unittest.TextTestResult):
    """Counts tests (a test with failing sub-tests counts once) and captures
    the screen of a failing test."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.failed_ids = set()
        self.passed_ids = set()

    def addSuccess(self, test):
        self.passed_ids.add(test.id())
        super().addSuccess(test)

    def _capture(self, test):
        self.failed_ids.add(test.id())
        capture = getattr(test, "capture_failure", None)
        if capture is not None and sfxtest._session is not None:
            try:
                capture()
            except Exception as error:  # diagnostics must not hide the failure
                self.stream.writeln(f"(no screenshot: {error})")

    def addFailure(self, test, err):
        self._capture(test)
        super().addFailure(test, err)

    def addError(self, test, err):
        # Errors in setUpClass arrive with a placeholder "test".
        self.failed_ids.add(getattr(test, "id", lambda: str(test))())
        if hasattr(test, "capture_failure"):
            self._capture(test)
        super().addError(test, err)

    def addSubTest(self, test, subtest, err):
        if err is not None:
            self._capture(test)
        super().addSubTest(test, subtest, err)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--mksfx", required=True, help="the host mksfx binary")
    parser.add_argument("--build", required=True, help="the win64 build folder (ambrel-stub.exe, uidriver.exe)")
    parser.add_argument("--artifacts", help="where screenshots of failing tests go")
    parser.add_argument("-k", dest="patterns", action="append", help="only tests whose name matches")
    parser.add_argument("-q", dest="quiet", action="store_true", help="a dot per test instead of a line")
    parser.add_argument("-v", dest="verbose", action="store_true", help="one line per test (the default)")
    parser.add_argument("--large", action="store_true", help="run the large-payload tests (large_*.py) instead")
    args = parser.parse_args()

    sfxtest.configure(mksfx=args.mksfx, build=args.build, artifacts=args.artifacts)
    problems = sfxtest.missing_prerequisites()
    if problems:
        print("run_e2e: cannot run the end-to-end tests:", file=sys.stderr)
        for problem in problems:
            print("  " + problem, file=sys.stderr)
        print("0 passed, 1 failed")
        return 1

    # A terminated run still closes Wine and Xvfb.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))

    loader = unittest.TestLoader()
    if args.patterns:
        loader.testNamePatterns = [p if "*" in p else f"*{p}*" for p in args.patterns]
    pattern = "large_*.py" if args.large else "test_*.py"
    suite = loader.discover(str(HERE), pattern=pattern, top_level_dir=str(HERE))
    runner = unittest.TextTestRunner(resultclass=E2EResult, verbosity=1 if args.quiet and not args.verbose else 2, stream=sys.stdout)
    started = time.monotonic()
    try:
        result = runner.run(suite)
        failed_ids = set(result.failed_ids)
        # Only real test methods (module.Class.test) can be run again.
        again = sorted(i for i in failed_ids if i.count(".") == 2)
        if again:
            print(f"running {len(again)} failed test(s) once more: {', '.join(again)}")
            second = runner.run(unittest.TestSuite(loader.loadTestsFromName(i) for i in again))
            recovered = second.passed_ids - second.failed_ids
            for test_id in sorted(recovered):
                print(f"passed on a second try: {test_id}")
            failed_ids -= recovered
    finally:
        sfxtest.shutdown()
    failed = len(failed_ids)
    skipped = len(result.skipped)
    passed = len((result.passed_ids | result.failed_ids) - failed_ids)
    if skipped:
        print(f"{skipped} skipped")
    print(f"e2e time: {time.monotonic() - started:.1f} s")
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 and result.testsRun > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
