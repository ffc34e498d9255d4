#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a window test on an X server of its own under a window manager, as on a user's desktop: which window takes
# the clicks and keys, and where the title bar goes, are then decided as they are there, not by the offscreen
# platform. The screen is QUORBEL_TEST_SCREEN pixels (1600x1000 unless given). Exit 77 (skipped) when Xvfb or openbox
# is missing.
set -u
if ! command -v Xvfb >/dev/null 2>&1 || ! command -v openbox >/dev/null 2>&1; then
    echo "Xvfb or openbox is not installed"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# -displayfd picks a free display number, so that tests running at once never share a server.
Xvfb -displayfd 3 -screen 0 "${QUORBEL_TEST_SCREEN:-1600x1000}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
tries=0
while [ ! -s "$work/display" ] && [ $tries -lt 200 ]; do
    sleep 0.05
    tries=$((tries + 1))
done
if [ ! -s "$work/display" ]; then
    cat "$work/xvfb.log"
    kill $server 2>/dev/null
    exit 1
fi
DISPLAY=":$(cat "$work/display")"
export DISPLAY
openbox --sm-disable >"$work/wm.log" 2>&1 &
manager=$!
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    [ $tries -lt 200 ] || break
    sleep 0.05
    tries=$((tries + 1))
done
QT_QPA_PLATFORM=xcb "$@"
status=$?
kill $manager $server 2>/dev/null
wait $manager $server 2>/dev/null
exit $status
