#!/usr/bin/env bash
# Video downloads from the demo site (Release build), best of REPEAT interleaved runs, against curl, aria2c and
# `ffmpeg -f concat -c copy` in the same run: the sample page (4 segments) and a one-segment page at --rate 500,
# --rate 2000 and unlimited, and a page of LARGE MiB (4 segments) unlimited. Prints wall seconds, CPU seconds (user +
# system) and peak MiB per command. Where aria2c's -j x -x makes more connections than Quorbel's, Quorbel runs
# again with that many.
# Usage: bench/download_bench.sh [--baseline QUORBEL-GET] [--repeat N] [--connections N] [--large MIB] [--rates "KB/S..."] [--no-build]
set -euo pipefail
cd "$(dirname "$0")/.."

baseline=""
repeat=3
connections=4
large=1024
build=1
rates="500 2000 0"
while (($#)); do
  case "$1" in
    --baseline) baseline=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    --connections) connections=$2; shift 2 ;;
    --large) large=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    --rates) rates=$2; shift 2 ;;
    *) echo "usage: bench/download_bench.sh [--baseline QUORBEL-GET] [--repeat N] [--connections N] [--large MIB]" \
         "[--rates \"KB/S...\"] [--no-build]" >&2; exit 2 ;;
  esac
done
dir=build/release
((build)) && dir=$(flock /tmp/quorbel-build.lock scripts/build release)
get=$PWD/$dir/cli/quorbel-get
site=$PWD/$dir/demo/quorbel-demo-site
for tool in curl aria2c ffmpeg /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
work=$(mktemp -d)
server=""
cleanup() {
  [[ -n $server ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

# Starts the demo site with the arguments; sets host.
start_site() {
  [[ -n $server ]] && kill "$server" && wait "$server" 2>/dev/null || true
  "$site" --port 0 "$@" >"$work/site.log" 2>&1 &
  server=$!
  for _ in $(seq 600); do
    grep -q '^port ' "$work/site.log" 2>/dev/null && break
    sleep 0.1
  done
  host=127.0.0.1:$(sed -n 's/^port //p' "$work/site.log")
}

# The segment addresses of a video from the play-info service, or the one file of the direct page.
segments() {
  if [[ $1 == 1004 || $1 == 1010 ]]; then
    echo "http://$host/flv/${1/1010/1009}/0.flv"
  else
    curl -s "http://$host/v_play.php?vid=$1" | sed -n 's/.*CDATA\[\(.*\)\]\].*/\1/p'
  fi
}

# Runs a command in a fresh folder; prints "wall cpu peakMiB", or "failed".
once() {
  local out=$work/run
  rm -rf "$out" && mkdir -p "$out"
  if ! (cd "$out" && /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >"$work/out.log" 2>&1); then
    echo failed
    return
  fi
  awk '{printf "%.2f %.2f %.0f\n", $1, $2 + $3, $4 / 1024}' "$work/time"
}

# Best wall and CPU time of each named command over REPEAT rounds, the commands taking turns.
compare() {
  local -n names=$1
  local -A wall=() cpu=() peak=()
  for ((round = 0; round < repeat; round++)); do
    for name in "${names[@]}"; do
      read -r w c p <<<"$(once bash -c "${commands[$name]}")" || true
      [[ $w == failed || -z $w ]] && { wall[$name]=failed; continue; }
      [[ ${wall[$name]:-} == failed ]] && continue
      if [[ -z ${wall[$name]:-} ]] || awk "BEGIN{exit !($w < ${wall[$name]})}"; then wall[$name]=$w; fi
      if [[ -z ${cpu[$name]:-} ]] || awk "BEGIN{exit !($c < ${cpu[$name]})}"; then cpu[$name]=$c; fi
      ((p > ${peak[$name]:-0})) && peak[$name]=$p
    done
  done
  for name in "${names[@]}"; do
    printf '  %-34s %8s s %8s s CPU %6s MiB\n' "$name" "${wall[$name]}" "${cpu[$name]:-}" "${peak[$name]:-}"
  done
}

declare -A commands
page_commands() {
  local id=$1 path=$2 urls
  urls=$(segments "$id" | tr '\n' ' ')
  local n
  n=$(wc -w <<<"$urls")
  local common="--server $host --play-info-host $host --save-folder . --connections $connections http://$host$path"
  commands=()
  list=()
  commands[quorbel-get]="'$get' $common"
  list+=(quorbel-get)
  # aria2c opens up to -x connections for each of -j files at once: the same total for Quorbel.
  local total=$((connections * (n < connections ? n : connections)))
  ((total > 16)) && total=16
  if ((total > connections)); then
    commands["quorbel-get --connections $total"]="'$get' ${common/--connections $connections/--connections $total}"
    list+=("quorbel-get --connections $total")
  fi
  if [[ -n $baseline ]]; then
    commands[baseline]="'$baseline' $common"
    list+=(baseline)
  fi
  commands["curl -Z ($n files)"]="curl -s -Z --parallel-immediate --parallel-max $connections \
    $(for u in $urls; do printf -- '-O %s ' "$u"; done)"
  list+=("curl -Z ($n files)")
  # -Z: each address is a file of its own; without it aria2c takes them for mirrors of the first and fetches only it.
  commands["aria2c -x$connections -s$connections -j$connections"]="aria2c -q -Z -x$connections -s$connections \
    -j$connections -k1M --min-split-size=1M --file-allocation=none --allow-overwrite=true $urls"
  list+=("aria2c -x$connections -s$connections -j$connections")
  commands["aria2c + ffmpeg concat"]="aria2c -q -Z -x$connections -s$connections -j$connections -k1M \
    --min-split-size=1M --file-allocation=none --allow-overwrite=true $urls && ls *.flv | sort -n | \
    sed \"s/.*/file '&'/\" > list.txt && ffmpeg -v error -f concat -safe 0 -i list.txt -c copy joined.flv"
  list+=("aria2c + ffmpeg concat")
}

for rate in $rates; do
  # The one-segment page: the first of four segments of 26 MiB, as large as a sample page's.
  if ((rate)); then start_site --rate "$rate" --large-page 26; else start_site --large-page 26; fi
  for page in "1001 /v/av1001/" "1010 /v/av1010/"; do
    read -r id path <<<"$page"
    echo "page $path, --rate ${rate/#0/unlimited}, $connections connections:"
    page_commands "$id" "$path"
    compare list
  done
done

if ((large)); then
  start_site --large-page "$large"
  echo "page /v/av1009/ ($large MiB in 4 segments), unlimited, $connections connections:"
  page_commands 1009 /v/av1009/
  compare list
fi
