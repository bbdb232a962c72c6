#!/usr/bin/env bash
# Builds the Debian package of the tree with CPack: one tarnwick_VERSION_ARCH.deb with
# its dependencies filled in by dpkg-shlibdeps.
# Usage: deb_build_test.sh CPACK BUILD_DIR VERSION
set -euo pipefail
cpack=$1 build=$2 version=$3
cd "$build"
rm -f tarnwick_*.deb
"$cpack" -G DEB >cpack.log 2>&1 || { cat cpack.log; exit 1; }
deb=$(echo tarnwick_"$version"_*.deb)
[ -f "$deb" ] || { echo "no tarnwick_${version}_*.deb"; ls; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libc6' <<<"$depends" || { echo "Depends has no libc6: '$depends'"; exit 1; }
for field in Section Description; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || { echo "no $field field"; exit 1; }
done
[ -z "$(dpkg-deb -f "$deb" Homepage)" ] || { echo "the package names a homepage"; exit 1; }
