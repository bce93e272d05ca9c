# The state of installed items between two versions of a product, for the scenarios that kill an
# update (tests/e2e/update-killed-midway.sh, tests/windows/update-killed.sh). Sourced after
# setting:
#   v1, v2     the two product folders
#   items      "installed path|its entry in the product folder", one per item
#   library    the content library's folder; own_file, own_text: a file of the user's in it
# and a function problem, which collects what is wrong.

# v1, v2, missing, or what else lies at $1 ($2, $3: the file in each product, either may be empty).
version_of() {
    if [ -L "$1" ]; then echo "a link"
    elif [ ! -e "$1" ]; then echo "missing"
    elif [ ! -f "$1" ]; then echo "not a file"
    elif [ -n "$2" ] && cmp -s "$1" "$2"; then echo "v1"
    elif [ -n "$3" ] && cmp -s "$1" "$3"; then echo "v2"
    else echo "other bytes ($(stat -c %s "$1") bytes)"
    fi
}

# The entry set aside for item $1 (".pluginsetup~<name>~<hex>.old" beside it), if any: where
# the system cannot swap two entries in one step, an item is renamed aside for a moment.
set_aside_of() {
    find "${1%/*}" -mindepth 1 -maxdepth 1 -name ".pluginsetup~${1##*/}~*.old" ! -type l -print -quit 2> /dev/null
}

# Checks one item. mode "killed": every file the old or the new version, a file only one version
# has may be absent, hidden files inside allowed, the item possibly set aside beside its place;
# mode "final": exactly the new version. Sets item_state (v1, v2, mixed, set aside) for the report.
check_item() {
    local path="$1" rel="$2" mode="$3"
    local -A old=() new=() seen=()
    local f state n1=0 n2=0

    if [ "$mode" = killed ] && [ ! -e "$path" ] && [ ! -L "$path" ]; then
        local aside
        aside="$(set_aside_of "$path")"
        if [ -n "$aside" ]; then
            check_item "$aside" "$rel" killed
            item_state="set aside ($item_state)"
            return
        fi
    fi

    if [ -f "$v2/$rel" ]; then
        state=$(version_of "$path" "$v1/$rel" "$v2/$rel")
        item_state="$state"
        case "$mode:$state" in
            killed:v1 | killed:v2 | final:v2) ;;
            final:v1) problem "$path: still the old version's" ;;
            *) problem "$path: $state" ;;
        esac
        return
    fi

    if [ -L "$path" ] || [ ! -d "$path" ]; then
        item_state="missing"
        problem "$path: not a folder"
        return
    fi

    while IFS= read -r -d '' f; do old["$f"]=1; done < <(cd "$v1/$rel" && find . -mindepth 1 -print0)
    while IFS= read -r -d '' f; do new["$f"]=1; done < <(cd "$v2/$rel" && find . -mindepth 1 -print0)

    for f in "${!old[@]}" "${!new[@]}"; do
        [ -n "${seen[$f]:-}" ] && continue
        seen["$f"]=1
        [ -f "$v1/$rel/$f" ] || [ -f "$v2/$rel/$f" ] || continue
        local a="" b=""
        [ -n "${old[$f]:-}" ] && a="$v1/$rel/$f"
        [ -n "${new[$f]:-}" ] && b="$v2/$rel/$f"
        state=$(version_of "$path/$f" "$a" "$b")
        case "$state" in
            v1) n1=$((n1 + 1)) ;;
            v2) n2=$((n2 + 1)) ;;
        esac
        case "$mode:$state" in
            killed:v1 | killed:v2 | final:v2) ;;
            killed:missing) [ -n "$a" ] && [ -n "$b" ] && problem "$path/${f#./}: missing (both versions have it)" ;;
            final:missing) [ -n "$b" ] && problem "$path/${f#./}: missing" ;;
            final:v1) problem "$path/${f#./}: still the old version's" ;;
            *) problem "$path/${f#./}: $state" ;;
        esac
    done

    if [ $n1 -gt 0 ] && [ $n2 -gt 0 ]; then item_state="mixed ($n1 old, $n2 new files)"
    elif [ $n2 -gt 0 ]; then item_state="v2"
    elif [ $n1 -gt 0 ]; then item_state="v1"
    else item_state="empty"
    fi

    # Nothing else inside (after a kill, hidden files are let be: they are for the installer).
    while IFS= read -r -d '' f; do
        [ -n "${old[$f]:-}" ] || [ -n "${new[$f]:-}" ] && continue
        [ "$rel" = ContentLibrary ] && [ "${f#./}" = "${own_file##*/}" ] && continue
        [ "$mode" = killed ] && [[ "/${f#./}" == */.* ]] && continue
        problem "$path/${f#./}: foreign entry"
    done < <(cd "$path" && find . -mindepth 1 -print0)
}

# Beside each item only staging entries after a kill, nothing at all at the end.
check_beside() {
    local mode="$1" entry path name
    for entry in "${items[@]}"; do
        path="${entry%%|*}"
        while IFS= read -r -d '' name; do
            name="${name##*/}"
            [ "$name" = "${path##*/}" ] && continue
            [ "$mode" = killed ] && [[ "$name" == .pluginsetup~* ]] && continue
            problem "${path%/*}/$name: left beside the item"
        done < <(find "${path%/*}" -mindepth 1 -maxdepth 1 -print0 2> /dev/null)
    done
}

# The user's file: in the library, or (after a kill) in a staging entry beside it, never lost.
check_own_file() {
    local mode="$1" f
    if [ -f "$own_file" ] && [ "$(cat "$own_file")" = "$own_text" ]; then
        return
    fi
    if [ -e "$own_file" ]; then
        problem "$own_file: changed"
        return
    fi
    if [ "$mode" = killed ]; then
        while IFS= read -r -d '' f; do
            [ "$(cat "$f")" = "$own_text" ] && return
        done < <(find "${library%/*}" -path '*/.pluginsetup~*' -name "${own_file##*/}" -type f -print0)
    fi
    problem "$own_file: the user's file is gone"
}

# Checks everything ($1: killed or final); state_line tells the state of each item.
check_all() {
    local mode="$1" entry summary=""
    problems=()
    for entry in "${items[@]}"; do
        check_item "${entry%%|*}" "${entry#*|}" "$mode"
        summary+=" ${entry#*|}: $item_state;"
    done
    check_beside "$mode"
    check_own_file "$mode"
    state_line="${summary%;}"
}
