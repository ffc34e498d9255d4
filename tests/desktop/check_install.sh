#!/bin/sh
# Installs the build into a scratch prefix and checks that every file a desktop needs is there.
# Usage: check_install.sh BUILD_FOLDER SCRATCH_FOLDER WITH_WINDOW(0|1)
set -eu
build=$1 root=$2 window=$3
rm -rf "$root"
cmake --install "$build" --prefix "$root/usr" >/dev/null
expected="bin/quorbel-convert bin/quorbel-get
share/applications/org.quorbel.quorbel.desktop share/metainfo/org.quorbel.quorbel.metainfo.xml
share/icons/hicolor/scalable/apps/org.quorbel.quorbel.svg
share/man/man1/quorbel.1.gz share/man/man1/quorbel-convert.1.gz share/man/man1/quorbel-get.1.gz"
[ "$window" = 1 ] && expected="$expected bin/quorbel"
command -v rsvg-convert >/dev/null && expected="$expected share/icons/hicolor/48x48/apps/org.quorbel.quorbel.png"
missing=0
for file in $expected; do
  [ -e "$root/usr/$file" ] || { echo "missing: usr/$file"; missing=1; }
done
# The installed converter runs and answers.
"$root/usr/bin/quorbel-convert" --help | grep -q "^Usage: quorbel-convert" || { echo "quorbel-convert --help failed"; missing=1; }
rm -rf "$root"
exit $missing
