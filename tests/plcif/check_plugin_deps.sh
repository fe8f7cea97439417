#!/bin/sh
# Every driver plug-in needs only the C, thread and real-time libraries, and
# leaves no C++ runtime symbol to be found in the loading process.
set -eu
dir="$1"
found=0
for so in "$dir"/drivers/*/plcdrv_*.so.1.0.0; do
  [ -e "$so" ] || continue
  found=1
  bad=$(readelf -d "$so" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
        grep -v -E '^(libc\.so\.6|libpthread\.so\.0|librt\.so\.1|ld-linux.*)$' || true)
  if [ -n "$bad" ]; then echo "$so needs: $bad"; exit 1; fi
  cxx=$(nm -D --undefined-only "$so" | awk '$1 == "U" {print $2}' | grep -E '^(_Z|__cxa_|__gxx_)' || true)
  if [ -n "$cxx" ]; then echo "$so imports C++ runtime: $cxx"; exit 1; fi
done
[ "$found" = 1 ] || { echo "no plug-ins under $dir/drivers"; exit 1; }
