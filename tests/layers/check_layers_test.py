#!/usr/bin/env python3
"""The layer check itself: it passes on a tree that keeps the floors and names every planted
include that runs up one."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check_layers.py")


def tree(files):
    d = tempfile.mkdtemp()
    for rel, text in files.items():
        path = os.path.join(d, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
    return d


def run(src):
    p = subprocess.run([sys.executable, CHECK, src], capture_output=True, text=True)
    return p.returncode, p.stdout


good = {
    "base/errors.h": "",
    "support/sqlite/sqlite.h": '#include "base/errors.h"\n',
    "host/app.h": '#include "support/sqlite/sqlite.h"\n#include <vector>\n#include "generated.h"\n',
    "music/library.cpp": '#include "host/app.h"\n',
    "commands/a.cpp": '#include "music/library.cpp"\n',
    "setup.h": '#include "commands/a.cpp"\n',
    "main.cpp": '#include "setup.h"\n',
}
failures = []
code, out = run(tree(good))
if code != 0:
    failures.append("a tree that keeps the floors failed:\n" + out)

planted = [
    ("support/sqlite/sqlite.h", "host/app.h"),
    ("database/db.h", "music/library.cpp"),
    ("host/app.h", "setup.h"),
    ("music/library.cpp", "commands/a.cpp"),
    ("setup.h", "main.cpp"),
]
for where, what in planted:
    files = dict(good)
    files.setdefault("database/db.h", "")
    files[where] = files.get(where, "") + '#include "%s"\n' % what
    code, out = run(tree(files))
    if code == 0 or ("%s includes %s" % (where, what)) not in out:
        failures.append("planted %s -> %s was not reported:\n%s" % (where, what, out))

code, out = run(tree({"extra/x.h": ""}))
if code == 0:
    failures.append("a folder outside the table was accepted")

for f in failures:
    print(f)
print("layer check self-test: %s" % ("FAILED" if failures else "ok"))
sys.exit(1 if failures else 0)
