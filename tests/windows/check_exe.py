#!/usr/bin/env python3
"""Checks a cross-built PluginSetup.exe without running it.

    check_exe.py [--bits 32|64] [--payload-only] PluginSetup.exe product.zip

- PE32 (32-bit, i386) or PE32+ (64-bit, AMD64) as asked, GUI subsystem;
- imports, as its normal imports, only KnownDLLs, which Windows takes from System32 whatever lies
  beside the program (comctl32 aside: the manifest's side-by-side assembly names it); every other
  system DLL is delay-loaded (listed), and nothing outside Windows is imported at all;
- every delay-load descriptor holds RVAs inside the image, its module handle and slots lie in
  writable data, and every slot's first value is the thunk that loads that very slot: the thunk
  hands the slot and its own descriptor to the one loading helper (a slot left at 0 crashes the
  program on its first call);
- ASLR and DEP (dynamic base, NX compatible);
- resources: the manifest (requireAdministrator, common controls 6, DPI awareness), the version
  resource (ProductName "PluginSetup", version 1.0.0) and an icon;
- the payload: the table of pieces (pointer, size) points into the image, each piece starts where
  the one before it ends (the installer reads them in place only then), and the pieces read in
  order reassemble byte-exactly into the product ZIP the build embedded.

Prints one line per check; exits 1 when any check fails.
"""

import io
import re
import struct
import sys
import zipfile

# The KnownDLLs of Windows 10 and 11 (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\
# KnownDLLs): always loaded from System32. comctl32 comes through the manifest's assembly.
KNOWN_DLLS = {
    "advapi32.dll", "clbcatq.dll", "combase.dll", "comdlg32.dll", "coml2.dll", "difxapi.dll",
    "gdi32.dll", "gdiplus.dll", "imagehlp.dll", "imm32.dll", "kernel32.dll", "msctf.dll",
    "msvcrt.dll", "normaliz.dll", "nsi.dll", "ole32.dll", "oleaut32.dll", "psapi.dll",
    "rpcrt4.dll", "sechost.dll", "setupapi.dll", "shcore.dll", "shell32.dll", "shlwapi.dll",
    "user32.dll", "wldap32.dll", "ws2_32.dll",
}
SIDE_BY_SIDE_DLLS = {"comctl32.dll"}
# Windows DLLs the installer may delay-load (from System32 only, once the entry point has run).
DELAY_LOADABLE_DLLS = {
    "crypt32.dll", "d2d1.dll", "dwmapi.dll", "dwrite.dll", "dxgi.dll", "uxtheme.dll",
    "version.dll", "winhttp.dll", "wininet.dll", "winmm.dll", "wsock32.dll",
}
IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE = 0x0040
IMAGE_DLLCHARACTERISTICS_NX_COMPAT = 0x0100

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
PIECE_SIZE = 1000000

failures = []


def check(ok, text):
    print(("ok    " if ok else "FAIL  ") + text)
    if not ok:
        failures.append(text)
    return ok


