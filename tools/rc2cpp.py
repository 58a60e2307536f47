"""Turns the resource script into C++ tables the program links in.

Usage: rc2cpp.py SCRIPT.rc OUTPUT.cpp
Understands the part of the resource-script language the program uses: ICON and
BITMAP file resources, one DIALOGEX with its controls, and VERSIONINFO. Style
expressions are passed through for the compiler to evaluate. The application manifest
(RT_MANIFEST) is for the Windows loader alone and is left out.
"""
import os
import re
import shlex
import sys


def tokens_of(line):
    lexer = shlex.shlex(line, posix=False, punctuation_chars=False)
    lexer.whitespace = " \t,"
    lexer.wordchars += "|.\\#&"
    lexer.commenters = ""
    return list(lexer)


def unquote(s):
    if s.startswith('"') and s.endswith('"'):
        return s[1:-1].replace('""', '"').replace("\\\\", "\\")
    return s


def split_args(text):
    """Splits a control line's arguments at commas outside quotes."""
    out, cur, quoted = [], "", False
    for ch in text:
        if ch == '"':
            quoted = not quoted
        if ch == "," and not quoted:
            out.append(cur.strip())
            cur = ""
        else:
            cur += ch
    out.append(cur.strip())
    return out


def c_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    script, output = sys.argv[1:3]
    base = os.path.dirname(os.path.abspath(script))
    lines = [l.split("//")[0].rstrip() for l in open(script, encoding="utf-8")]
    files, dialog, controls, version, strings = [], None, [], {}, []
    i = 0
    while i < len(lines):
        line = lines[i].strip()
        i += 1
        if not line or line.startswith("#") or line.startswith("LANGUAGE"):
            continue
        m = re.match(r'(\w+)\s+(ICON|BITMAP)\s+"(.*)"$', line)
        if m:
            files.append((m.group(1), m.group(2), os.path.join(base, unquote('"' + m.group(3) + '"').replace("\\", "/"))))
            continue
        if re.match(r'\w+\s+RT_MANIFEST\s+".*"$', line):
            continue
        m = re.match(r"(\w+)\s+DIALOGEX\s+(.*)$", line)
        if m:
            dialog = {"id": m.group(1), "rect": split_args(m.group(2))}
            while lines[i].strip() != "BEGIN":
                key, _, rest = lines[i].strip().partition(" ")
                dialog[key] = rest.strip()
                i += 1
            i += 1
            while lines[i].strip() != "END":
                kind, _, rest = lines[i].strip().partition(" ")
                args = split_args(rest.strip())
                controls.append((kind, args))
                i += 1
            i += 1
            continue
        m = re.match(r"(\w+)\s+VERSIONINFO$", line)
        if m:
            while lines[i].strip() != "BEGIN":
                key, _, rest = lines[i].strip().partition(" ")
                version[key] = rest.strip()
                i += 1
            depth = 0
            while True:
                l = lines[i].strip()
                i += 1
                if l == "BEGIN":
                    depth += 1
                elif l == "END":
                    depth -= 1
                    if depth == 0:
                        break
                elif l.startswith("VALUE"):
                    args = split_args(l[len("VALUE"):].strip())
                    if args[0] != '"Translation"':
                        strings.append((unquote(args[0]), unquote(args[1])))
            continue
        raise SystemExit("%s: cannot read line: %s" % (script, line))

    out = ['// Generated from %s by tools/rc2cpp.py; edit the script, not this file.' % os.path.basename(script),
           '#include "AppResources.h"', '#include "WinTypes.h"', '#include "resource.h"', "", "namespace {", ""]
    for name, kind, path in files:
        data = open(path, "rb").read()
        body = ",".join(str(b) for b in data)
        out.append("const unsigned char k%s[] = {%s};" % (name, body))
    out.append("")
    out.append("const ControlTemplate kControls[] = {")
    for kind, args in controls:
        if kind in ("DEFPUSHBUTTON", "PUSHBUTTON"):
            text, cid, x, y, cx, cy = args[:6]
            style = args[6] if len(args) > 6 else "0"
            ex = args[7] if len(args) > 7 else "0"
            base_style = "BS_DEFPUSHBUTTON" if kind == "DEFPUSHBUTTON" else "BS_PUSHBUTTON"
            out.append('    {%s, ControlKind::Button, %s, 0, %s, %s, %s, %s, %s | %s, %s},' % (cid, text, x, y, cx, cy, base_style, style, ex))
        elif kind == "LISTBOX":
            cid, x, y, cx, cy = args[:5]
            style = args[5] if len(args) > 5 else "0"
            out.append('    {%s, ControlKind::ListBox, "", 0, %s, %s, %s, %s, %s, 0},' % (cid, x, y, cx, cy, style))
        elif kind == "CONTROL":
            text, cid, cls, style, x, y, cx, cy = args[:8]
            ex = args[8] if len(args) > 8 else "0"
            cls = unquote(cls)
            if cls == "msctls_progress32":
                out.append('    {%s, ControlKind::Progress, %s, 0, %s, %s, %s, %s, %s, %s},' % (cid, text, x, y, cx, cy, style, ex))
            elif cls == "Static":
                image = text if not text.startswith('"') else "0"
                label = text if text.startswith('"') else '""'
                out.append('    {%s, ControlKind::Static, %s, %s, %s, %s, %s, %s, %s, %s},' % (cid, label, image, x, y, cx, cy, style, ex))
            else:
                raise SystemExit("unknown control class " + cls)
        else:
            raise SystemExit("unknown control " + kind)
    out.append("};")
    x, y, cx, cy = dialog["rect"]
    font = split_args(dialog["FONT"])
    out.append("")
    out.append("const DialogTemplate kDialog = {%s, %s, %s, %s, %s, %s, %s, %s, %s, %s, kControls, %d};" % (
        dialog["id"], dialog["CAPTION"], font[1], font[0], x, y, cx, cy, dialog["STYLE"], dialog.get("EXSTYLE", "0"), len(controls)))
    out.append("")
    out.append("const BinaryResource kFiles[] = {")
    for name, kind, _ in files:
        out.append("    {%s, ResourceType::%s, k%s, sizeof k%s}," % (name, "Icon" if kind == "ICON" else "Bitmap", name, name))
    out.append("};")
    out.append("")
    out.append("const VersionString kStrings[] = {")
    for key, value in strings:
        out.append("    {%s, %s}," % (c_string(key), c_string(value)))
    out.append("};")
    out.append("")
    out.append("} // namespace")
    out.append("")
    out.append("const ResourceTable& AppResources()")
    out.append("{")
    out.append("    static const ResourceTable table = {&kDialog, kFiles, sizeof kFiles / sizeof kFiles[0], kStrings,")
    out.append("                                        sizeof kStrings / sizeof kStrings[0], {%s}};" % version["FILEVERSION"])
    out.append("    return table;")
    out.append("}")
    with open(output, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
