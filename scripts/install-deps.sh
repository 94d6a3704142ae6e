#!/usr/bin/env bash
# Installs every Debian package Quorvane needs to build, test, fuzz and benchmark.
# With --packaging it also installs what scripts/package.sh and scripts/check-package.sh use
# (the .deb tools, lintian, the AppStream validator, the manual page checks, debootstrap).
# With --fixtures it also installs the programs the test documents under tests/fixtures are made
# with and that reading is measured against (scripts/recall.sh); the tests themselves use only
# the committed files.
# Idempotent: packages already present are left alone and apt is not touched at all.
# This is the only place in the repository where packages are named.
set -euo pipefail

packaging=0
fixtures=0
for arg in "$@"; do
  case "$arg" in
    --packaging) packaging=1 ;;
    --fixtures) fixtures=1 ;;
    *) echo "usage: install-deps.sh [--packaging] [--fixtures]" >&2; exit 2 ;;
  esac
done

PACKAGES=(
  # toolchain
  g++ cmake ninja-build pkg-config git
  # libraries
  qt6-base-dev qt6-base-dev-tools libgl-dev
  zlib1g-dev libarchive-dev libgmime-3.0-dev libsodium-dev
  # LZMA (already loaded by libarchive) for the counts in a 7z archive's packed header
  liblzma-dev
  # AES for PDF documents under AES encryption
  libssl-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # archives made by a real zip program in the archive tests
  zip
  # the check of the desktop entry (resources/quorvane.desktop)
  desktop-file-utils
  # the comparison with ripgrep (bench/compare_rg.sh)
  ripgrep hyperfine
  # fuzzing and sanitizer builds
  clang libclang-rt-14-dev
  # the desktop program under a virtual display: screenshots (scripts/screenshots.sh)
  xvfb xdotool imagemagick
  # a window manager for them, so that windows are placed as on a desktop; xprop reads what the
  # windows tell it (their icon) in the window tests
  openbox x11-utils
  # the shell completion test (tests/completion)
  bash
  # reading pictures: Leptonica decodes PNG, JPEG, TIFF (G4 fax too), BMP, GIF and WebP;
  # Tesseract recognises their text with its English data, and its orientation data turns
  # sideways and upside-down pages upright first
  libleptonica-dev libtesseract-dev tesseract-ocr-eng tesseract-ocr-osd
  # the JBIG2 images of scanned PDF pages (with their shared symbol dictionaries)
  libjbig2dec0-dev
  # HEIF pictures (.heic, .heif: phones' photos), their HEVC images decoded by libde265
  libheif-dev libde265-dev
  # the reader processes lock themselves into a seccomp filter
  libseccomp-dev
  # the scan index (SQLite)
  libsqlite3-dev
  # a session bus of its own for the test of the scheduled scan's desktop notification
  dbus-daemon
)

# The text recognition data of the user's own language beside English, where Debian has it
# (tesseract-ocr-deu on a German desktop, say): the recogniser loads it with English when the
# locale names that language.
locale_name="${LC_ALL:-${LC_MESSAGES:-${LANG:-}}}"
case "${locale_name%%[_.@]*}" in
  af) ocr_lang=afr ;; ar) ocr_lang=ara ;; bg) ocr_lang=bul ;; ca) ocr_lang=cat ;; cs) ocr_lang=ces ;;
  cy) ocr_lang=cym ;; da) ocr_lang=dan ;; de) ocr_lang=deu ;; el) ocr_lang=ell ;; es) ocr_lang=spa ;;
  et) ocr_lang=est ;; eu) ocr_lang=eus ;; fi) ocr_lang=fin ;; fr) ocr_lang=fra ;; ga) ocr_lang=gle ;;
  gl) ocr_lang=glg ;; hr) ocr_lang=hrv ;; hu) ocr_lang=hun ;; id) ocr_lang=ind ;; is) ocr_lang=isl ;;
  it) ocr_lang=ita ;; ja) ocr_lang=jpn ;; ko) ocr_lang=kor ;; lt) ocr_lang=lit ;; lv) ocr_lang=lav ;;
  nl) ocr_lang=nld ;; nb | nn | no) ocr_lang=nor ;; pl) ocr_lang=pol ;; pt) ocr_lang=por ;;
  ro) ocr_lang=ron ;; ru) ocr_lang=rus ;; sk) ocr_lang=slk ;; sl) ocr_lang=slv ;; sq) ocr_lang=sqi ;;
  sr) ocr_lang=srp ;; sv) ocr_lang=swe ;; tr) ocr_lang=tur ;; uk) ocr_lang=ukr ;; vi) ocr_lang=vie ;;
  *) ocr_lang="" ;;
esac
if [ -n "$ocr_lang" ] && apt-cache show "tesseract-ocr-$ocr_lang" >/dev/null 2>&1; then
  PACKAGES+=("tesseract-ocr-$ocr_lang")
fi

if [ "$packaging" -eq 1 ]; then
  PACKAGES+=(
    # the .deb: dpkg-shlibdeps for the dependencies, fakeroot-free ownership through CPack
    dpkg-dev file binutils
    # checks of the package, its manual pages and its AppStream metadata
    lintian man-db groff-base appstream zsh
    # a fresh Debian 12 to install the package into (scripts/check-package.sh)
    debootstrap debian-archive-keyring
  )
fi

if [ "$fixtures" -eq 1 ]; then
  PACKAGES+=(
    # office documents, converted from flat OpenDocument sources, and their own text export
    libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui
    # Word and Excel packages written by Python libraries; PDFs with forms and annotations
    python3-docx python3-openpyxl python3-reportlab python3-cairo
    # PDFs from TeX (Type 1 and Type 3 fonts, dvipdfmx), groff and ghostscript
    texlive-latex-base texlive-fonts-recommended texlive-binaries groff ghostscript
    # the reference texts reading is measured against
    poppler-utils antiword
    # archives and PDF rewriting
    qpdf p7zip-full
    # the text recognition command that reading pictures is measured against, and the Python
    # imaging library the test pictures and the measured pages are drawn with
    # (tests/fixtures/pictures/make_pictures.py, bench/ocr_pages.py)
    tesseract-ocr python3-pil
    # heif-enc, which made the HEIF test pictures (tests/fixtures/pictures/make_heic.py)
    libheif-examples
  )
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
