#!/usr/bin/env bash
# brimelctl's generated zsh and fish completions: what each offers after a few command
# lines, the same as the bash completion offers (completion_check.sh). zsh's completion
# runs with compadd, compset and _files standing in for zsh's completion system; fish's
# through 'complete -C'.
#   completion_shells_check.sh ZSH-COMPLETION FISH-COMPLETION BRIMELCTL
set -uo pipefail
zsh_file=$1
fish_file=$2
brimelctl=$3
command -v zsh >/dev/null || { echo "skipped: zsh is not installed"; exit 77; }
command -v fish >/dev/null || { echo "skipped: fish is not installed"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export PATH=$(dirname "$brimelctl"):$PATH BRIMELCTL_DEMO_STATE=$tmp/demo.json
status=0

# What zsh's completion offers at the end of LINE, sorted, space-separated.
zsh_offers() {
    zsh -f -c '
        offered=()
        compadd() {
            local suffix="" a
            while (($#)); do
                a=$1; shift
                case $a in
                    -S) suffix=$1; shift ;;
                    --) break ;;
                esac
            done
            for a in "$@"; do [[ $a == ${PREFIX}* ]] && offered+=("$a$suffix"); done
        }
        compset() { [[ $1 == -P && $PREFIX == *=* ]] && PREFIX=${PREFIX#*=}; }
        _files() { offered+=(FILES); }
        words=(${(z)1})
        [[ $1 == *" " ]] && words+=("")
        CURRENT=${#words}
        PREFIX=${words[CURRENT]}
        source "$2"
        print -r -- ${(j: :)${(o)offered}}
    ' zsh-check "$1" "$zsh_file"
}

# What fish's completion offers at the end of LINE, sorted, space-separated.
fish_offers() {
    fish --no-config -c "source '$fish_file'; complete -C '$1'" | cut -f1 | sort | paste -sd' '
}

# expect LINE WANT [FISH-WANT]: fish offers whole words where zsh, after compset, offers
# what follows the '='.
expect() {
    local line=$1 got shell want
    for shell in zsh fish; do
        want=$2
        [ "$shell" = fish ] && want=${3:-$2}
        got=$(${shell}_offers "$line")
        if [ "$got" != "$want" ]; then
            echo "$shell: '$line<TAB>' offers '$got', expected '$want'"
            status=1
        fi
    done
}

expect "brimelctl " "doctor edid events get help infoframe list matrix reset serve set settings status watch"
expect "brimelctl set csc" "csc-out-downscaled= csc-out="
expect "brimelctl set csc-out=ycbcr4" "ycbcr420 ycbcr422 ycbcr444" \
    "csc-out=ycbcr420 csc-out=ycbcr422 csc-out=ycbcr444"
expect "brimelctl --wait 30 edid " "builtin check decode diff edit export import mode read upload"
expect "brimelctl edid mode c" "custom"
expect "brimelctl edid read --format " "bin hex"
expect "brimelctl edid builtin 2" "2 20 21 22 23 24 25"
expect "brimelctl --demo get --device " "1-1"
expect "brimelctl get edid-l" "edid-lock"

[ "$status" -eq 0 ] && echo "zsh and fish completions: every line offers what brimelctl takes"
exit "$status"
