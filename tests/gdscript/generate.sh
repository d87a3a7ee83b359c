#!/usr/bin/env bash
# generate.sh REPO_ROOT OUT_DIR
# Writes every real-engine check of tests/gdscript/ (*_check.gd) into OUT_DIR, ready for
# gdcheck, which runs one self-contained file at a time: each "@EMBED_BASE64:<path>@" in a
# check becomes the base64 text of <path>, relative to REPO_ROOT, which the check decodes.
set -euo pipefail

root=$1
out=$2
mkdir -p "$out"

for check in "$root"/tests/gdscript/*_check.gd; do
    [ -e "$check" ] || continue
    target=$out/$(basename "$check")
    cp "$check" "$target"
    # Base64 uses neither "|" nor "&", so it is safe as the sed replacement text.
    grep -o '@EMBED_BASE64:[^@]*@' "$check" | sort -u | while IFS= read -r placeholder; do
        path=${placeholder#@EMBED_BASE64:}
        path=${path%@}
        if [ ! -f "$root/$path" ]; then
            echo "generate.sh: $(basename "$check") embeds $path, which does not exist" >&2
            exit 1
        fi
        encoded=$(base64 -w0 "$root/$path")
        pattern=$(printf '%s' "$placeholder" | sed 's/[.[\*^$/]/\\&/g')
        sed -i "s|$pattern|$encoded|g" "$target"
    done
    echo "$target"
done
