#!/bin/sh
# The real-document corpus of bench/pdf_real_bench: the PDFs that a few of Debian's documentation
# packages ship (pdfTeX, LuaTeX, xdvipdfmx, Distiller and Ghostscript output), unpacked from the
# packages without installing them, into a folder of its own. The tools the benchmark compares with
# and checks with (qpdf, pdftotext) are installed when they are missing.
#
#   bench/pdf_real_corpus.sh DIR      prints the folder of PDFs (DIR/pdfs)
#
# A finished corpus (its marker file) is reused; a folder that is neither empty nor a corpus is left
# alone.
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 DIR" >&2
    exit 2
fi
dir=$1
marker="$dir/.ondrel-pdf-corpus"
packages="texlive-latex-base-doc texlive-latex-recommended-doc texlive-metapost-doc texlive-fonts-recommended-doc gnuplot-doc octave-doc"

need_tools=""
command -v qpdf >/dev/null 2>&1 || need_tools="$need_tools qpdf"
command -v pdftotext >/dev/null 2>&1 || need_tools="$need_tools poppler-utils"
if [ -n "$need_tools" ]; then
    echo "installing$need_tools" >&2
    apt-get install -y --no-install-recommends $need_tools >&2 ||
        { apt-get update >&2 && apt-get install -y --no-install-recommends $need_tools >&2; }
fi

if [ -f "$marker" ]; then
    echo "$dir/pdfs"
    exit 0
fi
if [ -d "$dir" ] && [ -n "$(ls -A "$dir")" ]; then
    echo "$dir is not empty and holds no corpus; leaving it alone" >&2
    exit 1
fi

mkdir -p "$dir/debs" "$dir/unpacked" "$dir/pdfs"
# The packages only come as files here: nothing is installed and their dependencies are not needed.
(cd "$dir/debs" && { apt-get download $packages >&2 || { apt-get update >&2 && apt-get download $packages >&2; }; })
for deb in "$dir"/debs/*.deb; do
    dpkg-deb -x "$deb" "$dir/unpacked"
done
# Flat names, numbered in a fixed order so that a run over the first N documents is repeatable.
find "$dir/unpacked" -type f -name '*.pdf' | LC_ALL=C sort | {
    n=0
    while IFS= read -r f; do
        n=$((n + 1))
        cp "$f" "$dir/pdfs/$(printf %04d "$n")-$(basename "$f")"
    done
}
rm -rf "$dir/debs" "$dir/unpacked"
touch "$marker"
echo "$dir/pdfs"
