#!/usr/bin/env bash
# scripts/install-desktop in a private home: the entry opens quillora: links with the built
# app, is the default handler, keeps other defaults, and --remove takes only its own lines.
# Arguments: the script, the build folder.
set -euo pipefail
script="$1"
build="$2"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" BUILD="$build"
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$XDG_CONFIG_HOME"
printf '[Default Applications]\ntext/html=browser.desktop\n\n[Added Associations]\nimage/png=viewer.desktop\n' \
  >"$XDG_CONFIG_HOME/mimeapps.list"

"$script" >/dev/null
entry="$XDG_DATA_HOME/applications/quillora.desktop"
[ -f "$entry" ] || fail "no desktop entry"
grep -qx 'MimeType=x-scheme-handler/quillora;' "$entry" || fail "no scheme handler line"
exec_line="$(grep '^Exec=' "$entry")"
app="$(cd "$build/bin" && pwd)/quillora"
[ "$exec_line" = "Exec=\"$app\" %u" ] || fail "Exec line is $exec_line"
[ -s "$XDG_DATA_HOME/icons/hicolor/scalable/apps/quillora.svg" ] || fail "no icon"
grep -qx 'x-scheme-handler/quillora=quillora.desktop' "$XDG_CONFIG_HOME/mimeapps.list" || fail "not the default handler"
grep -qx 'text/html=browser.desktop' "$XDG_CONFIG_HOME/mimeapps.list" || fail "another default was lost"

# Installing twice changes nothing.
cp "$XDG_CONFIG_HOME/mimeapps.list" "$home/before"
"$script" >/dev/null
cmp -s "$XDG_CONFIG_HOME/mimeapps.list" "$home/before" || fail "a second install changed mimeapps.list"

"$script" --remove >/dev/null
[ ! -e "$entry" ] || fail "entry left after --remove"
! grep -q 'quillora' "$XDG_CONFIG_HOME/mimeapps.list" || fail "handler left after --remove"
grep -qx 'text/html=browser.desktop' "$XDG_CONFIG_HOME/mimeapps.list" || fail "--remove took another default"
grep -qx 'image/png=viewer.desktop' "$XDG_CONFIG_HOME/mimeapps.list" || fail "--remove took another group's line"

# Without a built app nothing is written.
BUILD="$home/nothing" "$script" >/dev/null 2>&1 && fail "installed without an app"
[ ! -e "$entry" ] || fail "entry written without an app"
echo "install-desktop: ok"
