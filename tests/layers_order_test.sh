#!/usr/bin/env bash
# The layer check itself: it passes on the tree as it is, and fails, naming the edge, when a
# copy of the tree gets an include or a link that goes upwards (two folders that would then
# depend on each other), or a folder that has no place in the order.
# Arguments: the layer check, the source tree.
set -euo pipefail
check="$1"
tree="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A copy of the sources and CMake files, outside any git checkout, so the check reads files.
mkdir -p "$work/copy"
(cd "$tree" && git ls-files --cached --others --exclude-standard '*.cpp' '*.hpp' '*.h' '*CMakeLists.txt' |
  while IFS= read -r f; do [ -e "$f" ] && printf '%s\n' "$f"; done | tar -cf - -T -) | tar -xf - -C "$work/copy"

expect_fail() {
  local what="$1" needle="$2"
  if out="$(bash "$check" "$work/copy" 2>&1)"; then
    echo "FAIL: the layer check passed with $what" >&2
    exit 1
  fi
  if ! grep -qF "$needle" <<<"$out"; then
    echo "FAIL: the layer check did not name $what; it said:" >&2
    echo "$out" >&2
    exit 1
  fi
}

bash "$check" "$work/copy" >/dev/null

# lesson/ uses speech/ while speech/ uses lesson/: a cycle.
first_lesson="$(cd "$work/copy" && ls lesson/*.hpp | head -1)"
cp "$work/copy/$first_lesson" "$work/kept.hpp"
echo '#include "speech/score_take.hpp"' >>"$work/copy/$first_lesson"
expect_fail "an include from lesson/ up to speech/" "$first_lesson includes speech/score_take.hpp"
cp "$work/kept.hpp" "$work/copy/$first_lesson"
bash "$check" "$work/copy" >/dev/null

# The same cycle made through the libraries.
cp "$work/copy/calendar/CMakeLists.txt" "$work/calendar.cmake"
echo 'target_link_libraries(quillora_calendar PUBLIC quillora_daily)' >>"$work/copy/calendar/CMakeLists.txt"
expect_fail "a link from calendar/ up to daily/" "calendar/CMakeLists.txt links quillora_daily"
cp "$work/calendar.cmake" "$work/copy/calendar/CMakeLists.txt"

# A folder of sources outside the order.
mkdir -p "$work/copy/streaks"
echo '#pragma once' >"$work/copy/streaks/store.hpp"
expect_fail "a folder without a place in the order" "streaks/store.hpp is in streaks/"
echo "layers order: ok"
