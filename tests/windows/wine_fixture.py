#!/usr/bin/env python3
"""The Wine of the Windows build's tests (WINEPREFIX, from CTest):

  wine_fixture.py start WINE   makes the prefix, once, before the tests: the
                               first start takes seconds and talks on
                               standard error, which no test should see
  wine_fixture.py stop WINE    stops the Wine server of that prefix after the
                               tests, so that nothing is left running

Without Wine the tests are skipped, or fail when CI=true (scripts/setup
windows installs it)."""
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    action, wine = sys.argv[1], sys.argv[2]
    prefix = os.environ.get("WINEPREFIX", "")
    if not prefix:
        print("WINEPREFIX is not set")
        return 1
    found = shutil.which(wine)
    if found is None:
        print("%s not found: install wine and wine64 (scripts/setup windows)" % wine)
        return 1 if os.environ.get("CI") == "true" else 77
    server = shutil.which("wineserver") or "/usr/lib/wine/wineserver64"
    if action == "start":
        # One server for all the tests, kept until the stop: Wine's services
        # start once, with no test's pipes (a service that inherits a test's
        # standard output keeps it open after the test's program has ended).
        os.makedirs(prefix, exist_ok=True)
        subprocess.run([server, "-p"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        # wineboot makes or updates the prefix and returns when it is ready.
        with tempfile.TemporaryFile() as log:
            run = subprocess.run([wine, "wineboot", "--init"], stdin=subprocess.DEVNULL,
                                 stdout=log, stderr=log, timeout=240)
            if run.returncode != 0 or not os.path.isdir(os.path.join(prefix, "drive_c")):
                log.seek(0)
                sys.stdout.write(log.read().decode("utf-8", "backslashreplace"))
                print("wineboot ended with status %d" % run.returncode)
                return 1
        return 0
    # The server of this prefix only: wineserver -k finds it by WINEPREFIX.
    subprocess.run([server, "-k"], stdin=subprocess.DEVNULL, timeout=30)
    subprocess.run([server, "-w"], stdin=subprocess.DEVNULL, timeout=30)
    return 0


if __name__ == "__main__":
    sys.exit(main())
