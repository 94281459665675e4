#!/usr/bin/env bash
# What the desktop app costs while nothing moves: starts a private copy of the reference
# services, opens the app on a lesson in a virtual X server (or on $DISPLAY with
# IDLE_DISPLAY=current), waits until the lesson is on screen and everything has settled, then
# reads the app's CPU time over IDLE_SECONDS (default 10) and prints it as a share of one core.
#   BUILD=<dir>         the build folder (default build)
#   LESSON=<id>         the lesson shown (default L101; LESSON= empty: the sentence of the day)
#   IDLE_SETTLE=<s>     seconds to wait before measuring (default 10)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD:-build}"
[[ "$build" = /* ]] || build="$root/$build"
app="$build/bin/quillora"
services="$build/bin/quillora-services"
lesson="${LESSON-L101}"
seconds="${IDLE_SECONDS:-10}"
settle="${IDLE_SETTLE:-10}"
host=127.0.0.1

for program in "$app" "$services"; do
  [ -x "$program" ] || { echo "desktop_idle: $program is missing; build first" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/quillora-idle-XXXXXX")"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

listening() { (exec 3<>"/dev/tcp/$host/$1") 2>/dev/null; }
port=""
for _ in $(seq 1 50); do
  candidate=$((20000 + RANDOM % 12000))  # below the ports of outgoing connections
  if ! listening "$candidate"; then port="$candidate"; break; fi
done
[ -n "$port" ] || { echo "desktop_idle: no free port" >&2; exit 1; }

"$services" --listen "$host:$port" --data "$work/services" --no-scorer >"$work/services.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 300); do listening "$port" && break; sleep 0.1; done
listening "$port" || { echo "desktop_idle: the services do not answer" >&2; exit 1; }
token="$(head -n 1 "$work/services/demo-token")"

if [ "${IDLE_DISPLAY:-}" != "current" ]; then
  display=""
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
  done
  [ -n "$display" ] || { echo "desktop_idle: no free X display number" >&2; exit 1; }
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
  export DISPLAY="$display"
fi

base="http://$host:$port"
mkdir -p "$work/runtime"
chmod 700 "$work/runtime"
env QUILLORA_API_URL="$base/SarvettoAPI/api/" QUILLORA_SENTENCE_URL="$base/dailysentence/" \
  QUILLORA_ERS_URL="$base/api/" QUILLORA_DATA_DIR="$work/data" QUILLORA_CACHE_DIR="$work/cache" \
  XDG_RUNTIME_DIR="$work/runtime" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" \
  DBUS_SESSION_BUS_ADDRESS="disabled:" \
  "$app" "quillora://open?LessonId=$lesson&token=$token" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")

sleep "$settle"
kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log" >&2; echo "desktop_idle: the app ended" >&2; exit 1; }
ticks_per_second="$(getconf CLK_TCK)"
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
before="$(cpu_ticks)"
start_ns="$(date +%s%N)"
sleep "$seconds"
after="$(cpu_ticks)"
end_ns="$(date +%s%N)"
awk -v t="$((after - before))" -v hz="$ticks_per_second" -v ns="$((end_ns - start_ns))" \
  'BEGIN { s = t / hz; w = ns / 1e9; printf "desktop idle: %.3f s of CPU in %.1f s = %.2f %% of one core\n", s, w, 100 * s / w }'
