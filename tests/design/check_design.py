#!/usr/bin/env python3
"""Holds docs/design.md to the program: every program name, file and folder it gives in backticks exists.

    check_design.py PAGE SOURCE_ROOT

A name in backticks is a path (with a slash: a file or folder of the tree), a file name (a file of that
name in the program), or a name of the program's code: `Name`, `Class::Member`, `Function(arguments)`.
The program is the tree without its tests and benchmarks (tests/, bench/): a name that only they have is
no name of the program's. A plain name must be a word of the code (C++ with its comments left out, and the
CMake files, which name the targets); a qualified one must be written so in the code, or its last part must
be a word of the file that declares the first. Spans of text that are no name (a command line, a file's
name pattern, a variable) are left alone, and so are the names of the system and of the libraries the
page mentions, listed below. The page is dated by git, as the commit that last changed it, and names no
commit of its own. Prints what it does not find and exits with 1.
"""
import pathlib
import re
import sys

# Names the page uses that belong to the system, the C++ library or Qt, not to the program.
EXTERNAL = {
    "exit", "_exit", "close()", "flock", "getdents64", "future::get", "QSaveFile",
}
SOURCE_SUFFIXES = {".cpp", ".h", ".c"}
# Folders of the tree that hold no part of the program.
NOT_THE_PROGRAM = {".git", "build", "tests", "bench"}


def program_files(root):
    for path in root.rglob("*"):
        if path.is_file() and not NOT_THE_PROGRAM & set(path.relative_to(root).parts):
            yield path


def code_words(root):
    """The words of the program's code, per file: C and C++ without their comments, and the CMake files."""
    words = {}
    for path in program_files(root):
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
    names = {p.name for p in program_files(root)}
    code = code_words(root)
    tokens = set()
    for text in code.values():
        tokens.update(re.findall(r"~?[A-Za-z_]\w*", text))
    missing = []

    def declared_in(owner):
        pattern = re.compile(r"\b(?:class|struct|namespace)\s+" + re.escape(owner) + r"\b")
        return [text for text in code.values() if pattern.search(text)]

    for span in sorted(set(re.findall(r"`([^`\n]+)`", page))):
        if span in EXTERNAL:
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
