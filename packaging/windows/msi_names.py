#!/usr/bin/env python3
"""Non-ASCII file names in the Windows installer.

wixl drops every name that is not ASCII (the icon library has Chinese ones),
so the installer is built from a copy of the tree whose such names are
stand-ins, and the real names are written into its Directory and File tables
afterwards with msibuild, in a database of code page 936.

    msi_names.py mirror SRC DST NAMES   DST: SRC's tree, stand-in names where
                                        needed (hard links); NAMES: the list
    msi_names.py rename MSI NAMES       the real names into MSI
"""
import os
import shutil
import subprocess
import sys
import tempfile

PREFIX = "velmora-name-"


def mirror(src, dst, names_file):
    names = []
    mapped = {".": ""}  # a folder of SRC -> its path in DST

    def ascii_name(name, is_file):
        if name.isascii():
            return name
        ext = os.path.splitext(name)[1] if is_file else ""
        standin = "%s%04d%s" % (PREFIX, len(names), ext if ext.isascii() else "")
        names.append((standin, name))
        return standin

    for root, dirs, files in os.walk(src):
        rel = os.path.relpath(root, src)
        target_root = os.path.join(dst, mapped[rel])
        os.makedirs(target_root, exist_ok=True)
        for d in sorted(dirs):
            mapped[os.path.normpath(os.path.join(rel, d))] = os.path.join(
                mapped[rel], ascii_name(d, False))
        for f in sorted(files):
            target = os.path.join(target_root, ascii_name(f, True))
            try:
                os.link(os.path.join(root, f), target)
            except OSError:
                shutil.copy2(os.path.join(root, f), target)
    with open(names_file, "w", encoding="utf-8") as out:
        for standin, name in names:
            out.write("%s\t%s\n" % (standin, name))


def rename(msi, names_file):
    with open(names_file, encoding="utf-8") as f:
        names = dict(line.rstrip("\n").split("\t", 1) for line in f if line.strip())
    if not names:
        return
    work = tempfile.mkdtemp()
    try:
        tables = []
        for table, column in (("Directory", "DefaultDir"), ("File", "FileName")):
            text = subprocess.run(["msiinfo", "export", msi, table], check=True,
                                  capture_output=True).stdout.decode("utf-8")
            lines = text.split("\r\n") if "\r\n" in text else text.split("\n")
            index = lines[0].split("\t").index(column)
            for i in range(3, len(lines)):
                cells = lines[i].split("\t")
                if len(cells) <= index:
                    continue
                # "short|long" or one name.
                cells[index] = "|".join(names.get(part, part) for part in cells[index].split("|"))
                lines[i] = "\t".join(cells)
            path = os.path.join(work, table + ".idt")
            with open(path, "w", encoding="utf-8", newline="") as out:
                out.write("\r\n".join(lines))
            tables.append(path)
        # Chinese names need the database's strings in code page 936.
        codepage = os.path.join(work, "_ForceCodepage.idt")
        with open(codepage, "w", newline="") as out:
            out.write("\r\n\r\n936\t_ForceCodepage\r\n")
        command = ["msibuild", msi, "-i", codepage]
        for path in tables:
            command += ["-i", path]
        subprocess.run(command, check=True)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "mirror":
        mirror(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 4 and sys.argv[1] == "rename":
        rename(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
