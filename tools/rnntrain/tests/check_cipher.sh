#!/bin/sh
# rnncipher: a file enciphered and deciphered comes back byte for byte (cmp judges), and bad
# keys, inputs and usage are refused with their exit codes.
set -u
tool="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
printf '0123456789abcdef\nfedcba9876543210\n' > "$dir/key"
head -c 5000 /dev/urandom > "$dir/model.proto"
printf '\000\001\000\001x' >> "$dir/model.proto"
"$tool" --key-file "$dir/key" encipher "$dir/model.proto" "$dir/net.bin" || fail "encipher"
[ $(( $(wc -c < "$dir/net.bin") % 16 )) -eq 0 ] || fail "not whole blocks"
cmp -s "$dir/model.proto" "$dir/net.bin" && fail "stored in the clear"
"$tool" --key-file "$dir/key" decipher "$dir/net.bin" "$dir/back.proto" || fail "decipher"
cmp "$dir/model.proto" "$dir/back.proto" || fail "round trip differs"
printf 'short\nfedcba9876543210\n' > "$dir/badkey"
"$tool" --key-file "$dir/badkey" encipher "$dir/model.proto" "$dir/x" 2>/dev/null; [ $? -eq 1 ] || fail "bad key accepted"
head -c 17 /dev/zero > "$dir/odd.bin"
"$tool" --key-file "$dir/key" decipher "$dir/odd.bin" "$dir/x" 2>/dev/null; [ $? -eq 1 ] || fail "partial block accepted"
"$tool" --key-file "$dir/key" decipher "$dir/missing" "$dir/x" 2>/dev/null; [ $? -eq 1 ] || fail "missing input accepted"
"$tool" --key-file "$dir/key" scramble "$dir/model.proto" "$dir/x" 2>/dev/null; [ $? -eq 2 ] || fail "bad mode accepted"
"$tool" 2>/dev/null; [ $? -eq 2 ] || fail "no arguments accepted"
echo ok
