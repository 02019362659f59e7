#!/usr/bin/env bash
# Builds the .deb from a configured and built tree, checks what it declares and holds, unpacks
# it with dpkg -x into a scratch root and runs the programs from there.
# Usage: deb_package_test.sh BUILD_DIR FIRMWARE_DIR DEMO_SCRIPT
set -euo pipefail
build="$1"
firmware="$2"
demo="$3"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/nvkit-deb.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack did not build the package"; }
debs=("$scratch"/out/*.deb)
[[ -f "${debs[0]}" ]] || fail "cpack wrote no .deb"
deb="${debs[0]}"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

depends="$(dpkg-deb --field "$deb" Depends)"
echo "Depends: $depends"
for library in libc6 libstdc++6 libhidapi-hidraw0 libqt6widgets6 libminizip1 libfmt9; do
  [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library"
done

contents="$(dpkg-deb --contents "$deb")"
for path in ./usr/lib/udev/rules.d/70-nvkit.rules ./opt/nvkit/bin/nvdebug ./opt/nvkit/bin/nvsim \
  ./opt/nvkit/bin/usbwriter-cli ./opt/nvkit/bin/UsbWriter ./opt/nvkit/bin/RollGen \
  ./opt/nvkit/bin/ToolReg ./opt/nvkit/NVPROBE_C51.INI ./opt/nvkit/C51/NVPROBE/RegisterTable.ini \
  ./usr/share/man/man1/nvdebug.1.gz ./usr/share/man/man1/nvsim.1.gz \
  ./usr/share/man/man1/usbwriter-cli.1.gz ./usr/share/man/man1/RollGen.1.gz \
  ./usr/share/man/man1/ToolReg.1.gz ./usr/share/man/man1/UsbWriter.1.gz \
  ./opt/nvkit/bin/Hex_RomSize.ini ./opt/nvkit/lib/nvkit/NVPROBE.INI; do
  grep -q " $path\$" <<<"$contents" || fail "the package lacks $path"
done
grep -q " ./usr/bin/nvdebug -> /opt/nvkit/bin/nvdebug\$" <<<"$contents" ||
  fail "/usr/bin/nvdebug does not lead to the installed program"
if grep -q "/opt/nvkit/lib/udev" <<<"$contents"; then fail "udev rules below /opt"; fi

# The post-install step reloads udev where there is one and never fails where there is none.
dpkg-deb --control "$deb" "$scratch/control"
sh "$scratch/control/postinst" configure || fail "postinst failed with this system's PATH"
mkdir "$scratch/empty-path"
PATH="$scratch/empty-path" /bin/sh "$scratch/control/postinst" configure ||
  fail "postinst failed without udevadm"

dpkg -x "$deb" "$scratch/root"
bin="$scratch/root/opt/nvkit/bin"
"$bin/nvdebug" --help >"$scratch/help.txt" || fail "nvdebug --help failed"
grep -q "Usage:" "$scratch/help.txt" || fail "nvdebug --help printed no usage"
zcat "$scratch/root/usr/share/man/man1/nvdebug.1.gz" | grep -q '^\.TH' ||
  fail "the nvdebug man page is no man page"
zcat "$scratch/root/usr/share/man/man1/nvdebug.1.gz" | grep -q -- '--skip-unchanged' ||
  fail "the nvdebug man page lacks the flash command's options"
cp "$firmware/blinky.hex" "$scratch/blinky.hex"
"$bin/RollGen" NVM31x "$scratch/blinky.hex" >"$scratch/rollgen.txt" 2>&1 ||
  fail "the installed RollGen does not find its ROM size table: $(cat "$scratch/rollgen.txt")"
bash "$demo" "$bin" "$firmware"
