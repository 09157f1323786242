#!/usr/bin/env python3
"""CPack makes a Debian package zorvet_VERSION-1_ARCH.deb that lintian passes
without an error or a warning. Its fields carry the project's version; it
holds every file that cmake --install puts under the prefix (LICENSE as the
machine-readable copyright file), the changelog entry of this version and
release date, and compressed manual pages dated with the release date; the
program unpacked from it works."""
import glob
import gzip
import os
import re
import sys
import tempfile

import common


def fields_of(dpkg_deb, deb):
    fields = {}
    for line in common.check([dpkg_deb, "-f", deb]).stdout.decode().split("\n"):
        if ":" in line and not line.startswith(" "):
            key, value = line.split(":", 1)
            fields[key] = value.strip()
    return fields


def installed_files(cmake, build, tmp):
    """The files cmake --install puts under the prefix /usr, as ./usr/... paths."""
    stage = os.path.join(tmp, "stage")
    common.check([cmake, "--install", build, "--prefix", "/usr"],
                 env=dict(os.environ, DESTDIR=stage))
    found = set()
    for folder, _, names in os.walk(stage):
        for name in names:
            found.add("." + os.path.join(folder, name)[len(stage):])
    return found


def check_lintian(lintian, deb, faults):
    r = common.run([lintian, "--fail-on", "error,warning", "--display-info", deb])
    report = (r.stdout + r.stderr).decode(errors="replace")
    tags = [line for line in report.split("\n") if re.match(r"[EW]: ", line)]
    if r.returncode != 0 or tags:
        faults.append("lintian (status %d):\n%s" % (r.returncode, report))


def check_documents(root, version, date, faults):
    doc = os.path.join(root, "usr/share/doc/zorvet")
    with open(os.path.join(doc, "copyright"), encoding="utf-8") as f:
        copyright_text = f.read()
    with open(os.path.join(common.SOURCE_DIR, "LICENSE"), encoding="utf-8") as f:
        license_lines = [line.strip() for line in f.read().strip().split("\n")]
    if not copyright_text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"):
        faults.append("the copyright file is not machine-readable:\n" + copyright_text)
    # The license paragraph: the text indented, with " ." for an empty line.
    body = [line.strip() for line in copyright_text.split("\nLicense: Expat\n")[-1].split("\n")]
    if [line for line in body if line not in ("", ".")] != [line for line in license_lines if line]:
        faults.append("the copyright file does not hold the text of LICENSE")
    with gzip.open(os.path.join(doc, "changelog.Debian.gz"), "rt", encoding="utf-8") as f:
        changelog = f.read()
    if not changelog.startswith("zorvet (%s-1) " % version):
        faults.append("the changelog does not begin with version %s-1:\n%s" % (version, changelog))
    day = "%d %s %s" % (int(date[8:10]), ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug",
                                          "Sep", "Oct", "Nov", "Dec"][int(date[5:7]) - 1], date[:4])
    if not re.search(r"^ -- .+ <.+@.+>  \w\w\w, 0?%s 00:00:00 \+0000$" % day, changelog, re.M):
        faults.append("the changelog entry is not dated %s:\n%s" % (date, changelog))
    pages = glob.glob(os.path.join(root, "usr/share/man/man*/*"))
    if not pages:
        faults.append("the package holds no manual page")
    for page in pages:
        if not page.endswith(".gz"):
            faults.append("manual page %s is not compressed" % page)
            continue
        with gzip.open(page, "rt", encoding="utf-8") as f:
            th = f.readline().split()
        # .TH NAME SECTION DATE "PROGRAM VERSION" ...
        if th[3] != date or th[5].rstrip('"') != version:
            faults.append("manual page %s: %r does not carry %s and %s" % (
                os.path.basename(page), " ".join(th), date, version))


def main():
    cpack, cmake, build, version, date = sys.argv[1:6]
    dpkg_deb = common.need_tool("dpkg-deb", "dpkg")
    lintian = common.need_tool("lintian", "lintian")
    arch = common.check(["dpkg", "--print-architecture"]).stdout.decode().strip()
    faults = []
    with tempfile.TemporaryDirectory(prefix="zorvet-package-") as tmp:
        r = common.check([cpack, "-G", "DEB", "--config",
                          os.path.join(build, "CPackConfig.cmake"), "-B", tmp], cwd=tmp)
        if b"Warning" in r.stdout + r.stderr:
            faults.append("cpack warned:\n" + (r.stdout + r.stderr).decode(errors="replace"))
        debs = glob.glob(os.path.join(tmp, "*.deb"))
        want = "zorvet_%s-1_%s.deb" % (version, arch)
        if [os.path.basename(d) for d in debs] != [want]:
            common.fail("cpack made %s, not %s" % (debs, want))
        deb = debs[0]
        check_lintian(lintian, deb, faults)
        fields = fields_of(dpkg_deb, deb)
        for key, value in (("Package", "zorvet"), ("Version", version + "-1"),
                           ("Architecture", arch), ("Section", "tex"), ("Priority", "optional")):
            if fields.get(key) != value:
                faults.append("field %s is %r, not %r" % (key, fields.get(key), value))
        for key in ("Description", "Depends"):
            if not fields.get(key):
                faults.append("field %s is missing" % key)
        if not re.fullmatch(r"The zorvet project <[^ @]+@[^ @]+>", fields.get("Maintainer", "")):
            faults.append("the maintainer %r is not the project with an address"
                          % fields.get("Maintainer"))
        if "libc6" not in fields.get("Depends", ""):
            faults.append("Depends does not name libc6: %r" % fields.get("Depends"))
        listing = common.check([dpkg_deb, "-c", deb]).stdout.decode()
        packed = {line.split()[-1] for line in listing.split("\n") if line.strip()}
        for path in sorted(installed_files(cmake, build, tmp) - packed):
            if path != "./usr/share/doc/zorvet/LICENSE":
                faults.append("the package lacks %s, which cmake --install installs" % path)
        for path in ("./usr/share/doc/zorvet/copyright",
                     "./usr/share/doc/zorvet/changelog.Debian.gz"):
            if path not in packed:
                faults.append("the package lacks %s" % path)
        unpacked = os.path.join(tmp, "root")
        common.check([dpkg_deb, "-x", deb, unpacked])
        check_documents(unpacked, version, date, faults)
        examples = os.path.join(unpacked, "usr/share/doc/zorvet/examples")
        r = common.run([os.path.join(unpacked, "usr/bin/zorvet"), "faulty.tex"], cwd=examples)
        with open(os.path.join(examples, "faulty.out"), "rb") as f:
            if r.stdout != f.read() or r.returncode != 1:
                faults.append("the packaged program printed (status %d)\n%s" % (
                    r.returncode, r.stdout.decode(errors="replace")))
    if faults:
        common.fail("\n".join(faults))
    print("package %s: lintian is silent; fields and contents as expected" % want)


if __name__ == "__main__":
    main()
