#!/usr/bin/env bash
# The demo site's first start (Release build), as a newcomer meets it: an empty cache, the site started, the time
# until its index page answers, and the time until `quorbel-get` (started as soon as the site answers, 4 connections)
# has the sample page's whole video, joined and checked, with its comments and subtitles. Both are counted from the
# site's start, best and worst of REPEAT runs; a baseline build (its folder, as scripts/build prints it) takes turns
# with this one, each run with a cache of its own. --busy N keeps N more processes busy meanwhile, as a machine that is
# doing something else.
# Usage: bench/demo_site_start_bench.sh [--baseline BUILD-FOLDER] [--repeat N] [--busy N] [--no-build]
set -euo pipefail
cd "$(dirname "$0")/.."

baseline=""
repeat=3
busy=0
build=1
while (($#)); do
  case "$1" in
    --baseline) baseline=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    --busy) busy=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    *) echo "usage: bench/demo_site_start_bench.sh [--baseline BUILD-FOLDER] [--repeat N] [--busy N] [--no-build]" >&2
       exit 2 ;;
  esac
done
dir=build/release
((build)) && dir=$(flock /tmp/quorbel-build.lock scripts/build release)
dir=$PWD/$dir
for tool in curl ffmpeg ffprobe; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
work=$(mktemp -d)
server=""
hogs=()
cleanup() {
  [[ -n $server ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  for hog in "${hogs[@]}"; do kill "$hog" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

names=(this)
declare -A folders=([this]=$dir)
if [[ -n $baseline ]]; then
  names+=(baseline)
  folders[baseline]=$baseline
fi

now() { date +%s%N; }
seconds() { awk "BEGIN{printf \"%.2f\", ($2 - $1) / 1e9}"; }

# One first start with the build folder; prints "ANSWER VIDEO" in seconds from the site's start.
once() {
  local folder=$1 cache=$work/cache run=$work/run start answered port host
  rm -rf "$cache" "$run" && mkdir -p "$cache" "$run"
  start=$(now)
  "$folder/demo/quorbel-demo-site" --port 0 --cache "$cache" >"$work/site.log" 2>&1 &
  server=$!
  # The port is known once the site prints it; it answers once its index page comes back.
  until port=$(sed -n 's/^port //p' "$work/site.log") && [[ -n $port ]] &&
        curl -sf -o /dev/null "http://127.0.0.1:$port/"; do
    kill -0 "$server" 2>/dev/null || { echo "the site ended: $(cat "$work/site.log")" >&2; exit 1; }
    sleep 0.01
  done
  answered=$(now)
  host=127.0.0.1:$port
  (cd "$run" && "$folder/cli/quorbel-get" --server "$host" --play-info-host "$host" --save-folder . \
    --connections 4 "http://$host/v/av1001/" >"$work/get.log" 2>&1) ||
    { echo "quorbel-get failed: $(tail -3 "$work/get.log")" >&2; exit 1; }
  local done_at
  done_at=$(now)
  local video
  video=$(find "$run" -name '*.flv' | head -1)
  local length
  length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$video")
  awk "BEGIN{exit !($length > 150)}" || { echo "the video lasts $length s, not the clip's 160" >&2; exit 1; }
  kill "$server" && wait "$server" 2>/dev/null || true
  server=""
  echo "$(seconds "$start" "$answered") $(seconds "$start" "$done_at")"
}

for ((i = 0; i < busy; i++)); do
  (while :; do :; done) &
  hogs+=($!)
done

declare -A answers=() videos=()
for ((round = 0; round < repeat; round++)); do
  for name in "${names[@]}"; do
    read -r answer video <<<"$(once "${folders[$name]}")"
    answers[$name]+="$answer "
    videos[$name]+="$video "
  done
done
range() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -g | sed -n '1p;$p' | paste -sd' ' | awk '{printf "%6.2f s (worst %6.2f s)", $1, $2}'; }
echo "first start from an empty cache, $busy other processes busy, best of $repeat, from the site's start:"
printf '  %-10s %-34s %s\n' "" "the site answers" "quorbel-get has the sample video"
for name in "${names[@]}"; do
  printf '  %-10s %-34s %s\n' "$name" "$(range "${answers[$name]}")" "$(range "${videos[$name]}")"
done
