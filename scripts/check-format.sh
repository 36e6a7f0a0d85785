#!/usr/bin/env bash
# Checks that the C++ sources are formatted as .clang-format says (clang-format-14, which
# scripts/install-deps.sh installs): lists each file that is not, and exits 1. To format them:
#   scripts/check-format.sh --fix
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${CLANG_FORMAT:-clang-format-14}
command -v "$tool" >/dev/null || {
  echo "check-format: $tool is not installed; scripts/install-deps.sh installs it" >&2
  exit 2
}
mapfile -d '' files < <(find src tests bench fuzz server -type f \( -name '*.h' -o -name '*.cpp' \) \
  -print0 | sort -z)
if [ "${1:-}" = --fix ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$tool" -i
  echo "check-format: formatted ${#files[@]} files"
  exit 0
fi
# The files that are not, a batch a process at a time on every core.
mapfile -t bad < <(printf '%s\0' "${files[@]}" | xargs -0 -n 25 -P "$(nproc 2>/dev/null || echo 2)" \
  sh -c 'for f; do "$0" --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"; done' "$tool" | sort)
for f in "${bad[@]}"; do
  echo "check-format: $f is not formatted ($("$tool" --dry-run "$f" 2>&1 | grep -c 'warning:') places)"
done
echo "check-format: ${#bad[@]} of ${#files[@]} files not formatted${bad:+ (scripts/check-format.sh --fix formats them)}"
[ ${#bad[@]} -eq 0 ]
