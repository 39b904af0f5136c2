#!/usr/bin/env bash
# Every C++ file of the project is as the project's .clang-format lays it out. Lists the files
# that differ (fix them with: clang-format -i FILE) and fails when there is one.
#
#   check_format.sh SOURCE_DIR
set -euo pipefail
cd "$1"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t files < <(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
differ=()
for f in "${files[@]}"; do
    clang-format --style=file "$f" | cmp -s - "$f" || differ+=("$f")
done
if [ ${#differ[@]} -gt 0 ]; then
    printf 'Not formatted as .clang-format says (clang-format -i FILE):\n' >&2
    printf '  %s\n' "${differ[@]}" >&2
    exit 1
fi
echo "${#files[@]} files formatted"
