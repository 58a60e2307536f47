#!/usr/bin/python3
"""The documents tell the tree and the programs as they are: every file of the tree a
document names in code or links to exists, and every option a program's --help shows
is told in the README (the publisher's also in docs/manifest.md); the package's test
checks the man pages.

Usage: docs_test.py SOURCE_DIR QUORVUPDATER QUORVMANIFEST
"""
import glob
import os
import re
import subprocess
import sys

source, updater, manifest = sys.argv[1:4]
failures = []

# The tree's own top-level folders: a name in code that starts with one of them is a
# path of the tree. Other names (build/, quorv/maps/..., /usr/bin/...) are the user's.
tracked = subprocess.run(["git", "-C", source, "ls-files"], capture_output=True, text=True)
if tracked.returncode == 0 and tracked.stdout:
    files = tracked.stdout.split()
else:  # a copy without its history: the files on disk
    files = [os.path.relpath(os.path.join(folder, name), source)
             for folder, _, names in os.walk(source) for name in names]
tops = {path.split("/")[0] for path in files if "/" in path}
documents = sorted(path for path in files if path.endswith(".md"))

def exists(path):
    return bool(glob.glob(os.path.join(source, path)))

for document in documents:
    with open(os.path.join(source, document), encoding="utf-8") as text_file:
        text = text_file.read()
    for match in re.finditer(r"`([^`\s]+)`", text):
        name = match.group(1)
        top = name.split("/")[0]
        # A path, perhaps with a line (file.cpp:12) or ending in a slash.
        path = re.sub(r":[0-9]+$", "", name).rstrip("/")
        if "/" in name and top in tops and not exists(path):
            failures.append(f"{document} names {name}, which is not in the tree")
    for match in re.finditer(r"\]\(([^)#\s]+)(#[^)]*)?\)", text):
        target = match.group(1)
        if "://" in target or target.startswith("mailto:"):
            continue
        path = os.path.normpath(os.path.join(os.path.dirname(document), target))
        if not exists(path):
            failures.append(f"{document} links to {target}, which is not in the tree")

def options(*command):
    shown = subprocess.run(list(command), capture_output=True, text=True).stdout
    return set(re.findall(r"(?:^|[ ,])(--?[A-Za-z][-A-Za-z]*)", shown, re.MULTILINE))

def text_of(*documents):
    texts = []
    for document in documents:
        with open(os.path.join(source, document), encoding="utf-8") as text_file:
            texts.append(text_file.read())
    return "\n".join(texts)

# The player's options in the README; the publisher's in the README or the manifest's
# own document, where publishing is told in full.
helps = [((updater, "--help"), "README.md"),
         ((manifest, "--help"), "README.md", "docs/manifest.md"),
         ((manifest, "make", "--help"), "README.md", "docs/manifest.md"),
         ((manifest, "check", "--help"), "README.md", "docs/manifest.md")]
for help_command, *where in helps:
    found = options(*help_command)
    if not found:
        failures.append(f"{' '.join(help_command)} shows no option")
    told = text_of(*where)
    for option in sorted(found):
        if not re.search(r"(^|[^-A-Za-z])" + re.escape(option) + r"([^-A-Za-z]|$)", told):
            failures.append(f"{' or '.join(where)} does not name {option} (from "
                            f"{os.path.basename(help_command[0])} {' '.join(help_command[1:])})")

for failure in failures:
    print("FAIL:", failure)
print(f"{len(documents)} documents, {len(helps)} help texts: {len(failures)} faults")
sys.exit(1 if failures else 0)
