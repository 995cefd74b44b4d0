#!/usr/bin/env python3
"""Assembles the booth package into a ZIP archive: the runtime at runtime/<name>, the entry marker
files, public/ and the build record. Entries are regular files only, deflated, in path order."""
import argparse
import datetime
import json
import pathlib
import re
import zipfile

MARKERS = {
    "lib/desktop": "Pellora Lighting Booth: desktop entry (release selector, supervisor, managed booth)\n",
    "lib/console": "Pellora Lighting Booth: console entry\n",
    "server": "Pellora Lighting Booth: stand-alone console entry\n",
}


def runtime_name(layout_header):
    # The one place that names the runtime is the C++ package layout; read it from there.
    text = pathlib.Path(layout_header).read_text()
    match = re.search(r'kRuntimeName\s*=\s*"([^"]+)"', text)
    if not match:
        raise SystemExit(f"kRuntimeName not found in {layout_header}")
    return match.group(1)


def add(archive, name, data, executable=False):
    info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
    info.create_system = 3  # Unix: the reader checks the file type in the mode bits
    info.external_attr = (0o100755 if executable else 0o100644) << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    archive.writestr(info, data, compresslevel=6)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--output", required=True)
    parser.add_argument("--revision-file", required=True)
    parser.add_argument("--layout-header", required=True)
    parser.add_argument("--runtime", required=True)
    parser.add_argument("--executable-suffix", default="")
    parser.add_argument("--public", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--target", default="")
    parser.add_argument("--in-app-updates", action="store_true")
    args = parser.parse_args()

    revision = pathlib.Path(args.revision_file).read_text().strip()
    record = {
        "revision": revision,
        "version": args.version,
        "date": datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0).isoformat(),
    }
    if args.target:
        record["target"] = args.target
    record["inAppUpdates"] = bool(args.in_app_updates)

    files = {"booth-build.json": (json.dumps(record, indent=2) + "\n").encode(), **{
        name: text.encode() for name, text in MARKERS.items()}}
    public = pathlib.Path(args.public)
    for path in public.rglob("*"):
        if path.is_file() and not path.is_symlink():
            files["public/" + path.relative_to(public).as_posix()] = path.read_bytes()
    runtime_entry = "runtime/" + runtime_name(args.layout_header) + args.executable_suffix
    files[runtime_entry] = pathlib.Path(args.runtime).read_bytes()

    output = pathlib.Path(args.output)
    partial = output.with_suffix(".partial")
    with zipfile.ZipFile(partial, "w") as archive:
        for name in sorted(files):
            add(archive, name, files[name], executable=name == runtime_entry)
    partial.replace(output)


if __name__ == "__main__":
    main()
