#!/usr/bin/env python3
"""Holds docs/design.md to the code: every program name, file and folder it gives in backticks exists.

    check_design.py PAGE SOURCE_ROOT

A name in backticks is a path (with a slash: a file or folder of the tree), a file name (a file of that
name somewhere in the tree), or a name of the code: `Name`, `Class::Member`, `Function(arguments)`. A
plain name must be a word of the code (C++ with its comments left out, and the CMake files, which name
the targets); a qualified one must be written so in the code, or its last part must be a word of the
file that declares the first. Spans of text that are no name (a command line, a file's name pattern, a
variable) are left alone, and so are the names of the system and of the libraries the page mentions,
listed below. The page must also say the commit it is true of, which must be one of the tree's history
where the tree has one. Prints what it does not find and exits with 1.
"""
import pathlib
import re
import subprocess
import sys

# Names the page uses that belong to the system, the C++ library or Qt, not to the program.
EXTERNAL = {
    "exit", "close()", "flock", "getdents64", "future::get", "QSaveFile",
}
SOURCE_SUFFIXES = {".cpp", ".h", ".c"}
SKIPPED_FOLDERS = {".git", "build"}


def tree_files(root):
    for path in root.rglob("*"):
        if path.is_file() and not SKIPPED_FOLDERS & set(path.relative_to(root).parts):
            yield path


def code_words(root):
    """The words of the code, per file: C and C++ without their comments, and the CMake files."""
    words = {}
    for path in tree_files(root):
        if path.suffix in SOURCE_SUFFIXES:
            text = path.read_text(encoding="utf-8", errors="replace")
            text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
            text = re.sub(r"//[^\n]*", " ", text)
        elif path.name == "CMakeLists.txt":
            text = re.sub(r"#[^\n]*", " ", path.read_text(encoding="utf-8", errors="replace"))
        else:
            continue
        words[path] = text
    return words


def main():
    page_path, root = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]).resolve()
    page = page_path.read_text(encoding="utf-8")
    files = list(tree_files(root))
    names = {p.name for p in files}
    code = code_words(root)
    tokens = set()
    for text in code.values():
        tokens.update(re.findall(r"~?[A-Za-z_]\w*", text))
    missing = []

    commit = re.search(r"true of (?:the code at )?commit `([0-9a-f]{7,40})`", page, re.I)
    if not commit:
        missing.append("the commit the page is true of (\"true of commit `<hash>`\")")
    elif (root / ".git").exists():
        known = subprocess.run(["git", "-C", str(root), "cat-file", "-e", commit.group(1) + "^{commit}"],
                               capture_output=True).returncode == 0
        if not known:
            missing.append(f"commit {commit.group(1)}")

    def declared_in(owner):
        pattern = re.compile(r"\b(?:class|struct|namespace)\s+" + re.escape(owner) + r"\b")
        return [text for text in code.values() if pattern.search(text)]

    for span in sorted(set(re.findall(r"`([^`\n]+)`", page))):
        if span in EXTERNAL or (commit and span == commit.group(1)):
            continue
        if re.search(r"[\s$<>*=\"]", span):
            continue  # text, not a name
        if "/" in span:
            if not (root / span.rstrip("/")).exists():
                missing.append(span)
            continue
        if re.fullmatch(r"[\w.-]+\.(cpp|h|py|sh|md|txt|cmake)", span):
            if span not in names:
                missing.append(span)
            continue
        name = re.fullmatch(r"(~?[A-Za-z_]\w*(?:::~?[A-Za-z_]\w*)*)(?:\(.*\))?", span)
        if not name:
            continue
        parts = name.group(1).split("::")
        if len(parts) == 1:
            if parts[0] not in tokens:
                missing.append(span)
            continue
        written = any(name.group(1) in text for text in code.values())
        member = any(re.search(r"\b" + re.escape(parts[-1]) + r"\b", text) for text in declared_in(parts[-2]))
        if not (written or member):
            missing.append(span)

    for name in missing:
        print(f"{page_path}: not found in the code: {name}", file=sys.stderr)
    sys.exit(1 if missing else 0)


if __name__ == "__main__":
    main()