class PeImage:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        self.machine, sections, _, _, _, optional_size, self.characteristics = \
            struct.unpack_from("<HHIIIHH", data, pe + 4)
        opt = pe + 24
        self.magic = struct.unpack_from("<H", data, opt)[0]
        self.pe32plus = self.magic == 0x20B
        if self.pe32plus:
            self.image_base = struct.unpack_from("<Q", data, opt + 24)[0]
            dirs = opt + 112
        else:
            self.image_base = struct.unpack_from("<I", data, opt + 28)[0]
            dirs = opt + 96
        self.subsystem, self.dll_characteristics = struct.unpack_from("<HH", data, opt + 68)
        self.directories = [struct.unpack_from("<II", data, dirs + 8 * i) for i in range(16)]

        self.sections = []
        self.flags = {}
        table = opt + optional_size
        for i in range(sections):
            name, vsize, va, rawsize, rawptr = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode(), va, max(vsize, rawsize), rawptr, rawsize))
            self.flags[va] = struct.unpack_from("<I", data, table + 40 * i + 36)[0]

    def section_of_rva(self, rva):
        for s in self.sections:
            if s[1] <= rva < s[1] + s[2]:
                return s
        return None

    def offset_of_rva(self, rva):
        s = self.section_of_rva(rva)
        if s is None or rva - s[1] >= s[4]:
            return None
        return s[3] + rva - s[1]

    def rva_of_offset(self, offset):
        for name, va, _, rawptr, rawsize in self.sections:
            if rawptr <= offset < rawptr + rawsize:
                return va + offset - rawptr, name
        return None, None

    def section_has(self, rva, flag):
        s = self.section_of_rva(rva)
        return s is not None and bool(self.flags[s[1]] & flag)

    def pointer(self, rva):
        o = self.offset_of_rva(rva)
        if o is None:
            return None
        return struct.unpack_from("<Q" if self.pe32plus else "<I", self.data, o)[0]

    def cstring(self, rva):
        o = self.offset_of_rva(rva)
        return self.data[o:self.data.index(b"\0", o)].decode("latin-1")

    def imports(self):
        rva, _ = self.directories[1]
        names = []
        while True:
            o = self.offset_of_rva(rva)
            _, _, _, name, first_thunk = struct.unpack_from("<IIIII", self.data, o)
            if name == 0 and first_thunk == 0:
                return names
            names.append(self.cstring(name))
            rva += 20

    def delay_descriptors(self):
        """{rva: (dll name, fields)} of the delay-load descriptors: those of data directory 13,
        and those that MinGW's dlltool puts into the image without filling that directory (GNU
        ld does not). Fields: attributes, then the RVAs of the DLL's name, its module handle,
        its import address table and its name table, ..."""
        found = {}
        rva, size = self.directories[13]
        while rva and size:
            o = self.offset_of_rva(rva)
            fields = struct.unpack_from("<8I", self.data, o)
            if fields[1] == 0:
                break
            # Version 1 descriptors (bit 0) hold RVAs; the old form held addresses.
            found[rva] = (self.cstring(fields[1] if fields[0] & 1 else fields[1] - self.image_base), fields)
            rva += 32
        for match in re.finditer(rb"[A-Za-z0-9_.-]+\.dll\0", self.data, re.IGNORECASE):
            name_rva, _ = self.rva_of_offset(match.start())
            if name_rva is None:
                continue
            at = self.data.find(struct.pack("<II", 1, name_rva))
            while at >= 0:
                fields = struct.unpack_from("<8I", self.data, at)
                if all(self.section_of_rva(r) for r in fields[2:5]):
                    found[self.rva_of_offset(at)[0]] = (match.group()[:-1].decode("latin-1"), fields)
                    break
                at = self.data.find(struct.pack("<II", 1, name_rva), at + 1)
        return found

    def delay_imports(self):
        return sorted({name for name, _ in self.delay_descriptors().values()})

    def resources(self):
        """{(type, id): [bytes, ...]} for integer-identified resources (names become -1)."""
        root, _ = self.directories[2]
        if root == 0:
            return {}
        base = self.offset_of_rva(root)
        found = {}

        def entries(offset):
            named, ids = struct.unpack_from("<HH", self.data, offset + 12)
            for i in range(named + ids):
                ident, target = struct.unpack_from("<II", self.data, offset + 16 + 8 * i)
                yield (-1 if ident & 0x80000000 else ident), target

        for rtype, t in entries(base):
            if not t & 0x80000000:
                continue
            for rid, n in entries(base + (t & 0x7FFFFFFF)):
                if not n & 0x80000000:
                    continue
                for _, leaf in entries(base + (n & 0x7FFFFFFF)):
                    data_rva, size = struct.unpack_from("<II", self.data, base + (leaf & 0x7FFFFFFF))
                    o = self.offset_of_rva(data_rva)
                    found.setdefault((rtype, rid), []).append(self.data[o:o + size])
        return found


IMAGE_SCN_MEM_EXECUTE = 0x20000000
IMAGE_SCN_MEM_WRITE = 0x80000000


