#!/usr/bin/env bash
# doc_names.sh [FILE...]: every code name a document mentions in backticks exists in the tree (default:
# docs/HACKING.md). A name with a slash or a source file's extension is a path: the file or folder exists
# (from the top, from src/, or as a file name somewhere in the tree). A name that reads as code (an
# identifier, `A::b`, `a.b`, `f()`) appears as a word in some tracked file. Commands, options, values and
# placeholders (anything with a blank, a `<`, a leading `-` or `../`, or a capital placeholder such as
# NAME, FILE or NNNN) are not names; nor is what a build writes (`build/...`). A path may be a glob.
set -uo pipefail
cd "$(dirname "$0")/.."
[ $# -gt 0 ] || set -- docs/HACKING.md
tracked=$(git ls-files)
missing=0
for doc in "$@"; do
    while IFS= read -r name; do
        case "$name" in
            *" "* | *"<"* | -* | ../* | build* | "" ) continue ;;
        esac
        [[ "$name" =~ (^|[^A-Z])(NAME|FILE|DIR|OUTDIR|TARGET|ARG|NNNN)([^A-Z]|$) ]] && continue
        if [[ "$name" == */* || "$name" =~ \.(h|cpp|c|js|mjs|sh|md|html|cmake|json|txt)$ ]]; then
            path=${name%/}
            if compgen -G "$path" > /dev/null || compgen -G "src/$path" > /dev/null || grep -qxE "(.*/)?$(printf '%s' "$path" | sed -e 's/[.[^$]/\\&/g' -e 's/\*/[^\/]*/g')(/.*)?" <<< "$tracked"; then
                continue
            fi
            echo "$doc: \`$name\` names no file of the tree"
            missing=1
        elif [[ "$name" =~ ^[A-Za-z_][A-Za-z0-9_]*((::|\.)[A-Za-z_][A-Za-z0-9_]*)*(\(\))?$ ]]; then
            word=${name%()}
            word=${word##*::}
            word=${word##*.}
            if ! git grep -qw -- "$word" -- ':!docs' ':!README.md'; then
                echo "$doc: \`$name\` is in no file of the tree"
                missing=1
            fi
        fi
    done < <(grep -oE '`[^`]+`' "$doc" | tr -d '`' | sort -u)
done
exit $missing
