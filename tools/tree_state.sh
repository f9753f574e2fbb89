#!/usr/bin/env bash
# Prints what git sees changed in the work tree (files not ignored, new ones
# included), so that a test run can show it left the tree as it found it.
# Prints nothing outside a git checkout.
cd "$(dirname "$0")/.." || exit 1
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || exit 0
git status --porcelain --untracked-files=all 2>/dev/null
