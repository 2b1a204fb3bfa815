#!/usr/bin/env python3
"""Runs the commands that README.md and docs/*.md show, in their help forms, as a
newcomer would type them on a fresh clone, and keeps the README short.

usage: docs_commands.py SOURCE_DIR RENDERER AUTHOR_TOOL
RENDERER and AUTHOR_TOOL are the built brastel-render and brastel-author, which
stand for the build folders the documents name."""
import os
import re
import subprocess
import sys

README_MAX_LINES = 150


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
    if words[0] == "bash" and len(words) > 1 and words[1].startswith("tools/"):
        script = os.path.join(src, words[1])
        if not os.path.isfile(script):
            failures.append(f"{cmd}: {words[1]} does not exist")
            return
        rc, out = run(["bash", words[1], "--help"], src)
        if rc != 0 or "usage" not in out:
            failures.append(f"{cmd}: '--help' gave exit {rc}: {out[:200]}")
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
    if words[0].startswith("tools/") or words[0].startswith("build/") or words[0] == "cmake":
        return  # paths and build steps are checked below
    failures.append(f"{cmd}: a command this check does not know how to run")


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
        for cmd in code_lines(text):
            if re.match(r"^(bash tools/|(build/\S*)?brastel-(render|author)(\s|$))", cmd):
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
    for f in failures:
        print("FAIL:", f)
    print(f"docs_commands: {checked} commands checked, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
