#!/usr/bin/env python3
"""Checks that the AppStream metadata agrees with the files it speaks of: its launchable is the
desktop entry that is installed, the media types it provides are the desktop entry's and the MIME
package's, its newest release is the project's version, and the binaries it names are built.

usage: check_metainfo.py METAINFO DATA_DIR VERSION BIN_DIR
"""
import configparser
import os
import sys
import xml.etree.ElementTree as ET

MIME_NS = "{http://www.freedesktop.org/standards/shared-mime-info}"


def main():
    metainfo, data_dir, version, bin_dir = sys.argv[1:5]
    root = ET.parse(metainfo).getroot()
    problems = []

    launchables = [e.text for e in root.findall("launchable[@type='desktop-id']")]
    if len(launchables) != 1:
        sys.exit(f"expected one desktop-id launchable, found {launchables}")
    desktop_path = os.path.join(data_dir, launchables[0])
    if not os.path.isfile(desktop_path):
        sys.exit(f"the launchable {launchables[0]} is not in {data_dir}")
    desktop = configparser.ConfigParser(interpolation=None)
    desktop.optionxform = str
    desktop.read(desktop_path, encoding="utf-8")
    entry = desktop["Desktop Entry"]

    provided = {e.text for e in root.findall("provides/mediatype")}
    in_desktop = {t for t in entry.get("MimeType", "").split(";") if t}
    in_packages = set()
    for name in os.listdir(data_dir):
        if name.endswith(".xml") and not name.endswith(".metainfo.xml"):
            tree = ET.parse(os.path.join(data_dir, name))
            in_packages |= {t.get("type") for t in tree.getroot().iter(MIME_NS + "mime-type")}
    if not provided:
        problems.append("the metadata provides no media type")
    if provided != in_desktop:
        problems.append(f"media types: metadata {sorted(provided)}, desktop entry {sorted(in_desktop)}")
    if provided != in_packages:
        problems.append(f"media types: metadata {sorted(provided)}, MIME package {sorted(in_packages)}")

    if root.findtext("name") != entry.get("Name"):
        problems.append(f"name: metadata '{root.findtext('name')}', desktop entry '{entry.get('Name')}'")

    releases = [r.get("version") for r in root.findall("releases/release")]
    if not releases or releases[0] != version:
        problems.append(f"the newest release is {releases[:1]}, the project's version is {version}")

    for binary in (e.text for e in root.findall("provides/binary")):
        if not os.path.isfile(os.path.join(bin_dir, binary)):
            problems.append(f"the metadata provides the binary {binary}, which is not built")
    exec_program = entry.get("Exec", "").split()[0] if entry.get("Exec") else ""
    if exec_program not in {e.text for e in root.findall("provides/binary")}:
        problems.append(f"the desktop entry runs '{exec_program}', which the metadata does not provide")

    for p in problems:
        print(p)
    if problems:
        sys.exit(1)
    print(f"{os.path.basename(metainfo)} agrees with {launchables[0]} and the MIME package")


if __name__ == "__main__":
    main()
