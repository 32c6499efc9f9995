#!/usr/bin/env bash
# The Debian package, made by CPack from the build and looked at as Debian's tools and a user's
# system see it. `build` makes it and unpacks it into a scratch root (the fixture the other
# steps need); each other step checks one thing of what was unpacked.
# Usage: package_test.sh STEP BUILD_DIR WORK_DIR
# The environment names what the build compiles for: FERROVOX_PACKAGE_TRIPLET, its multiarch
# triplet (x86_64-linux-gnu, aarch64-linux-gnu); and for a cross build, FERROVOX_NATIVE_BUILD_DIR,
# the machine's own build of the same sources, whose package the step same-as-native compares.
set -euo pipefail
step="$1"
build="$2"
work="$3"
triplet="${FERROVOX_PACKAGE_TRIPLET:?the multiarch triplet of the build}"
# Debian's name of the architecture, and the VST3 bundle's folder of it (the processor's name).
architecture=$(dpkg-architecture -t "$triplet" -qDEB_HOST_ARCH 2>/dev/null)
vst3_folder="${triplet%%-*}-linux"
deb="$work/ferrovox.deb"
root="$work/root"
lv2_uri="https://www.quillmore.com/plugins/ferrovox"
tools=(ferrovox-render lv2-render quill-validate)

fail() { echo "FAIL: $*"; exit 1; }
control() { dpkg-deb --field "$deb" "$1"; }

