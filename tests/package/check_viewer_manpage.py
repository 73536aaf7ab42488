#!/usr/bin/env python3
"""The viewer's manual page against the window's keys.

    check_viewer_manpage.py KEYS_SOURCE KEY_COMMANDS_SOURCE MAN_PAGE

Every key the main window binds (TMainKeys' constructor, with the key lists of KeyCommands it uses)
must be a tag of the page's KEYS section, as
the page writes it ("Page Down", "Ctrl+T", "Esc"); the page must describe each of the window's
ways of looking at a texture in a subsection of its own.
"""
import re
import sys
import unittest

SOURCE, COMMANDS, PAGE = sys.argv[1], sys.argv[2], sys.argv[3]
NAMES = {"Plus": "+", "Minus": "-", "Equal": "=", "PageDown": "Page Down", "PageUp": "Page Up",
         "Escape": "Esc"}
SUBSECTIONS = ["Zoom", "Pixel inspector", "Channel and alpha views", "Thumbnails", "Live reload",
               "Keyboard browsing"]


def bound_keys():
    """The keys of TMainKeys as the page writes them: Shift dropped (the window takes a key
    with Shift or without), Ctrl kept."""
    with open(SOURCE, encoding="utf-8") as f:
        text = f.read()
    body = re.search(r"\nTMainKeys::TMainKeys\([^)]*\)\n(.*?)\n\}\n", text, re.S).group(1)
    with open(COMMANDS, encoding="utf-8") as f:
        commands = f.read()
    # A key list of KeyCommands named in TMainKeys stands for the keys its body names.
    for name in set(re.findall(r"\b(\w+Keys)\(\)", body)):
        found = re.search(r"QList<QKeySequence> %s\(\)\n\{\n(.*?)\n\}\n" % name, commands, re.S)
        if found:
            body += "\n" + found.group(1)
    keys = set()
    for sequence in re.findall(r"QKeySequence\(([^()]*)\)", body):
        ctrl = "Qt::ControlModifier" in sequence
        for key in re.findall(r"Qt::Key_(\w+)", sequence):
            keys.add(("Ctrl+" if ctrl else "") + NAMES.get(key, key))
    for group in re.findall(r"PictureKeys\(\{([^}]*)\}", body):
        keys.update(NAMES.get(key, key) for key in re.findall(r"Qt::Key_(\w+)", group))
    if "QKeySequence::Copy" in body:
        keys.add("Ctrl+C")
    return keys


def page_source():
    with open(PAGE, encoding="utf-8") as f:
        return f.read()


def key_tags():
    """The tags of the KEYS section's .TP paragraphs, split at ", "."""
    section = re.search(r"^\.SH KEYS\n(.*?)(?=^\.SH )", page_source(), re.S | re.M)
    tags = set()
    lines = section.group(1).splitlines() if section else []
    for i, line in enumerate(lines):
        if line == ".TP" and i + 1 < len(lines):
            tag = re.sub(r"^\.BR? ", "", lines[i + 1]).replace("\\-", "-")
            tags.update(part.strip().strip('"') for part in re.split(r'"\s*,\s*"', tag))
    return tags


class ViewerManPage(unittest.TestCase):
    def test_every_bound_key_is_listed(self):
        keys = bound_keys()
        self.assertGreater(len(keys), 10, "CreateActions was not read: %s" % sorted(keys))
        self.assertEqual(keys - key_tags(), set())

    def test_each_way_of_looking_has_its_subsection(self):
        headings = re.findall(r"^\.SS (.+)$", page_source(), re.M)
        for name in SUBSECTIONS:
            with self.subTest(name=name):
                self.assertIn(name, headings)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
