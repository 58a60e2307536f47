"""Builds a sample installation and the server side that updates it.

Usage: sample.py WORKDIR
WORKDIR/install   the player's folder: some files current, some outdated, one missing,
                  and a small Hovra.exe that prints its arguments
WORKDIR/remote    what the servers serve: quorv/filelist.xml and the new files
"""
import os
import sys
import zlib

work = sys.argv[1]
install = os.path.join(work, "install")
remote = os.path.join(work, "remote")
for d in (install, os.path.join(install, "quorv", "maps"), os.path.join(remote, "quorv")):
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

entries = []
for (localpath, name), data in new_files.items():
    with open(os.path.join(remote, name), "wb") as f:
        f.write(data)
    entries.append('    <file name="%s" localpath="%s" crc="%d"/>' % (name, localpath, zlib.crc32(data)))
dead = os.environ.get("DEMO_DEAD_MIRROR", "http://127.0.0.1:9/")
live = os.environ["DEMO_LIVE_MIRROR"]
manifest = """<?xml version="1.0"?>
<document>
  <update version="1.4">
    <changelog>Faster hover physics on the canyon track</changelog>
    <changelog>New map: glacier</changelog>
    <notes>Back up your configs before big updates.</notes>
    <mirrors>
      <mirror url="%s"/>
      <mirror url="%s"/>
    </mirrors>
    <files>
%s
    </files>
  </update>
</document>
""" % (dead, live, "\n".join(entries))
with open(os.path.join(remote, "quorv", "filelist.xml"), "w") as f:
    f.write(manifest)