def delay_slot_problem(image, descriptor_rva, slot_rva, helpers):
    """Why the slot at slot_rva does not lead to a thunk that loads it through the descriptor
    at descriptor_rva, or None. The thunks are dlltool's:
      i386:   mov eax, slot; jmp tail   /  tail: push ecx; push edx; push eax;
              push descriptor; call helper; pop edx; pop ecx; jmp eax
      AMD64:  lea rax, [slot]; jmp tail /  tail: saves the argument registers,
              lea rcx, [descriptor]; mov rdx, rax; call helper; ...; jmp rax"""
    va = image.pointer(slot_rva)
    if not va:
        return "holds 0"
    thunk = va - image.image_base
    o = image.offset_of_rva(thunk)
    if o is None or not image.section_has(thunk, IMAGE_SCN_MEM_EXECUTE):
        return "points outside the program's code (0x%x)" % va
    code = image.data

    def relative(at, rva_of_next):
        return rva_of_next + struct.unpack_from("<i", code, at)[0]

    if not image.pe32plus:
        if code[o] != 0xB8 or code[o + 5] != 0xE9:
            return "points at code that is no loading thunk (%s)" % code[o:o + 10].hex()
        if struct.unpack_from("<I", code, o + 1)[0] != image.image_base + slot_rva:
            return "has a thunk that loads another slot"
        tail = relative(o + 6, thunk + 10)
        t = image.offset_of_rva(tail)
        if t is None or code[t:t + 4] != b"\x51\x52\x50\x68" or code[t + 8] != 0xE8 \
                or code[t + 13:t + 17] != b"\x5a\x59\xff\xe0":
            return "has a thunk whose common part is not the expected one"
        if struct.unpack_from("<I", code, t + 4)[0] != image.image_base + descriptor_rva:
            return "has a thunk that hands over another descriptor"
        helpers.add(relative(t + 9, tail + 13))
        return None

    if code[o:o + 3] != b"\x48\x8d\x05" or code[o + 7] != 0xE9:
        return "points at code that is no loading thunk (%s)" % code[o:o + 12].hex()
    if relative(o + 3, thunk + 7) != slot_rva:
        return "has a thunk that loads another slot"
    tail = relative(o + 8, thunk + 12)
    t = image.offset_of_rva(tail)
    window = code[t:t + 96] if t is not None else b""
    lea = window.find(b"\x48\x8d\x0d")
    if lea < 0 or relative(t + lea + 3, tail + lea + 7) != descriptor_rva:
        return "has a thunk that hands over another descriptor"
    call = window.find(b"\xe8", lea + 7)
    if call < 0:
        return "has a thunk that calls no helper"
    helpers.add(relative(t + call + 1, tail + call + 5))
    return None


def check_delay_loading(image):
    """Every delay-load descriptor, name and slot, as the loading helper reads them."""
    descriptors = image.delay_descriptors()
    pointer_size = 8 if image.pe32plus else 4
    ordinal_flag = 1 << (pointer_size * 8 - 1)
    helpers = set()
    for rva, (dll, fields) in sorted(descriptors.items()):
        attributes, name, module, iat, names = fields[:5]
        problems = []
        if attributes != 1:
            problems.append("attributes %d (RVAs need 1)" % attributes)
        if not image.section_has(module, IMAGE_SCN_MEM_WRITE) or not image.section_has(iat, IMAGE_SCN_MEM_WRITE):
            problems.append("its module handle or its slots are not in writable data")
        count = 0
        bad_slots = []
        while not problems:
            entry = image.pointer(names + count * pointer_size)
            if entry is None:
                problems.append("its name table runs out of the image")
                break
            if entry == 0:
                if image.pointer(iat + count * pointer_size) != 0:
                    problems.append("its slots do not end where its names do")
                break
            if not entry & ordinal_flag:
                function = image.cstring(entry + 2) if image.offset_of_rva(entry + 2) is not None else ""
                if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_@?$]*", function):
                    problems.append("name %d is not a function's name" % (count + 1))
                    break
            else:
                function = "#%d" % (entry & 0xFFFF)
            why = delay_slot_problem(image, rva, iat + count * pointer_size, helpers)
            if why:
                bad_slots.append("the slot of %s %s" % (function, why))
            count += 1
        if bad_slots:
            problems.append("%d bad slots: %s" % (len(bad_slots), "; ".join(bad_slots[:3])))
        check(not problems, "delay-load descriptor of %s: %d functions%s" % (
            dll, count, "; " + "; ".join(problems) if problems else ", each slot leads to its loading thunk"))
    if descriptors:
        check(len(helpers) == 1 and all(image.section_has(h, IMAGE_SCN_MEM_EXECUTE) for h in helpers),
              "every thunk calls the one loading helper, in the program's code")


