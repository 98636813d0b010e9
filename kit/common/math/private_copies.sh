#!/bin/sh
# Gives the AVX build private copies of the inline functions it shares with other sources
# (std::abs, std::min<long>, ...): compiled with AVX they must never stand in for the
# baseline copies, so every weak symbol outside the build's own namespaces is renamed, and so
# is every comdat group's signature (the local 'n' symbols such as std::exception's C5): a group
# left under its shared name would be chosen over a baseline source's group of that name and
# leave the baseline's references to the renamed functions undefined.
# usage: private_copies.sh input.o output.o
set -eu
in=$1
out=$2
list=$out.renames
nm --defined-only "$in" | awk '$2 ~ /^[WVun]$/ { print $3 }' \
    | grep -v -E '7AVX_Eig|10common_avx' \
    | awk '{ print $1 " qune_avx_private_" $1 }' > "$list"
objcopy --redefine-syms="$list" "$in" "$out"
