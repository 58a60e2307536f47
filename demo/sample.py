"""Builds a sample installation and the release that updates it.

Usage: sample.py WORKDIR
WORKDIR/install   the player's folder: some files current, some outdated, one missing,
                  and a small Hovra.exe that prints its arguments
WORKDIR/release   the new release as its publisher has it (QuorvManifest make reads it)
WORKDIR/remote    what the mirror serves: the release's files in one flat folder
"""
import os
import sys

work = sys.argv[1]
install = os.path.join(work, "install")
remote = os.path.join(work, "remote")
release = os.path.join(work, "release")
for d in (install, os.path.join(install, "quorv", "maps"), os.path.join(remote, "quorv"),
          os.path.join(release, "quorv", "maps")):
    os.makedirs(d, exist_ok=True)

new_files = {
    ("quorv\\", "pak0.pk3"): b"PK-quorv-core-v1.4\n" * 4000,
    ("quorv\\", "quorv.cfg"): b"seta sv_hostname \"Quorv\"\nseta g_speed 420\n",
    ("quorv\\maps\\", "canyon.bsp"): b"BSP-canyon-v2\n" * 2000,
    ("quorv\\maps\\", "glacier.bsp"): b"BSP-glacier-v1\n" * 1500,
}
old = {
    ("quorv\\", "pak0.pk3"): new_files[("quorv\\", "pak0.pk3")],   # current
    ("quorv\\", "quorv.cfg"): b"seta g_speed 300\n",                # outdated
    ("quorv\\maps\\", "canyon.bsp"): b"BSP-canyon-v1\n" * 1900,     # outdated
}                                                                   # glacier.bsp is missing
if not os.path.exists(os.path.join(install, "Hovra.exe")):
    for (localpath, name), data in old.items():
        with open(os.path.join(install, localpath.replace("\\", "/"), name), "wb") as f:
            f.write(data)
    with open(os.path.join(install, "Hovra.exe"), "w") as f:
        f.write("#!/bin/sh\necho \"Hovra started in $(pwd) with: $*\"\n")
    os.chmod(os.path.join(install, "Hovra.exe"), 0o755)

for (localpath, name), data in new_files.items():
    for path in (os.path.join(remote, name), os.path.join(release, localpath.replace("\\", "/"), name)):
        with open(path, "wb") as f:
            f.write(data)
