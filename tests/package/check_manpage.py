#!/usr/bin/env python3
"""Checks that the manual page of tqxconv and its --help text list the same options and exit codes.

usage: check_manpage.py TQXCONV MANPAGE
"""
import re
import subprocess
import sys


def help_options(help_text):
    """Options listed in the Options section of --help: each entry starts a line indented by two."""
    section = help_text.split("\nOptions:\n", 1)[1].split("\n\n", 1)[0]
    return {m.group(1) for m in re.finditer(r"^  (-[a-zA-Z]|--[a-z0-9-]+)\b", section, re.M)}


def help_exit_codes(help_text):
    status = help_text.split("Exit status:", 1)[1]
    return set(re.findall(r"\b([0-9]) (?:if|on)\b", status))


def roff_text(line):
    """The plain text of one roff line: escapes of '-' undone, font requests dropped."""
    line = re.sub(r"^\.(B|I|BI|IB|BR|RB|IR|RI)\s+", "", line)
    return line.replace("\\-", "-").replace('"', "")


def man_sections(man):
    """Maps each .SH heading to its lines."""
    sections, name = {}, None
    for line in man.splitlines():
        if line.startswith(".SH "):
            name = line[4:].strip().strip('"')
            sections[name] = []
        elif name:
            sections[name].append(line)
    return sections


def tagged_entries(lines):
    """The tag of every .TP entry: the line after .TP."""
    return [roff_text(lines[i + 1]).split()[0] for i, line in enumerate(lines[:-1])
            if line.strip() == ".TP"]


def main():
    tqxconv, manpage = sys.argv[1], sys.argv[2]
    run = subprocess.run([tqxconv, "--help"], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"tqxconv --help exited with {run.returncode}: {run.stderr}")
    with open(manpage, encoding="utf-8") as f:
        sections = man_sections(f.read())

    problems = []
    for name in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLES"):
        if name not in sections:
            problems.append(f"the manual page has no {name} section")
    wanted = help_options(run.stdout)
    documented = set(tagged_entries(sections.get("OPTIONS", [])))
    for option in sorted(wanted - documented):
        problems.append(f"{option} is in --help but not in the manual page's OPTIONS")
    for option in sorted(documented - wanted):
        problems.append(f"{option} is in the manual page's OPTIONS but not in --help")
    codes = help_exit_codes(run.stdout)
    man_codes = set(tagged_entries(sections.get("EXIT STATUS", [])))
    if codes != man_codes:
        problems.append(f"exit codes: --help has {sorted(codes)}, the manual page {sorted(man_codes)}")
    if not wanted:
        problems.append("no options found in --help: has its layout changed?")

    for p in problems:
        print(p)
    if problems:
        sys.exit(1)
    print(f"{len(wanted)} options and exit codes {sorted(codes)} agree")


if __name__ == "__main__":
    main()
