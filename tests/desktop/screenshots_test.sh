#!/usr/bin/env bash
# scripts/screenshots against the build: every screen it visits is written as a 720 x 1280 PNG.
# Arguments: the script, the build folder.
set -euo pipefail
script="$1"
build="$2"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
SCREENSHOTS_DIR="$out" BUILD="$build" "$script"
expected=(01-title-loading 02-lesson-sentences 03-lesson-row-playing 04-single-sentence-practice 04d-single-result
          05-follow-reading 05-listening 05-count-down 05-recording 05-rest 05-result 05-result-playing
          06-role-play-characters 06-role-play 06-listening 06-count-down 06-recording 06-rest 06-result
          07-every-day-speak 07b-daily-chinese 09-daily-calendar 09b-daily-list-open 10-daily-record-ready
          10-daily-record-result 11-daily-beta-result 04d-single-result 04f-single-scoring-failed
          08a-lesson-not-found 12-lesson-hint-single 12b-system-menu 12c-quit-panel 13-tour-lesson-1
          13bb-tour-lesson-media 13c-tour-lesson-last 14-daily-system-menu 14b-tour-daily-1 14c-tour-daily-2 14d-tour-daily-last
          04l-single-word-card 05-result-word-card 06-result-word-card 10-daily-record-word-card)
for name in "${expected[@]}"; do
  file="$out/$name.png"
  [ -s "$file" ] || { echo "FAIL: $name.png missing" >&2; exit 1; }
  # PNG signature, then the IHDR width and height.
  header="$(od -An -tx1 -N24 "$file" | tr -d ' \n')"
  [ "${header:0:16}" = "89504e470d0a1a0a" ] || { echo "FAIL: $name.png is no PNG" >&2; exit 1; }
  [ "${header:32:16}" = "000002d000000500" ] || { echo "FAIL: $name.png is not 720 x 1280" >&2; exit 1; }
done
echo "screenshots: ok"
