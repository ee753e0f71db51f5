#!/usr/bin/env bash
# format.sh [--check]: formats every C and C++ file of the repository with .clang-format (Debian's
# clang-format). With --check it changes nothing and fails, naming the files, when one is not formatted.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
if [ "${1:-}" = --check ]; then
    unformatted=()
    for file in "${files[@]}"; do
        clang-format --dry-run -Werror "$file" > /dev/null 2>&1 || unformatted+=("$file")
    done
    if [ ${#unformatted[@]} -gt 0 ]; then
        printf 'not formatted (run scripts/format.sh): %s\n' "${unformatted[@]}"
        exit 1
    fi
else
    clang-format -i "${files[@]}"
fi
