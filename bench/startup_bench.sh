#!/usr/bin/env bash
# Start-up of the command-line programs (Release build): `quorbel-get --help`, `quorbel-convert --help` and
# `curl --version`, best wall time of REPEAT interleaved runs, with the shared libraries each loads; then the sample
# page downloaded from the demo site (4 connections, unlimited), best of 3, with its peak memory, beside curl fetching
# the same segments. A baseline build (its folder, as scripts/build prints it) runs beside in the same rounds.
# Usage: bench/startup_bench.sh [--baseline BUILD-FOLDER] [--repeat N] [--no-build]
set -euo pipefail
cd "$(dirname "$0")/.."

baseline=""
repeat=20
build=1
while (($#)); do
  case "$1" in
    --baseline) baseline=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    *) echo "usage: bench/startup_bench.sh [--baseline BUILD-FOLDER] [--repeat N] [--no-build]" >&2; exit 2 ;;
  esac
done
dir=build/release
((build)) && dir=$(flock /tmp/quorbel-build.lock scripts/build release)
dir=$PWD/$dir
for tool in curl /usr/bin/time; do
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

names=("quorbel-get --help" "quorbel-convert --help" "curl --version")
declare -A commands=(["quorbel-get --help"]="$dir/cli/quorbel-get --help"
                     ["quorbel-convert --help"]="$dir/cli/quorbel-convert --help"
                     ["curl --version"]="curl --version")
declare -A programs=(["quorbel-get --help"]=$dir/cli/quorbel-get ["quorbel-convert --help"]=$dir/cli/quorbel-convert
                     ["curl --version"]=$(command -v curl))
if [[ -n $baseline ]]; then
  for program in quorbel-get quorbel-convert; do
    names+=("baseline $program --help")
    commands["baseline $program --help"]="$baseline/cli/$program --help"
    programs["baseline $program --help"]=$baseline/cli/$program
  done
fi

# Best wall time in milliseconds, each command once a round, the commands taking turns.
declare -A best=()
for ((round = 0; round < repeat; round++)); do
  for name in "${names[@]}"; do
    start=$(date +%s%N)
    ${commands[$name]} >/dev/null
    ms=$((($(date +%s%N) - start) / 1000))
    if [[ -z ${best[$name]:-} ]] || ((ms < best[$name])); then best[$name]=$ms; fi
  done
done
echo "start-up, best of $repeat (wall ms, shared libraries, peak MiB):"
for name in "${names[@]}"; do
  libraries=$(ldd "${programs[$name]}" | wc -l)
  peak=$(/usr/bin/time -f %M ${commands[$name]} 2>&1 >/dev/null | tail -1)
  printf '  %-32s %7.1f ms %4d libraries %5.1f MiB\n' "$name" "$(awk "BEGIN{print ${best[$name]} / 1000}")" \
         "$libraries" "$(awk "BEGIN{print $peak / 1024}")"
done

# The sample page: quorbel-get (comments, video and subtitles) against curl fetching its segments alone.
"$dir/demo/quorbel-demo-site" --port 0 >"$work/site.log" 2>&1 &
server=$!
for _ in $(seq 600); do
  grep -q '^port ' "$work/site.log" 2>/dev/null && break
  sleep 0.1
done
host=127.0.0.1:$(sed -n 's/^port //p' "$work/site.log")
urls=$(curl -s "http://$host/v_play.php?vid=1001" | sed -n 's/.*CDATA\[\(.*\)\]\].*/\1/p' | tr '\n' ' ')
common="--server $host --play-info-host $host --save-folder . --connections 4 http://$host/v/av1001/"
names=(quorbel-get "quorbel-get --container mp4" "curl -Z (segments)")
commands=([quorbel-get]="$dir/cli/quorbel-get $common"
          ["quorbel-get --container mp4"]="$dir/cli/quorbel-get --container mp4 $common"
          ["curl -Z (segments)"]="curl -s -Z --parallel-max 4 $(for u in $urls; do printf -- '-O %s ' "$u"; done)")
if [[ -n $baseline ]]; then
  names+=(baseline "baseline --container mp4")
  commands[baseline]="$baseline/cli/quorbel-get $common"
  commands["baseline --container mp4"]="$baseline/cli/quorbel-get --container mp4 $common"
fi
declare -A wall=() peak=()
for ((round = 0; round < 3; round++)); do
  for name in "${names[@]}"; do
    rm -rf "$work/run" && mkdir "$work/run"
    (cd "$work/run" && /usr/bin/time -f '%e %M' -o "$work/time" ${commands[$name]} >"$work/out.log" 2>&1) ||
      { echo "$name failed: $(tail -3 "$work/out.log")" >&2; exit 1; }
    read -r w p <"$work/time"
    if [[ -z ${wall[$name]:-} ]] || awk "BEGIN{exit !($w < ${wall[$name]})}"; then wall[$name]=$w; fi
    ((p > ${peak[$name]:-0})) && peak[$name]=$p
  done
done
echo "sample page, unlimited, 4 connections, best of 3 (wall s, peak MiB):"
for name in "${names[@]}"; do
  printf '  %-32s %7s s %5.1f MiB\n' "$name" "${wall[$name]}" "$(awk "BEGIN{print ${peak[$name]} / 1024}")"
done