def check_payload(image, zip_bytes):
    pointer_format = "<QQ" if image.pe32plus else "<II"
    pointer_size = struct.calcsize(pointer_format)
    count = max(1, -(-len(zip_bytes) // PIECE_SIZE))

    # The pieces come from one .incbin each: find where the first one starts in the file.
    start = image.data.find(zip_bytes[:min(len(zip_bytes), 4096)])
    if not check(start >= 0, "the start of the product ZIP is in the image"):
        return
    rva, section = image.rva_of_offset(start)
    check(section == ".rdata", "the payload lies in the read-only data section (%s)" % section)

    first = struct.pack(pointer_format, image.image_base + rva, min(len(zip_bytes), PIECE_SIZE))
    table = image.data.find(first)
    if not check(table >= 0, "a table of pieces points at the first piece"):
        return

    pieces = []
    back_to_back = True
    end = None
    for i in range(count):
        va, size = struct.unpack_from(pointer_format, image.data, table + i * pointer_size)
        o = image.offset_of_rva(va - image.image_base)
        if o is None or size > PIECE_SIZE:
            check(False, "piece %d of %d points into the image" % (i + 1, count))
            return
        if end is not None and va != end:
            back_to_back = check(False, "piece %d starts at 0x%x, where piece %d ends (0x%x)" % (i + 1, va, i, end))
        end = va + size
        pieces.append(image.data[o:o + size])
    if back_to_back:
        check(True, "the %d pieces lie back to back, to be read in place" % count)

    # The piece count follows the table (after alignment to 4 bytes).
    after = table + count * pointer_size
    after += (-after) % 4
    stored_count = struct.unpack_from("<I", image.data, after)[0]
    check(stored_count == count, "the stored piece count is %d (expected %d)" % (stored_count, count))

    assembled = b"".join(pieces)
    if check(assembled == zip_bytes, "%d pieces reassemble byte-exactly into the product ZIP (%d bytes)"
             % (count, len(zip_bytes))):
        names = zipfile.ZipFile(io.BytesIO(assembled)).namelist()
        check(any(n.startswith("metaData/") for n in names), "the reassembled ZIP has a metaData/ folder")


def main():
    args = sys.argv[1:]
    bits = 32
    payload_only = False
    while args and args[0].startswith("--"):
        if args[0] == "--bits" and len(args) >= 2:
            bits = int(args[1])
            args = args[2:]
        elif args[0] == "--payload-only":
            payload_only = True
            args = args[1:]
        else:
            print(__doc__)
            return 2
    if len(args) != 2:
        print(__doc__)
        return 2

    exe_path, zip_path = args
    with open(exe_path, "rb") as f:
        image = PeImage(f.read())
    with open(zip_path, "rb") as f:
        zip_bytes = f.read()

    print("%s (%d bytes)" % (exe_path, len(image.data)))
    if bits == 32:
        check(image.magic == 0x10B and image.machine == 0x14C, "PE32 for i386")
    else:
        check(image.magic == 0x20B and image.machine == 0x8664, "PE32+ for AMD64")
    check(image.subsystem == 2, "GUI subsystem")
    if payload_only:
        check_payload(image, zip_bytes)
        print("%d check(s) failed" % len(failures) if failures else "all checks passed")
        return 1 if failures else 0

    check(not image.characteristics & 0x2000, "an executable, not a DLL")
    if bits == 32:
        # 4 GB of address space on 64-bit Windows instead of 2 GB: room for a large payload.
        check(image.characteristics & 0x0020, "large-address aware (IMAGE_FILE_LARGE_ADDRESS_AWARE)")

    check(image.dll_characteristics & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE, "ASLR (dynamic base)")
    check(image.dll_characteristics & IMAGE_DLLCHARACTERISTICS_NX_COMPAT, "DEP (NX compatible)")

    imports = sorted(d.lower() for d in image.imports())
    searched = [d for d in imports if d not in KNOWN_DLLS | SIDE_BY_SIDE_DLLS]
    check(not searched, "imports only KnownDLLs (%s)%s" % (
        ", ".join(imports), "; looked for beside the program: " + ", ".join(searched) if searched else ""))
    delayed = sorted(d.lower() for d in image.delay_imports())
    foreign = [d for d in delayed if d not in DELAY_LOADABLE_DLLS | KNOWN_DLLS]
    check(not foreign, "delay-loads only Windows DLLs (%s)%s" % (
        ", ".join(delayed) or "none", "; not Windows DLLs: " + ", ".join(foreign) if foreign else ""))

    check_delay_loading(image)

    resources = image.resources()
    manifests = resources.get((RT_MANIFEST, 1), [])
    if check(len(manifests) == 1, "one application manifest (RT_MANIFEST 1)"):
        manifest = manifests[0].decode("utf-8")
        check('level="requireAdministrator"' in manifest, "the manifest requests requireAdministrator")
        check('name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' in manifest,
              "the manifest asks for common controls 6")
        check("<dpiAwareness" in manifest and "<dpiAware" in manifest, "the manifest declares DPI awareness")

    versions = resources.get((RT_VERSION, 1), [])
    if check(len(versions) == 1, "a version resource"):
        text = versions[0].decode("utf-16-le", errors="replace")
        check(re.search("ProductName\0+PluginSetup\0", text) is not None, 'its ProductName is "PluginSetup"')
        check(re.search("ProductVersion\0+1\\.0\\.0\0", text) is not None, 'its ProductVersion is "1.0.0"')
    check(any(t == RT_GROUP_ICON for t, _ in resources) and any(t == RT_ICON for t, _ in resources),
          "an icon")

    check_payload(image, zip_bytes)

    print("%d check(s) failed" % len(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