case "$step" in
  build)
    rm -rf "$work"
    mkdir -p "$work"
    (cd "$build" && cpack -G DEB -B "$work/cpack" > "$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack"; }
    made=("$work"/cpack/*.deb)
    [ "${#made[@]}" = 1 ] || fail "cpack made ${#made[@]} packages: ${made[*]}"
    mv "${made[0]}" "$deb"
    rm -rf "$work/cpack"
    dpkg-deb -x "$deb" "$root"
    echo "built $(basename "${made[0]}"), $(du -h "$deb" | cut -f1)"
    ;;

  contents)
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
    declare -A expected_fields=(
      [Package]=ferrovox [Version]="$version" [Architecture]="$architecture"
      [Section]=sound [Maintainer]="Quillmore <support@quillmore.com>"
    )
    for field in "${!expected_fields[@]}"; do
      [ "$(control "$field")" = "${expected_fields[$field]}" ] \
        || fail "$field is '$(control "$field")', not '${expected_fields[$field]}'"
    done
    # Worked out from the binaries: the C++ runtime, ALSA, lilv for lv2-render, X11 for the editor.
    for library in libc6 libstdc++6 libasound2 liblilv-0-0 libx11-6 libfreetype6; do
      control Depends | tr ',' '\n' | grep -q "^ *$library\b" || fail "Depends lacks $library: $(control Depends)"
    done
    [ -z "$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'preinst|postinst|prerm|postrm')" ] \
      || fail "the package has maintainer scripts"

    expected_files=(
      /usr/lib/lv2/Ferrovox.lv2/manifest.ttl /usr/lib/lv2/Ferrovox.lv2/dsp.ttl /usr/lib/lv2/Ferrovox.lv2/libFerrovox.so
      "/usr/lib/vst3/Ferrovox.vst3/Contents/$vst3_folder/Ferrovox.so"
      /usr/lib/clap/Quillmore/Ferrovox.clap
      /usr/bin/Ferrovox /usr/bin/ferrovox-render /usr/bin/lv2-render /usr/bin/quill-validate
      /usr/share/doc/ferrovox/Ferrovox.pdf /usr/share/doc/ferrovox/copyright /usr/share/doc/ferrovox/changelog.gz
      /usr/share/applications/ferrovox.desktop
      /usr/share/man/man1/ferrovox-render.1.gz /usr/share/man/man1/lv2-render.1.gz /usr/share/man/man1/quill-validate.1.gz
      /usr/share/man/man1/Ferrovox.1.gz
    )
    for size in 16 22 24 32 48 64 128 256; do
      expected_files+=("/usr/share/icons/hicolor/${size}x${size}/apps/ferrovox.png")
    done
    listed=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' | grep -v '/$' | sort)
    expected_list=$(printf '%s\n' "${expected_files[@]}" | sort)
    # The VST3 bundle may carry more than its module; everything else is exactly the list.
    unexpected=$(comm -23 <(grep -v '^/usr/lib/vst3/Ferrovox.vst3/' <<<"$listed" | grep -v '^/usr/lib/lv2/Ferrovox.lv2/.*\.ttl$') <(printf '%s\n' "$expected_list"))
    missing=$(comm -13 <(printf '%s\n' "$listed") <(printf '%s\n' "$expected_list"))
    [ -z "$missing" ] || fail "missing from the package: $missing"
    [ -z "$unexpected" ] || fail "unexpected in the package: $unexpected"
    for program in Ferrovox "${tools[@]}"; do
      [ -x "$root/usr/bin/$program" ] || fail "/usr/bin/$program is not executable"
    done
    for size in 16 48 256; do
      python3 -c "import struct,sys; d=open(sys.argv[1],'rb').read(24); sys.exit(struct.unpack('>II', d[16:24]) != ($size, $size))" \
        "$root/usr/share/icons/hicolor/${size}x${size}/apps/ferrovox.png" || fail "the ${size}px icon is not ${size}x${size}"
    done
    echo "$(wc -l <<<"$listed") files, fields and dependencies as expected"
    ;;

  same-as-native)
    # The native build's package, made afresh beside this one, holds the same files: the same
    # paths (the VST3 module in its architecture's folder), every file that is no program or
    # plug-in module byte for byte (manual, manual pages, icons, the LV2 bundle's data), the
    # same fields but for the architecture and the size, the same packages depended on.
    native="${FERROVOX_NATIVE_BUILD_DIR:?the native build folder}"
    native_work="$work/native"
    bash "$0" build "$native" "$native_work" > /dev/null
    native_deb="$native_work/ferrovox.deb"
    native_folder="$(dpkg-architecture -qDEB_BUILD_GNU_CPU)-linux"
    files() { dpkg-deb --fsys-tarfile "$1" | tar -t | sed -e 's|^\./|/|' | grep -v '/$' | sort; }
    differences=$(diff <(files "$native_deb" | sed "s|/Contents/$native_folder/|/Contents/$vst3_folder/|" | sort) <(files "$deb")) \
      || fail "the file lists differ (< $(dpkg-deb --field "$native_deb" Architecture), > $architecture):"$'\n'"$differences"
    # How file(1) names the machine of an ELF file of this architecture.
    case "$architecture" in
      arm64) machine='ARM aarch64' ;;
      amd64) machine='x86-64' ;;
      *) fail "no machine name known for $architecture" ;;
    esac
    programs=0
    while read -r path; do
      if file -b "$root$path" | grep -q '^ELF'; then
        file -b "$root$path" | grep -q "$machine" || fail "$path is not built for $architecture: $(file -b "$root$path")"
        programs=$((programs + 1))
      else
        native_path="${path/\/Contents\/$vst3_folder\//\/Contents\/$native_folder\/}"
        cmp -s "$native_work/root$native_path" "$root$path" || fail "$path differs from the native package's"
      fi
    done < <(files "$deb")
    for field in Package Version Section Priority Maintainer Homepage Description; do
      [ "$(dpkg-deb --field "$native_deb" "$field")" = "$(control "$field")" ] || fail "the field $field differs from the native package's"
    done
    packages() { dpkg-deb --field "$1" Depends | tr ',' '\n' | sed -e 's/ *(.*//' -e 's/^ *//' | sort; }
    differences=$(diff <(packages "$native_deb") <(packages "$deb")) \
      || fail "the packages depended on differ:"$'\n'"$differences"
    echo "the same $(files "$deb" | wc -l) files as the $(dpkg-deb --field "$native_deb" Architecture) package ($programs programs and modules for $architecture, the others byte for byte)"
    echo "Depends ($architecture): $(control Depends)"
    echo "Depends ($(dpkg-deb --field "$native_deb" Architecture)): $(dpkg-deb --field "$native_deb" Depends)"
    ;;

  lv2ls)
    LV2_PATH="$root/usr/lib/lv2" lv2ls | grep -qx "$lv2_uri" || fail "lv2ls does not list $lv2_uri in the unpacked package"
    echo "lv2ls lists $lv2_uri"
    ;;

  validate-lv2)
    "$root/usr/bin/quill-validate" --skip-editor "$root/usr/lib/lv2/Ferrovox.lv2"
    ;;

  validate-vst3)
    "$root/usr/bin/quill-validate" --skip-editor "$root/usr/lib/vst3/Ferrovox.vst3"
    ;;

  validate-clap)
    "$root/usr/bin/quill-validate" --skip-editor "$root/usr/lib/clap/Quillmore/Ferrovox.clap"
    ;;

  man-pages)
    for program in Ferrovox "${tools[@]}"; do
      page="$root/usr/share/man/man1/$program.1.gz"
      warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 > "$work/$program.txt") || fail "man -l $program.1.gz failed: $warnings"
      [ -z "$warnings" ] || fail "man warns about $program.1.gz: $warnings"
      grep -q "^SYNOPSIS" "$work/$program.txt" || fail "$program.1 has no synopsis"
    done
    for tool in "${tools[@]}"; do
      # Made from --help: every option the tool lists is in its page.
      for option in $("$root/usr/bin/$tool" --help | grep -oE '^ +(-h, )?--[a-z-]+' | grep -oE -- '--[a-z-]+'); do
        grep -qF -- "$option" "$work/$tool.txt" || fail "$tool.1 lacks $option"
      done
    done
    echo "$(( ${#tools[@]} + 1 )) manual pages render"
    ;;

  desktop-entry)
    entry="$root/usr/share/applications/ferrovox.desktop"
    desktop-file-validate "$entry"
    exec_line=$(sed -n 's/^Exec=//p' "$entry")
    [ -x "$root/usr/bin/${exec_line%% *}" ] || fail "Exec=$exec_line is not a program of the package"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -f "$root/usr/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "Icon=$icon has no icon in the hicolor theme"
    echo "desktop-file-validate accepts the entry"
    ;;

  lintian)
    # Errors and warnings fail; notes are shown. Running as root draws a note from lintian itself.
    report=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v "running with root privileges" || true)
    [ -z "$report" ] || printf '%s\n' "$report"
    ! grep -qE '^(E|W): ' <<<"$report" || fail "lintian reports errors or warnings"
    echo "lintian: no errors, no warnings"
    ;;

  *)
    fail "unknown step '$step'"
    ;;
esac
