#!/bin/sh
# Converts a small generated comment file with the readable layout and lets the overlap meter (libass) judge it:
# no comment drawn over another of its kind beyond 0.1 %, and at least 99.5 % of the comments kept.
# Usage: overlap_check.sh METER GENERATOR CONVERTER WORKDIR
set -eu
meter=$1 generate=$2 convert=$3 work=$4
mkdir -p "$work"
"$generate" 3000 720 attribute 11 "$work/comments.xml"
"$convert" --layout readable "$work/comments.xml" >/dev/null
"$meter" "$work/comments.xml.ssa" | tee "$work/meter.txt"
# Columns after the file name: frame window events collide pct same pct ...
tail -n 1 "$work/meter.txt" | awk -v comments=3000 '{
  events = $4; same = $8
  printf "kept %.2f %%, same-kind overlap %.2f %%\n", 100 * events / comments, same
  if (events < 0.995 * comments || same > 0.1) exit 1
}'
