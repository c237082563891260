#!/usr/bin/env python3
"""Checks the user guide against the program, so that the two cannot drift.

  check_guide.py GUIDE.md IMAGES_DIR SCREENSHOTS_BIN SOURCE_ROOT

- Every picture the guide shows is committed in IMAGES_DIR, and the program
  still draws it: quarlex-screenshots is run into a scratch folder and must
  write each of them. Pixels are not compared: the fonts of the machine that
  draws them decide those.
- Every program text the guide quotes in its synchronisation and messages
  sections (`...` in those sections) stands in the program's own string
  literals, so that a changed message fails here.
"""
import pathlib
import re
import subprocess
import sys
import tempfile

CHECKED_SECTIONS = ("## 5.", "## 6.")
SOURCE_FOLDERS = ("base", "tables", "xml", "import", "report", "sync", "commands", "compare",
                  "app", "cli")


def sections(text):
    """(heading, body) of each '## ' section."""
    parts = re.split(r"(?m)^(## .*)$", text)
    return list(zip(parts[1::2], parts[2::2]))


def program_texts(root):
    """Every string literal of the program, adjacent literals joined."""
    literal = r'"(?:[^"\\\n]|\\.)*"'
    joined = re.compile(r"(?:%s\s*)+" % literal)
    one = re.compile(literal)
    texts = []
    for folder in SOURCE_FOLDERS:
        for path in (root / folder).rglob("*"):
            if path.suffix not in (".cpp", ".h"):
                continue
            source = path.read_text(encoding="utf-8", errors="replace")
            for run in joined.finditer(source):
                value = "".join(m.group(0)[1:-1] for m in one.finditer(run.group(0)))
                value = value.replace("\\r", "\r").replace("\\n", "\n").replace('\\"', '"')
                texts.append(value)
    return "\n".join(texts)


def main():
    guide_path, images, screenshots, root = sys.argv[1:5]
    guide = pathlib.Path(guide_path).read_text(encoding="utf-8")
    failures = []

    pictures = re.findall(r"!\[[^\]]*\]\(images/([^)]+)\)", guide)
    if not pictures:
        failures.append("the guide shows no picture")
    for name in pictures:
        if not (pathlib.Path(images) / name).is_file():
            failures.append(f"picture {name} is not committed in {images}")
    with tempfile.TemporaryDirectory() as out:
        run = subprocess.run([screenshots, out], capture_output=True, text=True, timeout=600)
        if run.returncode != 0:
            failures.append(f"quarlex-screenshots failed ({run.returncode}): {run.stderr[-2000:]}")
        else:
            for name in pictures:
                if not (pathlib.Path(out) / name).is_file():
                    failures.append(f"quarlex-screenshots no longer draws {name}")

    texts = program_texts(pathlib.Path(root))
    quoted = [q for heading, body in sections(guide) if heading.startswith(CHECKED_SECTIONS)
              for q in re.findall(r"`([^`]+)`", body)]
    if not quoted:
        failures.append("the guide quotes no message of the program")
    for q in quoted:
        if q not in texts:
            failures.append(f"the guide quotes a text the program does not have: {q!r}")

    for f in failures:
        print(f)
    print(f"{len(pictures)} pictures, {len(quoted)} quoted texts checked")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
