#!/usr/bin/env bash
# DLLs planted beside the elevated installer are never loaded. A probe DLL named after every
# system DLL the installer imports or loads later is put into the folder the installer starts
# from (a Downloads folder), each writing a marker when it is loaded and forwarding its
# functions to the system's own DLL; Wine is told to prefer a DLL found on the search path to
# its own (as Windows does for any DLL that is not a KnownDLL). The installer is run to its
# tiles and through an installation: no marker may appear, and the installation must end
# normally.
#
# Wine's own DLLs load some DLLs through the program's default search path, the program's folder
# first, whatever the program asked for (version.dll by user32, uxtheme.dll by common controls 6);
# Windows' own DLLs take their dependencies from System32. A control program (ProbeControl.c)
# that limits its search to System32 first thing shows which: those names cannot be judged under
# Wine, and are listed; every other marker fails the test.
#
# Usage: dll-probe.sh EXE BITS PRODUCT      (in the Wine prefix $WINEPREFIX)
set -u
source_exe="$1"
bits="$2"
product="$3"
source "$(dirname "$0")/lib.sh"

PROBES=(version winmm wininet wsock32 dxgi dwmapi uxtheme uiautomationcore d2d1 dwrite crypt32)
case "$bits" in
    32) triple=i686-w64-mingw32; wine_dlls=/usr/lib/i386-linux-gnu/wine/i386-windows ;;
    64) triple=x86_64-w64-mingw32; wine_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows ;;
    *) echo "usage: dll-probe.sh EXE 32|64 PRODUCT" >&2; exit 2 ;;
esac

clean_prefix
downloads="$drive_c/users/Public/Downloads/dll-probe"
markers="$drive_c/dll-probes"
rm -rf "$downloads"
mkdir -p "$downloads" "$markers"
cp "$source_exe" "$downloads/PluginSetup.exe"
exe="$downloads/PluginSetup.exe"

# One probe per name; its exports are those of Wine's own DLL, forwarded by full path.
for name in "${PROBES[@]}"; do
    [ -f "$wine_dlls/$name.dll" ] || fail "Wine has no $name.dll to forward to"
    {
        echo "LIBRARY $name.dll"
        echo "EXPORTS"
        "$triple-objdump" -p "$wine_dlls/$name.dll" \
            | awk '/^\[Ordinal\/Name Pointer\] Table/ {t = 1; next} t && /^\t\[ *[0-9]+\] / {print $NF} t && /^$/ {t = 0}' \
            | grep -v '^\[' | sort -u | while read -r fn; do
                echo "    $fn = \"C:\\windows\\system32\\$name.$fn\""
            done
    } > "$work/$name.def"
    "$triple-gcc" -shared -O1 -o "$downloads/$name.dll" "$(dirname "$0")/ProbeDll.c" "$work/$name.def" \
        -DPROBE_NAME="\"$name\"" -DPROBE_MARKER="\"C:\\\\dll-probes\\\\$name.txt\"" \
        -Wl,--enable-stdcall-fixup > "$work/$name.log" 2>&1 || { cat "$work/$name.log"; fail "could not build the $name probe"; }
done
echo "ok: ${#PROBES[@]} probe DLLs beside the installer"

cat > "$work/control.manifest" <<'MANIFEST'
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <dependency><dependentAssembly>
    <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0"
                      processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
  </dependentAssembly></dependency>
</assembly>
MANIFEST
echo '1 24 "control.manifest"' > "$work/control.rc"
{ (cd "$work" && "$triple-windres" control.rc -O coff -o control.res) &&
  "$triple-gcc" -O1 -mwindows -o "$downloads/control.exe" "$(dirname "$0")/ProbeControl.c" "$work/control.res" \
      -lcomdlg32 -lshell32; } > "$work/control.log" 2>&1 || { cat "$work/control.log"; fail "could not build the control program"; }

# Found beside the program first, as Windows would look for them.
export WINEDLLOVERRIDES="mscoree,mshtml=;$(IFS=,; echo "${PROBES[*]}")=n,b"

# What Wine loads from the program's folder by itself.
"${WINE:-wine}" "$downloads/control.exe" > "$work/control-run.log" 2>&1 || fail "the control program failed"
wineserver -w
wines_own="$(cd "$markers" && ls | sed 's/\.txt$//' | paste -sd ' ')"
echo "  (Wine itself loads from the program's folder: ${wines_own:-nothing}; not judged under Wine)"
rm -f "$markers"/*

start_installer "planted DLLs"
snap 1.5
agree
check "planted DLLs: the tiles' main button" "$(client_text "$MAIN_BUTTON_TEXT")" "Install Now!"
install_now "planted DLLs" > /dev/null
finish "Installation has finished!" "planted DLLs"
found=0
for installed in "$drive_c"/Program\ Files*/VSTPlugins/Wendral/Oskel.dll; do
    cmp -s "$product/VST 32bit/Oskel.dll" "$installed" && found=1
done
[ $found -eq 1 ] && echo "ok: the VST 32bit plug-in installed" || failed "the VST 32bit plug-in was not installed"

loaded=""
for marker in "$markers"/*.txt; do
    [ -e "$marker" ] || continue
    name="$(basename "$marker" .txt)"
    [[ " $wines_own " == *" $name "* ]] || loaded="$loaded $name"
done
check_exact "no planted DLL loaded by the installer" "${loaded# }" ""
rm -rf "$downloads" "$markers"
scenario_end
