#!/usr/bin/env bash
# The folders form a strict order, read from the bottom: each folder includes headers of its
# own and of the folders below it only, so no two folders can ever depend on each other.
#
#   platform < ui < app < arbiter < playback < calendar < progress < guide < lesson < speech < daily
#            < scenes < runtime < desktop < apps
#
# The backend in services/ stands on platform/ only, and nothing of the app includes it.
# Nothing includes tests/, bench/ or fuzz/. A folder of sources that is not in the order is a
# fault too: a new feature takes its place in the order when it is made.
# Argument: the source tree.
set -euo pipefail
cd "$1"

order=(platform ui app arbiter playback calendar progress guide lesson speech daily scenes runtime desktop apps)

declare -A ranks=()
for i in "${!order[@]}"; do ranks[${order[$i]}]=$i; done

problems=0
report() {
  echo "layers: $1" >&2
  problems=$((problems + 1))
}

files() {
  git ls-files --cached --others --exclude-standard '*.cpp' '*.hpp' '*.h' 2>/dev/null ||
    find . -name '*.[ch]pp' | sed 's|^\./||'
}

while IFS= read -r file; do
  from="${file%%/*}"
  case "$from" in
    tests | bench | fuzz | build* | cmake) continue ;;
  esac
  [ "$from" = "$file" ] && continue  # a file at the top of the tree
  from_rank="${ranks[$from]:-}"
  if [ "$from" != services ] && [ -z "$from_rank" ]; then
    report "$file is in $from/, which has no place in the order of folders"
    continue
  fi
  while IFS= read -r included; do
    to="${included%%/*}"
    [ "$to" = "$from" ] && continue
    case "$to" in
      tests | bench | fuzz)
        report "$file includes $included"
        continue
        ;;
    esac
    if [ "$from" = services ]; then
      [ "$to" = platform ] || report "$file includes $included (the backend stands on platform/ only)"
      continue
    fi
    if [ "$to" = services ]; then
      report "$file includes $included (the app knows nothing of the backend)"
      continue
    fi
    to_rank="${ranks[$to]:-}"
    [ -n "$to_rank" ] || continue  # a system or generated header
    if [ "$to_rank" -gt "$from_rank" ]; then
      report "$file includes $included ($from/ is below $to/)"
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(files)

# The libraries follow the same order: a folder's CMake target links only targets of its own
# folder and of the folders below it.
target_folder() {
  case "$1" in
    quillora_core | quillora_http | quillora_json | quillora_audio | quillora_video | quillora_video_mpv | \
      quillora_render | quillora_text | quillora_wave) echo platform ;;
    quillora_*) echo "${1#quillora_}" ;;
    *) echo "" ;;
  esac
}
for dir in "${order[@]}"; do
  [ -f "$dir/CMakeLists.txt" ] || continue
  [ "$dir" = platform ] && continue
  from_rank="${ranks[$dir]}"
  while IFS= read -r target; do
    folder="$(target_folder "$target")"
    [ -n "$folder" ] || continue
    to_rank="${ranks[$folder]:-}"
    [ -n "$to_rank" ] || continue
    if [ "$to_rank" -gt "$from_rank" ]; then
      report "$dir/CMakeLists.txt links $target ($dir/ is below $folder/)"
    fi
  done < <(tr '\n' ' ' <"$dir/CMakeLists.txt" | grep -o 'target_link_libraries([^)]*)' | grep -o 'quillora_[a-z_]*' | sort -u)
done

if [ "$problems" -gt 0 ]; then
  echo "layers: $problems edges break the order of folders" >&2
  exit 1
fi
echo "layers: ok"
