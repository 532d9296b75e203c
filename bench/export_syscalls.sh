#!/bin/sh
# The file reads of one export of the LibreOffice minutes (60 pages, four terms on every page):
# strace -c of `velkano-dev export`, and the read and lseek calls per page.
#
#   bench/export_syscalls.sh [VELKANO_DEV]   (default: build/tools/velkano-dev)
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
dev=${1:-$here/build/tools/velkano-dev}
input=$here/tests/fixtures/producers/libreoffice_minutes_long.pdf
pages=60
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

set --
page=0
while [ "$page" -lt "$pages" ]; do
  for term in "Jonathan Harker" "ACCT-4417-2291" "Transylvania" "Falcon"; do
    set -- "$@" --term "$page:$term"
  done
  page=$((page + 1))
done

strace -f -c -o "$work/counts" "$dev" export "$input" "$work/out.pdf" "$@" >/dev/null
cat "$work/counts"
awk -v pages="$pages" '$NF == "read" || $NF == "lseek" { calls += $4 }
  END { printf "read+lseek: %d calls, %.1f per page\n", calls, calls / pages }' "$work/counts"
