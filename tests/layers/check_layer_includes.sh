#!/bin/sh
# Fails on an include that points up the order of the layers: a file of a folder may include only the folders its
# line of the table names (itself and the folders below it). The build already refuses such an include in a source
# file; this also finds it in a header that no source of its own folder compiles.
# Usage: check_layer_includes.sh SOURCE-ROOT TABLE   (TABLE lines: "folder: seen-folder...")
root=$1
table=$2
status=0
while IFS=: read -r folder seen; do
    [ -d "$root/$folder" ] || continue
    for file in $(find "$root/$folder" -name '*.h' -o -name '*.cpp'); do
        # Every quoted include "X/..." whose X is a folder of the repository.
        for included in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^/"]*\)\/.*/\1/p' "$file" | sort -u); do
            [ -d "$root/$included" ] || continue
            case " $seen " in
            *" $included "*) ;;
            *)
                echo "${file#"$root"/} includes $included/, which is not below $folder"
                status=1
                ;;
            esac
        done
    done
done <"$table"
exit $status
