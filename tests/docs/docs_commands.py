#!/usr/bin/env python3
"""Runs the commands that README.md and docs/*.md show, in their help forms, as a
newcomer would type them on a fresh clone, keeps the README short, and checks the
pictures the documents show: each one is there, a PNG of the editor's window small
enough for the repository, and docs/images holds no picture no document shows.

usage: docs_commands.py SOURCE_DIR RENDERER AUTHOR_TOOL
RENDERER and AUTHOR_TOOL are the built brastel-render and brastel-author, which
stand for the build folders the documents name."""
import os
import re
import struct
import subprocess
import sys

README_MAX_LINES = 150
# The editor's window, as tools/editor-shots takes it.
PICTURE_SIZE = (1160, 670)
PICTURE_MAX_BYTES = 150 * 1024
# Documents whose inline code spans are commands too (docs/development.md names
# its long-running checks inline, which have no help form to run).
INLINE_COMMAND_DOCS = ("README.md", "docs/guide.md")
COMMAND = re.compile(r"^(bash tools/|tools/[A-Za-z0-9_-]+(\s|$)|(build/\S*)?brastel-(render|author)(\s|$))")


def code_lines(text):
    """Lines of indented code blocks (four spaces), joined with their continuations."""
    out = []
    for line in text.splitlines():
        if line.startswith("    ") and line.strip():
            body = line.strip()
            if out and out[-1][1] and not re.match(r"^(bash |build/|tools/|brastel-)", body):
                out[-1] = (out[-1][0] + " " + body, True)
            else:
                out.append((body, True))
        else:
            if out:
                out[-1] = (out[-1][0], False)
    return [c for c, _ in out]


def run(argv, cwd):
    p = subprocess.run(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       stdin=subprocess.DEVNULL, timeout=120)
    return p.returncode, p.stdout.decode("utf-8", "replace")


def check_command(cmd, src, renderer, author, failures):
    """Runs the help form of one documented command; returns a description."""
    words = cmd.split()
    if words[0] == "bash" and len(words) > 1:
        words = words[1:]
    if words[0].startswith("tools/"):
        script = os.path.join(src, words[0])
        if not os.path.isfile(script):
            failures.append(f"{cmd}: {words[0]} does not exist")
            return
        rc, out = run(["bash", words[0], "--help"], src)
        if rc != 0 or "usage" not in out:
            failures.append(f"{cmd}: '--help' gave exit {rc}: {out[:200]}")
        for opt in re.findall(r"(?<![\w-])--[a-z][a-z-]*", cmd):
            if opt != "--help" and opt not in out:
                failures.append(f"{cmd}: the usage of {words[0]} has no {opt}")
        return
    tool = os.path.basename(words[0])
    if tool == "brastel-render":
        rc, out = run([renderer, "--help"], src)
        if rc != 0 or not out.startswith("usage: brastel-render"):
            failures.append(f"{cmd}: '--help' gave exit {rc}: {out[:200]}")
        for opt in re.findall(r"--[a-z-]+", cmd):
            if opt != "--help" and opt not in out:
                failures.append(f"{cmd}: the renderer's usage has no {opt}")
        return
    if tool == "brastel-author":
        rc, out = run([author], src)
        if "usage: brastel-author" not in out:
            failures.append(f"{cmd}: no usage printed (exit {rc})")
        for sub in re.findall(r"^brastel-author ([a-z-]+)", cmd):
            if sub not in out:
                failures.append(f"{cmd}: the tool's usage has no {sub}")
        return
    if words[0].startswith("build/") or words[0] == "cmake":
        return  # paths and build steps are checked below
    failures.append(f"{cmd}: a command this check does not know how to run")


def inline_commands(text):
    """Inline code spans that are commands (a script of tools/ or one of the built tools)."""
    return [span.strip() for span in re.findall(r"`([^`\n]+)`", text) if COMMAND.match(span.strip())]


def png_size(path):
    """(width, height) of a PNG file, or None when it is not one."""
    with open(path, "rb") as f:
        head = f.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def check_pictures(src, docs, failures):
    """The pictures the documents link: there, PNGs of the window, small; none left unlinked."""
    shown = set()
    for name, text in docs.items():
        base = os.path.dirname(os.path.join(src, name))
        for link in re.findall(r"!\[[^\]]*\]\(([^)\s]+)\)", text):
            path = os.path.normpath(os.path.join(base, link))
            shown.add(path)
            if not os.path.isfile(path):
                failures.append(f"{name}: shows {link}, which does not exist (tools/editor-shots docs/images)")
                continue
            size = png_size(path)
            if size is None:
                failures.append(f"{name}: {link} is not a PNG file")
            elif size != PICTURE_SIZE:
                failures.append(f"{name}: {link} is {size[0]}x{size[1]}, not the editor's "
                                f"{PICTURE_SIZE[0]}x{PICTURE_SIZE[1]} window")
            if os.path.getsize(path) > PICTURE_MAX_BYTES:
                failures.append(f"{name}: {link} has {os.path.getsize(path)} bytes "
                                f"(at most {PICTURE_MAX_BYTES})")
    images = os.path.join(src, "docs", "images")
    for picture in sorted(os.listdir(images)) if os.path.isdir(images) else []:
        if os.path.normpath(os.path.join(images, picture)) not in shown:
            failures.append(f"docs/images/{picture} is shown by no document")
    return len(shown)


def main():
    src, renderer, author = sys.argv[1:4]
    failures = []
    readme = open(os.path.join(src, "README.md"), encoding="utf-8").read()
    lines = readme.count("\n")
    if lines > README_MAX_LINES:
        failures.append(f"README.md has {lines} lines (at most {README_MAX_LINES})")

    docs = {"README.md": readme}
    docdir = os.path.join(src, "docs")
    for name in sorted(os.listdir(docdir)) if os.path.isdir(docdir) else []:
        if name.endswith(".md"):
            docs["docs/" + name] = open(os.path.join(docdir, name), encoding="utf-8").read()

    checked = 0
    for name, text in docs.items():
        commands = [c for c in code_lines(text) if COMMAND.match(c)]
        if name in INLINE_COMMAND_DOCS:
            commands += inline_commands(text)
        for cmd in dict.fromkeys(commands):
            check_command(cmd, src, renderer, author, failures)
            checked += 1
        # Every script path a document names exists in the checkout.
        for path in sorted(set(re.findall(r"\btools/[A-Za-z0-9_.\-/]+", text))):
            if not os.path.exists(os.path.join(src, path.rstrip("."))):
                failures.append(f"{name}: names {path}, which does not exist")
        for path in sorted(set(re.findall(r"`((?:tests|docs|cmake)/[A-Za-z0-9_.\-/]+)`", text))):
            if not os.path.exists(os.path.join(src, path)):
                failures.append(f"{name}: names {path}, which does not exist")

    if checked < 2:
        failures.append(f"only {checked} documented commands found: the README's set-up commands are missing")
    pictures = check_pictures(src, docs, failures)
    for f in failures:
        print("FAIL:", f)
    print(f"docs_commands: {checked} commands and {pictures} pictures checked, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
