#!/usr/bin/env bash
# Checks that a manual page names the same long options as the program's usage text,
# apart from --help and --version, which a usage text need not list.
#   check-man-options.sh MANPAGE COMMAND [ARG...]   (COMMAND prints the usage)
set -euo pipefail
page=$1
shift
options() { grep -oE -- '--[a-z][a-z0-9-]*' | grep -vxE -- '--(help|version)' | sort -u || true; }
usage=$("$@" 2>&1 || true)
program=$(options <<<"$usage")
# The page's \- are plain hyphens and \fX font changes are not text.
manual=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$page" | options)
[[ -n "$program" ]] || { echo "no options in the usage of $*" >&2; exit 1; }
missing=$(comm -23 <(echo "$program") <(echo "$manual"))
stale=$(comm -13 <(echo "$program") <(echo "$manual"))
[[ -z "$missing" ]] || echo "$(basename "$page"): options of the program not in the page:" $missing >&2
[[ -z "$stale" ]] || echo "$(basename "$page"): options in the page that the program does not have:" $stale >&2
[[ -z "$missing" && -z "$stale" ]]
