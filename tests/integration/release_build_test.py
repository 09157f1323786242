#!/usr/bin/env python3
"""The release preset, which scripts/example builds, needs nothing but CMake,
Ninja and a compiler: configured with GoogleTest, Google Benchmark and Python
hidden from CMake, it builds, and the program gives the sample document its
expected output. (nlohmann-json, for the companion programs, is hidden too.)"""
import os
import sys
import tempfile

import common


def main():
    cmake = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="zorvet-release-") as tmp:
        build = os.path.join(tmp, "build")
        common.check([cmake, "--preset", "release", "-B", build,
                      "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON",
                      "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON",
                      "-DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON",
                      "-DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON"], cwd=common.SOURCE_DIR)
        common.check([cmake, "--build", build], timeout=600)
        folder = os.path.join(common.SOURCE_DIR, "examples")
        r = common.run([os.path.join(build, "zorvet"), "sample.tex"], cwd=folder)
        with open(os.path.join(folder, "sample.out"), "rb") as f:
            if r.stdout != f.read() or r.returncode != 0 or r.stderr:
                common.fail("the release program printed (status %d)\n%s%s" % (
                    r.returncode, r.stdout.decode(errors="replace"),
                    r.stderr.decode(errors="replace")))
    print("the release preset builds without the test libraries")


if __name__ == "__main__":
    main()
