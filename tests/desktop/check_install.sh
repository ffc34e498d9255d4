#!/bin/sh
# Installs the build into a scratch prefix and checks that every file a desktop and Debian need is there, that every
# program shows the same version, and that each manual page documents exactly the options its program's --help lists.
# Usage: check_install.sh BUILD_FOLDER SCRATCH_FOLDER WITH_WINDOW(0|1)
set -eu
build=$1 root=$2 window=$3
rm -rf "$root"
cmake --install "$build" --prefix "$root/usr" >/dev/null
programs="quorbel-convert quorbel-get quorbel-demo-site"
[ "$window" = 1 ] && programs="quorbel $programs"
expected="share/applications/org.quorbel.quorbel.desktop share/metainfo/org.quorbel.quorbel.metainfo.xml
share/icons/hicolor/scalable/apps/org.quorbel.quorbel.svg
share/doc/quorbel/copyright share/doc/quorbel/changelog.gz"
for program in $programs; do
  expected="$expected bin/$program share/man/man1/$program.1.gz"
done
command -v rsvg-convert >/dev/null && expected="$expected share/icons/hicolor/48x48/apps/org.quorbel.quorbel.png"
failed=0
for file in $expected; do
  [ -e "$root/usr/$file" ] || { echo "missing: usr/$file"; failed=1; }
done
# The modules in the program's own library folder, not executable, as Debian wants of a library.
for name in quorbel-av.so quorbel-text.so; do
  module=$(find "$root/usr" -path "*/lib*/quorbel/$name")
  { [ -n "$module" ] && [ ! -x "$module" ]; } || { echo "missing or executable: lib.../quorbel/$name"; failed=1; }
done
[ $failed = 0 ] || exit 1

# One version everywhere: each program, the changelog's first entry and the metadata's release.
export ASAN_OPTIONS=detect_leaks=0
version=$(gzip -dc "$root/usr/share/doc/quorbel/changelog.gz" | sed -n '1s/^quorbel (\(.*\)) .*/\1/p')
[ -n "$version" ] || { echo "no version in the changelog"; failed=1; }
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/org.quorbel.quorbel.metainfo.xml" ||
  { echo "the metadata's release is not $version"; failed=1; }
for program in $programs; do
  shown=$("$root/usr/bin/$program" --version | head -n 1)
  [ "$shown" = "$program (Quorbel) $version" ] || { echo "$program --version says: $shown"; failed=1; }
done

# The options of --help and of the manual page are the same set.
options() { grep -o -- '--[a-z][a-z-]*' | sort -u; }
for program in $programs; do
  "$root/usr/bin/$program" --help | options > "$root/help-options"
  gzip -dc "$root/usr/share/man/man1/$program.1.gz" | sed 's/\\-/-/g; s/\\f[BIRP]//g' | options > "$root/man-options"
  if ! cmp -s "$root/help-options" "$root/man-options"; then
    echo "$program: options of --help (<) and of the manual page (>) differ:"
    diff "$root/help-options" "$root/man-options" || true
    failed=1
  fi
done
rm -rf "$root"
exit $failed
