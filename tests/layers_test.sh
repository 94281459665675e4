#!/usr/bin/env bash
# The folders form layers, read from the top: apps/ -> desktop/ -> runtime/ -> scenes/ -> the
# features -> platform/. No file includes a header of a higher layer (features may use each
# other; the backend in services/ stands on platform/ only; nothing includes tests/, bench/ or
# fuzz/). Argument: the source tree.
set -euo pipefail
cd "$1"

rank() {
  case "$1" in
    platform) echo 0 ;;
    app | arbiter | lesson | playback | speech | daily | calendar | guide) echo 1 ;;
    scenes) echo 2 ;;
    runtime) echo 3 ;;
    desktop) echo 4 ;;
    apps) echo 5 ;;
    services) echo 1 ;;
    *) echo "" ;;
  esac
}

problems=0
while IFS= read -r file; do
  from="${file%%/*}"
  from_rank="$(rank "$from")"
  [ -n "$from_rank" ] || continue
  while IFS= read -r included; do
    to="${included%%/*}"
    # Tests, benchmarks and fuzz targets stand above everything; no source includes them.
    case "$to" in
      tests | bench | fuzz)
        echo "layers: $file includes $included" >&2
        problems=$((problems + 1))
        continue
        ;;
    esac
    to_rank="$(rank "$to")"
    [ -n "$to_rank" ] || continue
    bad=0
    [ "$to_rank" -gt "$from_rank" ] && bad=1
    # The backend and the app's features know nothing of each other.
    if [ "$from" = services ] && [ "$to" != services ] && [ "$to" != platform ]; then bad=1; fi
    if [ "$to" = services ] && [ "$from" != services ]; then bad=1; fi
    if [ "$bad" = 1 ]; then
      echo "layers: $file includes $included" >&2
      problems=$((problems + 1))
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.hpp' '*.h' 2>/dev/null || find . -name '*.[ch]pp' | sed 's|^\./||')

if [ "$problems" -gt 0 ]; then
  echo "layers: $problems includes go upwards" >&2
  exit 1
fi
echo "layers: ok"
