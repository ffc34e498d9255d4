#!/bin/sh
# Fails on an include that points up the order of the layers: a file of a folder may include only the folders its
# line of the table names (itself and the folders below it). The build already refuses such an include in a source
# file; this also finds it in a header that no source of its own folder compiles.
# Usage: check_layer_includes.sh SOURCE-ROOT TABLE   (TABLE lines: "folder: seen-folder...")
root=$1
table=$2
# The repository's folders: an include "X/..." whose X is none of them is a system or library header.
folders=$(cd "$root" && for dir in */; do printf '%s ' "${dir%/}"; done)
# One awk reads every file (a process per file made this check the slowest test of the suite).
while IFS=: read -r folder seen; do
    [ -d "$root/$folder" ] && find "$root/$folder" -name '*.h' -o -name '*.cpp'
done <"$table" | awk -v root="$root" -v table="$table" -v folders="$folders" '
BEGIN {
    split(folders, names, " ")
    for (i in names) isFolder[names[i]] = 1
    while ((getline line < table) > 0) {
        folder = line
        sub(/:.*/, "", folder)
        sub(/^[^:]*:/, "", line)
        allowed[folder] = " " line " "
    }
    status = 0
}
{
    file = $0
    name = substr(file, length(root) + 2)
    folder = name
    sub(/\/.*/, "", folder)
    while ((getline line < file) > 0) {
        if (line !~ /^[ \t]*#[ \t]*include[ \t]*"[^\/"]*\//) continue
        included = line
        sub(/^[ \t]*#[ \t]*include[ \t]*"/, "", included)
        sub(/\/.*/, "", included)
        if (!(included in isFolder) || index(allowed[folder], " " included " ") || ((name, included) in told)) continue
        told[name, included] = 1
        print name " includes " included "/, which is not below " folder
        status = 1
    }
    close(file)
}
END { exit status }'
