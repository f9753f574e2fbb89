#!/usr/bin/env python3
"""The README and the documents in docs/ point at what is there: every link
to a file of the tree names one that exists (and a heading of it, where the
link has an anchor), and every section a text sends the reader to ("see
"Image drives"", ""Fuzzing" above", ""Installing" in [the guide](...)") is
a heading of that document, or a paragraph that starts with its name.

Usage: docs_references_test.py SOURCE_DIR"""
import os
import re
import sys

DOCUMENTS = ["README.md", "docs/GUIDE.md", "docs/DEVELOPING.md"]


def headings(text):
    return [m.group(1).strip() for m in re.finditer(r"^#+ (.*)$", text, re.M)]


def slug(heading):
    # The anchor a Markdown renderer gives a heading: lower case, no
    # punctuation but "-" and "_", blanks as "-".
    text = re.sub(r"[^\w\- ]", "", heading.lower())
    return text.replace(" ", "-")


def leads_a_paragraph(text, name):
    return re.search(r"(^|\n\n)(- )?" + re.escape(name) + r"[:.]", text) is not None


def main():
    root = sys.argv[1]
    failures = []
    for document in DOCUMENTS:
        path = os.path.join(root, document)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        flat = re.sub(r"\s+", " ", text)
        for match in re.finditer(r"\]\(([^)\s#]*)(#[^)\s]*)?\)", flat):
            target, anchor = match.group(1), match.group(2)
            if re.match(r"[a-z]+:", target):
                continue
            target_path = os.path.normpath(os.path.join(os.path.dirname(path), target)) if target else path
            if not os.path.exists(target_path):
                failures.append(f"{document}: the link to {target} names no file")
                continue
            if anchor:
                with open(target_path, encoding="utf-8") as f:
                    slugs = [slug(h) for h in headings(f.read())]
                if anchor[1:] not in slugs:
                    failures.append(f"{document}: {target}{anchor} names no heading")
        referred = re.finditer(
            r'[Ss]ee "([^"]+)"|"([^"]+)" (?:above|below)|"([^"]+)" in \[[^\]]*\]\(([^)#\s]+)', flat)
        for match in referred:
            name = match.group(1) or match.group(2) or match.group(3)
            where, where_text = document, text
            if match.group(4):
                where = os.path.normpath(os.path.join(os.path.dirname(document), match.group(4)))
                with open(os.path.join(root, where), encoding="utf-8") as f:
                    where_text = f.read()
            if name not in headings(where_text) and not leads_a_paragraph(where_text, name):
                failures.append(f'{document}: "{name}" is no section of {where}')
    for failure in failures:
        print("FAIL:", failure)
    print(f"{'FAIL' if failures else 'ok'}: the references of {', '.join(DOCUMENTS)}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
