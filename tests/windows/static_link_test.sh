#!/bin/sh
# The program needs no DLL beyond the system's own: the C++ runtime, popt and Boost are linked in.
#   static_link_test.sh MAILCLEAVE.EXE
set -eu
dlls=$(i686-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p')
[ -n "$dlls" ] || { echo "no imports found"; exit 1; }
for dll in $dlls; do
    case $(echo "$dll" | tr 'A-Z' 'a-z') in
        kernel32.dll | msvcrt.dll | advapi32.dll | user32.dll | bcrypt.dll | ntdll.dll) ;;
        *) echo "needs $dll"; exit 1 ;;
    esac
done
echo "imports: $dlls"
