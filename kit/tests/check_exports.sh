#!/usr/bin/env bash
# Usage: check_exports.sh module.so version-script
# Every defined dynamic symbol of the module must match a 'global:' pattern of its version
# script (the module's C interface), and the module must not export operator new/delete.
set -euo pipefail
lib=$1 map=$2
mapfile -t patterns < <(awk '/global:/{g=1;next} /local:/{g=0} g{gsub(/[ \t;]/,""); if($0!="") print}' "$map")
bad=0
while read -r _ _ sym; do
    [ -z "$sym" ] && continue
    sym=${sym%%@*}
    ok=0
    for p in "${patterns[@]}"; do
        # shellcheck disable=SC2053
        [[ $sym == $p ]] && { ok=1; break; }
    done
    if [ $ok -eq 0 ]; then echo "exported but not in the C interface: $sym"; bad=1; fi
done < <(nm -D --defined-only "$lib" | awk 'NF==3')
if nm -D --defined-only "$lib" | grep -qE ' (_Znwm|_Znam|_ZdlPv|_ZdaPv)$'; then
    echo "module exports the global allocation operators"; bad=1
fi
[ $bad -eq 0 ] && echo "$(basename "$lib"): exports only its C interface"
exit $bad
