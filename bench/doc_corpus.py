#!/usr/bin/env python3
"""A broader corpus for measuring, from Debian's TeX Live documentation
packages: their .tex and .tex.gz files, one document each.

    bench/doc_corpus.py [--only broad|aside] [--refresh]

Two sets, each a flat folder of documents named after the package and the
path inside it (PACKAGE__DIR__FILE.tex):

    bench/out/doc-corpus/broad/   texlive-latex-extra-doc, -pictures-doc,
                                  -pstricks-doc, -metapost-doc,
                                  -fonts-extra-doc, -fonts-recommended-doc,
                                  -latex-base-doc: what the info files for
                                  packages are measured and tuned on
    bench/out/doc-corpus/aside/   texlive-science-doc, -publishers-doc: kept
                                  aside, never tuned on, as an independent
                                  check

The .deb files are fetched with `apt-get download` (about 1.7 GB in all) into
bench/out/doc-corpus/debs/ and kept there, so a second run fetches nothing.
Documents whose text repeats one already taken are left out. The folder is
git-ignored and no test reads it; the tests keep to ../shared/corpus.
"""
import argparse
import collections
import glob
import gzip
import hashlib
import io
import os
import shutil
import subprocess
import sys
import tarfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "bench", "out", "doc-corpus")
SETS = {
    "broad": ["texlive-latex-extra-doc", "texlive-pictures-doc", "texlive-pstricks-doc",
              "texlive-metapost-doc", "texlive-fonts-extra-doc",
              "texlive-fonts-recommended-doc", "texlive-latex-base-doc"],
    "aside": ["texlive-science-doc", "texlive-publishers-doc"],
}
# Larger than any real document: a .tex.gz that unpacks beyond it is left out.
MAX_DOC = 16 << 20


def fetch(package, debs):
    have = glob.glob(os.path.join(debs, package + "_*.deb"))
    if have:
        return have[0]
    r = subprocess.run(["apt-get", "download", package], cwd=debs)
    have = glob.glob(os.path.join(debs, package + "_*.deb"))
    if r.returncode != 0 or not have:
        raise SystemExit("apt-get download %s failed; is the package list current "
                         "(apt-get update)?" % package)
    return have[0]


def documents(deb):
    """(path inside the package, text) of every .tex and .tex.gz in it."""
    tar = subprocess.Popen(["dpkg-deb", "--fsys-tarfile", deb], stdout=subprocess.PIPE)
    with tarfile.open(fileobj=tar.stdout, mode="r|") as t:
        for m in t:
            if not m.isfile() or m.size > MAX_DOC:
                continue
            name = m.name
            if not (name.endswith(".tex") or name.endswith(".tex.gz")):
                continue
            data = t.extractfile(m).read()
            if name.endswith(".gz"):
                try:
                    with gzip.GzipFile(fileobj=io.BytesIO(data)) as g:
                        data = g.read(MAX_DOC + 1)
                except (OSError, EOFError):
                    continue
                if len(data) > MAX_DOC:
                    continue
                name = name[:-3]
            yield name, data
    if tar.wait() != 0:
        raise SystemExit("dpkg-deb could not read %s" % deb)


def flat_name(package, path):
    parts = path.lstrip("./").split("/")
    # usr/share/doc/texlive-doc/latex/PKG/...: keep what follows the kind.
    if parts[:4] == ["usr", "share", "doc", "texlive-doc"]:
        parts = parts[5:] or parts[-1:]
    short = package[len("texlive-"):-len("-doc")]
    return "__".join([short] + [p for p in parts if p])


def build(which, debs):
    folder = os.path.join(OUT, which)
    seen = set()
    counts = collections.Counter()
    sizes = collections.Counter()
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for package in SETS[which]:
        deb = fetch(package, debs)
        for path, data in documents(deb):
            digest = hashlib.sha256(data).digest()
            if digest in seen:
                continue
            seen.add(digest)
            name = flat_name(package, path)
            target = os.path.join(folder, name)
            n = 1
            while os.path.exists(target):
                n += 1
                target = os.path.join(folder, "%s~%d.tex" % (name[:-4], n))
            with open(target, "wb") as f:
                f.write(data)
            counts[package] += 1
            sizes[package] += len(data)
    with open(os.path.join(folder, ".complete"), "w") as f:
        f.write("\n".join(SETS[which]) + "\n")
    return counts, sizes


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--only", choices=sorted(SETS))
    ap.add_argument("--refresh", action="store_true",
                    help="unpack again even where a set is complete")
    args = ap.parse_args()
    debs = os.path.join(OUT, "debs")
    os.makedirs(debs, exist_ok=True)
    for which in [args.only] if args.only else ["broad", "aside"]:
        folder = os.path.join(OUT, which)
        if args.refresh or not os.path.exists(os.path.join(folder, ".complete")):
            build(which, debs)
        counts, sizes = collections.Counter(), collections.Counter()
        for name in os.listdir(folder):
            if name.startswith("."):
                continue
            kind = name.split("__", 1)[0]
            counts[kind] += 1
            sizes[kind] += os.path.getsize(os.path.join(folder, name))
        print("%s: %s" % (which, folder))
        for kind in sorted(counts):
            print("  %-18s %6d documents %8.1f MB" % (kind, counts[kind], sizes[kind] / 1e6))
        print("  %-18s %6d documents %8.1f MB" % ("all", sum(counts.values()),
                                                  sum(sizes.values()) / 1e6))
    return 0


if __name__ == "__main__":
    sys.exit(main())
