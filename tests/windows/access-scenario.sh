#!/usr/bin/env bash
# Folders below C:\ProgramData, where any Windows user may create folders first: those the
# installer makes there, and one that a standard user made. The 64-bit twin under wine64.
#
#   1. A clean install. The folders the installer made below C:\ProgramData (Wendral, Wendral\Oskel,
#      Wendral\PluginSetup) are read back with their owner and access list (AccessProbe.c): no
#      access for Everyone, SYSTEM's full control; a plug-in folder in Program Files, made as
#      before, is the control and has Everyone's entry.
#   2. The library's default folder planted with a file in it, by another user (Wine reports a
#      folder of another Unix user as owned by ANONYMOUS LOGON), and again as the running account's
#      with an access list that lets Everyone change it: "Install Now!" shows
#      "Folder not used" naming it and ends with "Installation is incomplete!"; "Uninstall" does the
#      same with "Uninstallation is incomplete!". Nothing in the folder is written or removed, and
#      the plug-ins are installed and removed as usual.
#
# Wine 8 keeps no security descriptor on a file (no user.wine.sd attribute): it turns the access
# list of a new folder into Unix mode bits and makes one up from the owner and mode bits when
# asked. What is read back in 1 is that, so only Everyone's entry and the mode tell the folders apart.
#
# Usage: access-scenario.sh PLUGINSETUP_EXE DEMO_PRODUCT_FOLDER
set -u
exe="$1"
product="$2"
source "$(dirname "$0")/lib.sh"

planted="$drive_c/ProgramData/Wendral/Oskel"

clean_prefix

#===============================================================================================
echo "--- a clean install: the folders the installer made below C:\\ProgramData"
start_installer "clean install"
agree
install_now "clean install" > /dev/null
finish "Installation has finished!" "clean install"

for folder in 'C:\ProgramData\Wendral' 'C:\ProgramData\Wendral\Oskel' 'C:\ProgramData\Wendral\PluginSetup'; do
    sddl="$(sddl_of "$folder")"
    echo "  $folder: $sddl"
    unix="$drive_c/$(sed 's/^C:\\//; s/\\/\//g' <<< "$folder")"
    case "$sddl" in
        O:*D:*) ;;
        *) failed "$folder: no owner and access list read back ($sddl)" ;;
    esac
    [[ "$sddl" == *";;;WD)"* ]] && failed "$folder: Everyone has access ($sddl)"
    [[ "$sddl" == *"(A;OICI;FA;;;SY)"* ]] || failed "$folder: SYSTEM has no full control ($sddl)"
    [[ "$sddl" == O:AN* ]] && failed "$folder: owned by ANONYMOUS LOGON ($sddl)"
    check_exact "$folder: no access for others (mode)" "$(stat -c %a "$unix" | cut -c3)" "0"
done

control="$(sddl_of 'C:\Program Files\VSTPlugins\Wendral')"
echo "  control, C:\\Program Files\\VSTPlugins\\Wendral: $control"
[[ "$control" == *";;;WD)"* ]] || failed "the control folder, made without an access list, shows no entry for Everyone ($control)"
check_exact "the control folder: others may read it (mode)" "$(stat -c %a "$vst2" | cut -c3)" "5"
same "$product/VST 32bit/Oskel.dll" "$vst2/Oskel.dll"


#===============================================================================================
listing() {
    (cd "$planted" && find . -printf '%p %u %m %s\n' | sort)
}

# The library's default folder, with a file in it, as a standard user could leave it: made by
# them (theirs), or made by an administrator's program with an access list that lets everyone
# write (Wine 8 turns a folder's mode bits 0777 into Everyone's right to change it).
for kind in "another user's" "writable by everyone"; do
    echo "--- a library folder planted by a standard user: $kind"
    clean_prefix
    mkdir -p "$planted/Library.Oskel"
    echo "a take" > "$planted/Library.Oskel/take1.oskel"
    if [ "$kind" = "another user's" ]; then
        chown -R 1234:1234 "$planted"
        owner="$(sddl_of 'C:\ProgramData\Wendral\Oskel')"
        [[ "$owner" == O:AN* ]] || fail "Wine does not report the planted folder as another's ($owner)"
        echo "ok: Wine reports the planted folder as owned by ANONYMOUS LOGON"
    else
        chmod 0777 "$planted" "$planted/Library.Oskel"
        sddl="$(sddl_of 'C:\ProgramData\Wendral\Oskel')"
        [[ "$sddl" != O:AN* && "$sddl" == *"(A;OICI;0x1301ff;;;WD)"* ]] \
            || fail "Wine does not report the folder as the installer's own with Everyone's right to change it ($sddl)"
        echo "ok: Wine reports the folder as the running account's, with Everyone's right to change it"
    fi
    before="$(listing)"

    for run in install uninstall; do
        start_installer "planted ($kind), $run"
        agree
        check "planted ($kind), $run: library folder" "$(client_text "$(folder_box 0)")" 'C:\ProgramData\Wendral\Oskel'
        if [ $run = install ]; then
            install_now "planted ($kind), install" > /dev/null
        else
            uninstall_now "planted ($kind), uninstall" > /dev/null
        fi
        box=$(wait_window "Folder not used") || fail "no \"Folder not used\" box ($kind, $run)"
        snap
        text="$(box_text "$box")"
        check_contains "planted ($kind), $run: the box says why" "$text" "Users other than the administrators can change this folder:"
        check_contains "planted ($kind), $run: the box names the folder" "$text" 'C:\ProgramData\Wendral\Oskel'
        check_contains "planted ($kind), $run: the box says what to do" "$text" "remove it or choose another folder"
        answer_box "Folder not used" || fail "\"Folder not used\" not answered ($kind, $run)"
        if [ $run = install ]; then
            finish "Installation is incomplete!" "planted ($kind) install"
            same "$product/VST 32bit/Oskel.dll" "$vst2/Oskel.dll"
            same "$product/VST3 32bit/Oskel.vst3" "$vst3/Oskel.vst3"
        else
            finish "Uninstallation is incomplete!" "planted ($kind) uninstall"
            gone "$vst2/Oskel.dll"
            gone "$vst3/Oskel.vst3"
        fi
        check_exact "planted ($kind), $run: nothing in the folder written or removed" "$(listing)" "$before"
    done

    chmod -R u+w "$planted"
    rm -rf "$planted"
done
scenario_end
