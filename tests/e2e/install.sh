#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: the programs, the desktop entry, the icons and
# the manual pages land where a desktop looks for them, and the installed programs run.
set -u
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.txt" 2>&1 ||
  { cat "$work/install.txt"; echo "FAIL: cmake --install"; exit 1; }

# A build may leave the tools out (-DCORVANTA_TOOLS=OFF, or mkmap without its libraries):
# then only what it made is looked for.
for tool in render mkmap; do
  [ -x "$build/corvanta-$tool" ] || continue
  for f in bin/corvanta-$tool share/man/man1/corvanta-$tool.1; do
    [ -f "$prefix/$f" ] || fail "$f not installed"
  done
done
# Every installed program answers --version.
for program in "$prefix"/bin/*; do
  version=$("$program" --version) || fail "$(basename "$program") --version: exit code $?"
  echo "$version" | grep -Eqx "$(basename "$program") [0-9]+\.[0-9]+\.[0-9]+" ||
    fail "$(basename "$program") --version: $version"
done
if [ -x "$build/corvanta" ]; then
  for f in bin/corvanta share/applications/corvanta.desktop share/man/man6/corvanta.6 \
           share/icons/hicolor/48x48/apps/corvanta.png share/icons/hicolor/256x256/apps/corvanta.png; do
    [ -f "$prefix/$f" ] || fail "$f not installed"
  done
  metainfo=$prefix/share/metainfo/org.corvanta.Corvanta.metainfo.xml
  [ -f "$metainfo" ] || fail "the AppStream metainfo is not installed"
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$metainfo" >"$work/as.txt" 2>&1 || fail "metainfo: $(cat "$work/as.txt")"
  fi
  desktop=$prefix/share/applications/corvanta.desktop
  if command -v desktop-file-validate >/dev/null; then
    out=$(desktop-file-validate "$desktop" 2>&1)
    [ -z "$out" ] || fail "desktop entry: $out"
  fi
  grep -qx "Exec=corvanta" "$desktop" && grep -qx "Icon=corvanta" "$desktop" &&
    grep -qx "Type=Application" "$desktop" || fail "the desktop entry: $(cat "$desktop")"
  version=$("$prefix/bin/corvanta" --version) || fail "installed corvanta --version: exit code $?"
  echo "$version" | grep -Eqx "corvanta [0-9]+\.[0-9]+\.[0-9]+" || fail "--version: $version"
fi
if command -v mandoc >/dev/null; then
  for page in "$prefix"/share/man/man*/*; do
    lint=$(mandoc -Tlint -Wwarning "$page" 2>&1)
    [ -z "$lint" ] || fail "$(basename "$page"): $lint"
  done
fi
if command -v man >/dev/null; then
  for page in "$prefix"/share/man/man*/*; do
    warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
  done
fi

# A headless flight of the installed tool, away from the build tree.
cd "$work"
if [ -x "$build/corvanta-render" ]; then
  "$prefix/bin/corvanta-render" --seed 1 --frames 3 --png shot.png --state s.json >out.txt 2>err.txt ||
    fail "installed corvanta-render: exit code $? $(cat err.txt)"
  [ -s shot.png ] && grep -q '"frame_count":3' s.json || fail "installed corvanta-render wrote no flight"
fi

[ $failures -eq 0 ] || exit 1
echo PASS
