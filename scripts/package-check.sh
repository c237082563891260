#!/usr/bin/env bash
# Builds the packages as a release is built and checks them: lintian accepts
# the .deb with no error and no warning, each RPM holds the same files with the
# same modes and contents as the .deb, both carry their generated dependencies,
# and the packaged quarlex-cli(1) names exactly the options that --help names.
# scripts/test.sh ends with it; alone, run scripts/install-deps.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."
build="build-pkg"
jobs="$(nproc)"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARLEX_PACKAGING=ON \
  -DQUARLEX_BUILD_TESTS=OFF -DQUARLEX_BUILD_BENCH=OFF
cmake --build "$build" -j"$jobs"
rm -f "$build"/*.deb "$build"/*.rpm
(
  cd "$build"
  cpack -G DEB
  cpack -G RPM
  cpack -G RPM -D QUARLEX_RPM_DISTRO=alt
)

# The names as cpack makes them; the build directory was emptied of packages.
shopt -s nullglob
debs=("$build"/quarlex_*.deb)
rpms_redos=("$build"/quarlex-*-1.redos.*.rpm)
rpms_alt=("$build"/quarlex-*-alt1.*.rpm)
if [ ${#debs[@]} -ne 1 ] || [ ${#rpms_redos[@]} -ne 1 ] || [ ${#rpms_alt[@]} -ne 1 ]; then
  echo "package-check: expected one .deb and two RPMs in $build, found:" "${debs[@]}" \
    "${rpms_redos[@]}" "${rpms_alt[@]}" >&2
  exit 1
fi
deb="${debs[0]}"
rpm_redos="${rpms_redos[0]}"
rpm_alt="${rpms_alt[0]}"
version="$(dpkg-deb -f "$deb" Version)"

failed=0
fail() {
  echo "package-check: $*" >&2
  failed=1
}

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# --- lintian: no error, no warning. There are no overrides; should one become
# necessary, it goes into the package with a comment saying why.
echo "lintian $deb"
lintian --fail-on error,warning "$deb" || fail "lintian reports errors or warnings for $deb"

# --- The .deb's own fields.
depends="$(dpkg-deb -f "$deb" Depends)"
for needed in libc6 libqt6widgets6 qt6-qpa-plugins; do
  grep -qE "(^|, )$needed( |,|$)" <<<"$depends" ||
    fail "$deb: Depends lacks $needed (dpkg-shlibdeps not run?): $depends"
done
dpkg-deb -x "$deb" "$tmp/deb"
zcat "$tmp/deb/usr/share/doc/quarlex/changelog.gz" >"$tmp/changelog"
changelog_version="$(dpkg-parsechangelog -l "$tmp/changelog" -S Version)"
[ "$changelog_version" = "$version" ] ||
  fail "$deb: changelog.gz starts at $changelog_version, the package is $version"

# --- Each RPM: the .deb's files, modes and contents. Directories are left out
# of the comparison: the .deb lists every parent, the RPM only those it owns.
deb_files() {
  find "$tmp/deb" -mindepth 1 ! -type d -printf '%M /%P\n' | sort
}
deb_digests() {
  (cd "$tmp/deb" && find . ! -type d -printf '%P\0' | xargs -0 sha256sum |
    sed 's|  |  /|') | sort -k2
}
deb_files >"$tmp/deb.files"
deb_digests >"$tmp/deb.sha256"
for rpm in "$rpm_redos" "$rpm_alt"; do
  rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$rpm" | grep -v '^d' | sort \
    >"$tmp/rpm.files"
  diff -u "$tmp/deb.files" "$tmp/rpm.files" >&2 ||
    fail "$rpm: files or modes differ from $deb (- deb, + rpm)"
  algo="$(rpm -qp --qf '%{FILEDIGESTALGO}' "$rpm")"
  if [ "$algo" = 8 ]; then # SHA-256
    rpm -qp --qf '[%{FILEDIGESTS}  %{FILENAMES}\n]' "$rpm" | grep -v '^  ' | sort -k2 \
      >"$tmp/rpm.sha256"
    diff -u "$tmp/deb.sha256" "$tmp/rpm.sha256" >&2 ||
      fail "$rpm: file contents differ from $deb (- deb, + rpm)"
  else
    fail "$rpm: file digests are of algorithm $algo, this check compares SHA-256 (8)"
  fi
  requires="$(rpm -qpR "$rpm")"
  grep -qF 'libQt6Widgets.so.6()(64bit)' <<<"$requires" ||
    fail "$rpm: no soname requirements (AutoReq off?): $requires"
done
grep -qx 'qt6-qttranslations' <(rpm -qpR "$rpm_redos") ||
  fail "$rpm_redos: does not require qt6-qttranslations"
grep -qx 'qt6-translations' <(rpm -qpR "$rpm_alt") ||
  fail "$rpm_alt: does not require qt6-translations"

# --- quarlex-cli(1) and quarlex-cli --help name the same options. The page is
# made from --help; this catches help2man dropping one and the page's own
# text naming one that the tool no longer has.
options_of() {
  grep -oE -- '--[a-z][a-z-]*' | sort -u
}
"$tmp/deb/usr/bin/quarlex-cli" --help | options_of >"$tmp/help.options"
zcat "$tmp/deb/usr/share/man/man1/quarlex-cli.1.gz" |
  sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\[,/]//g' | options_of >"$tmp/man.options"
if [ ! -s "$tmp/help.options" ]; then
  fail "quarlex-cli --help names no options"
fi
diff -u "$tmp/help.options" "$tmp/man.options" >&2 ||
  fail "quarlex-cli(1) and quarlex-cli --help name different options (- help, + man page)"

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "package-check: $deb, $rpm_redos and $rpm_alt are in order"
