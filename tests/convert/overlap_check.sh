#!/bin/sh
# Converts a small generated comment file with the readable layout and lets the overlap meter (libass) judge it:
# no comment drawn over another of its kind beyond 0.1 %, none of either kind drawn over one of the other beyond
# 0.1 %, at least 99.5 % of the comments kept, and no scrolling comment drawn wider than measured (the 95th
# percentile of drawn / measured width at most 1); with the default font, which is not installed, and with a family
# whose bold libass draws from another face of the same file.
# Usage: overlap_check.sh METER GENERATOR CONVERTER WORKDIR
set -eu
meter=$1 generate=$2 convert=$3 work=$4
mkdir -p "$work"
"$generate" 3000 720 attribute 11 "$work/comments.xml"
judge() {
  "$meter" "$1" | tee "$work/meter.txt"
  # Columns after the file name: frame window events collide pct same pct cross pct ... | ... w/e5 w/e50 w/e95
  tail -n 1 "$work/meter.txt" | awk -v comments=3000 '{
    events = $4; same = $8; cross = $10; wide = $NF
    printf "kept %.2f %%, same-kind overlap %.2f %%, cross-kind %.2f %%, drawn/measured %s\n",
      100 * events / comments, same, cross, wide
    if (events < 0.995 * comments || same > 0.1 || cross > 0.1 || wide > 1.0) exit 1
  }'
}
"$convert" --layout readable "$work/comments.xml" >/dev/null
judge "$work/comments.xml.ssa"
"$convert" --layout readable --font "WenQuanYi Micro Hei" --bold --output "$work/wqy" "$work/comments.xml" >/dev/null
judge "$work/wqy.ssa"
