#!/usr/bin/env bash
# Builds a release of both programs in build-package/ (with Debian's hardening flags, installed
# under /usr) and writes dist/quorvane_VERSION_ARCH.deb through CPack's DEB generator, then
# checks what it wrote: the manual pages (man, groff, lexgrog), the AppStream metadata
# (appstreamcli), the desktop entry, the shell completion's syntax, the changelog's version
# and lintian. The exit status is nonzero when the build fails or a check finds an error
# (lintian warnings are printed, and explained in the README).
#   bash scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/install-deps.sh --packaging

# The flags a Debian package is built with, all hardening included (PIE, bindnow, fortify).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cflags="$(dpkg-buildflags --get CFLAGS) $cppflags"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
ldflags=$(dpkg-buildflags --get LDFLAGS)
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" "${launcher[@]}" >/dev/null
cmake --build build-package

rm -rf build-package/cpack
(cd build-package && cpack -G DEB -B "$root/build-package/cpack" >/dev/null)
mkdir -p dist
debs=(build-package/cpack/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "package: CPack wrote no single .deb" >&2
  exit 2
fi
deb=dist/$(basename "${debs[0]}")
cp "${debs[0]}" "$deb"
echo "package: wrote $deb"
dpkg-deb --info "$deb"

failed=0
fail() {
  echo "package: $*" >&2
  failed=1
}

version=$(dpkg-deb --field "$deb" Version)
changelog_version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
[ "$version" = "$changelog_version" ] ||
  fail "packaging/changelog starts at $changelog_version, the package is $version: add an entry"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
echo "package: the package holds"
(cd "$tree" && find . -type f -o -type l | sort)

for page in "$tree"/usr/share/man/man1/*.1.gz; do
  name=$(basename "$page")
  # As lintian reads them: every warning of man and groff counts.
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$name: $warnings"
  warnings=$(zcat "$page" | groff -ww -z -man -t 2>&1)
  [ -z "$warnings" ] || fail "$name: $warnings"
  lexgrog "$page" || fail "$name: lexgrog finds no NAME section"
done
for metainfo in "$tree"/usr/share/metainfo/*.metainfo.xml; do
  appstreamcli validate --no-net "$metainfo" || fail "$(basename "$metainfo") does not validate"
  id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")
  [ -f "$tree/usr/share/applications/$id.desktop" ] || fail "no desktop entry $id.desktop for the AppStream id $id"
done
for entry in "$tree"/usr/share/applications/*.desktop; do
  desktop-file-validate "$entry" || fail "$(basename "$entry") does not validate"
done
bash -n "$tree/usr/share/bash-completion/completions/quorvane-cli" || fail "the bash completion does not parse"
zsh -n "$tree/usr/share/zsh/vendor-completions/_quorvane-cli" || fail "the zsh completion does not parse"

echo "package: lintian $deb"
lintian --fail-on error --display-info --pedantic "$deb" || fail "lintian reports errors"

if [ "$failed" -ne 0 ]; then
  echo "package: $deb has errors (above)" >&2
  exit 1
fi
echo "package: $deb passed its checks"
