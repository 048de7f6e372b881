#!/usr/bin/env bash
# The game as a player gets it.
#
#   check-install.sh install BUILD SCRIPT.play
#       `cmake --install BUILD` into a scratch prefix: the files are where they belong and nothing of
#       the tests comes along; the desktop entry is valid; the installed binary needs nothing from the
#       build tree, plays SCRIPT from a folder outside the source tree with no asset folder given,
#       and without its installed assets finds none (it never falls back to the source tree).
#   check-install.sh package BUILD PROJECT
#       `cpack -G DEB` of the game without its assets (what dpkg-shlibdeps looks at, in seconds
#       instead of the whole tree's half minute): the control fields, the Depends found from the
#       binary, the files, and a binary without symbols.
set -euo pipefail

mode="$1"
build="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

check_install() {
  local script="$1" prefix="$tmp/usr"
  "${CMAKE:-cmake}" --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "cmake --install failed"; }

  local f
  for f in bin/little-wishes share/applications/little-wishes.desktop \
           share/icons/hicolor/256x256/apps/little-wishes.png share/icons/hicolor/scalable/apps/little-wishes.svg \
           share/little-wishes/assets/scenes/level1.json share/little-wishes/assets/scenes/prefabs/GameUI.json \
           share/little-wishes/assets/lang/English.txt share/little-wishes/assets/icon/little-wishes.png \
           share/little-wishes/assets/config/links.json; do
    [ -f "$prefix/$f" ] || fail "$f is not installed"
  done
  [ -x "$prefix/bin/little-wishes" ] || fail "bin/little-wishes is not executable"
  ls "$prefix"/share/little-wishes/assets/sound/*.ogg >/dev/null 2>&1 || fail "no sounds installed"
  ls "$prefix"/share/little-wishes/assets/sprites/ui/*.svg >/dev/null 2>&1 || fail "no sprites installed"

  # Only the game: no other program, no library of ours, nothing that only the tests load, no notes.
  local extra
  extra="$(cd "$prefix" && find . -type f \( -path './bin/*' ! -name little-wishes -o -path './lib/*' \
           -o -name 'enginetest.json' -o -name 'coretest.json' -o -name 'filtertest.json' \
           -o -path '*/shaders/test/*' -o -name '*.md' -o -path '*/assets/desktop/*' \))"
  [ -z "$extra" ] || fail "installed what the game does not need:"$'\n'"$extra"

  desktop-file-validate "$prefix/share/applications/little-wishes.desktop" || fail "the desktop entry is not valid"

  local libs
  libs="$(ldd "$prefix/bin/little-wishes")"
  if grep -q "not found" <<<"$libs"; then fail "libraries not found:"$'\n'"$libs"; fi
  if grep -qF "$build" <<<"$libs"; then fail "the installed game loads libraries from the build tree:"$'\n'"$libs"; fi

  # A player's start: another folder, no LW_ASSETS, their own (here scratch) home.
  mkdir -p "$tmp/home"
  cp "$script" "$tmp/home/check.play"
  local run=(env -u LW_ASSETS HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/data" XDG_CACHE_HOME="$tmp/home/cache"
             XDG_CONFIG_HOME="$tmp/home/config" "$prefix/bin/little-wishes" --headless --script check.play)
  local rc=0
  (cd "$tmp/home" && "${run[@]}") >"$tmp/play.log" 2>&1 || rc=$?
  [ "$rc" -eq 0 ] || { cat "$tmp/play.log"; fail "the installed game failed $(basename "$script") (exit $rc)"; }

  mv "$prefix/share/little-wishes" "$tmp/moved"
  rc=0
  (cd "$tmp/home" && "${run[@]}") >"$tmp/none.log" 2>&1 || rc=$?
  [ "$rc" -eq 2 ] && grep -q "no assets folder found" "$tmp/none.log" ||
    { cat "$tmp/none.log"; fail "without its installed assets the game should find none (exit $rc)"; }
  echo "installed game: files in place, desktop entry valid, $(basename "$script") passed"
}

check_package() {
  local project="$1"
  "${CPACK:-cpack}" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg" \
        -D "CPACK_INSTALL_CMAKE_PROJECTS=$build;$project;game;/" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log"; fail "cpack failed"; }
  local debs=("$tmp"/pkg/*.deb)
  [ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
  local deb="${debs[0]}"

  local field value
  for field in "Package:^little-wishes$" "Section:^games$" "Architecture:^$(dpkg --print-architecture)$" \
               "Maintainer:^[^<]+ <[^@>]+@[^>]+>$" "Depends:(^|, )fonts-noto-cjk(,|$)" "Depends:libsdl2-2\.0-0 \(>=" \
               "Depends:libsdl2-mixer-2\.0-0" "Depends:libsdl2-ttf-2\.0-0" "Depends:libbox2d" "Depends:libicu" \
               "Depends:libgles2" "Description:puzzle"; do
    value="$(dpkg-deb -f "$deb" "${field%%:*}")"
    grep -Eq -- "${field#*:}" <<<"$value" || fail "${field%%:*} is '$value', expected /${field#*:}/"
  done

  local files
  files="$(dpkg-deb -c "$deb" | awk '{print $6}')"
  for f in ./usr/bin/little-wishes ./usr/share/applications/little-wishes.desktop \
           ./usr/share/icons/hicolor/256x256/apps/little-wishes.png ./usr/share/icons/hicolor/scalable/apps/little-wishes.svg; do
    grep -qxF "$f" <<<"$files" || fail "the package lacks $f"
  done

  dpkg-deb -x "$deb" "$tmp/unpacked"
  if readelf -S "$tmp/unpacked/usr/bin/little-wishes" | grep -Eq '\.(symtab|debug_info)'; then
    fail "the packaged game is not stripped"
  fi
  echo "package: $(basename "$deb"), Depends: $(dpkg-deb -f "$deb" Depends)"
}

case "$mode" in
  install) check_install "$3" ;;
  package) check_package "$3" ;;
  *) fail "unknown mode '$mode'" ;;
esac
