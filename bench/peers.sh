#!/usr/bin/env bash
# Whole commands as the page runs them, through tools/kestravon-invoke, against
# their peers in one hyperfine call per operation, on a generated corpus:
#   alien_apply of archive A (20,000 small members) into a server holding only
#     the script's manifest                          vs  unzip -o -q
#   read_config_diff, 50,000 lines, 1 % changed      vs  diff --minimal
#   read_config_diff, two unrelated 200,000-line texts of single hex digits,
#     where both sides bound their search            vs  diff
#   scan_resources, 1,000 resources, 100,000 files   vs  rg -j1 and rg on every core
#   analyze_zip of A                                 vs  zipinfo
#   apply_update of archive U (one script of 2,000 files) over its installed
#     copy, backup included                          vs  cp -a of the script
#                                                        aside plus unzip -o
#                                                        of U over the script
#   alien_analyze and alien_apply of archive M (600 resources) against a server
#     of 3,000 resources                             vs  one scan_resources
#                                                        of that server, and
#                                                        alien_apply vs cp -a
#                                                        of the 600 folders it
#                                                        backs up, then sync
# Prints the medians, the ratios and the load average before and after.
#   bench/peers.sh [BUILD_DIR] [RUNS] [ROWS]
# RUNS defaults to 10; ROWS is a comma-separated choice of apply, diff, bound,
# scan, zip, update and multi (default all of them), and only their part of
# the corpus is written.
# Needs hyperfine, rg, unzip, zip, zipinfo, diff and python3 (scripts/bootstrap).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
runs=${2:-10}
rows=${3:-apply,diff,bound,scan,zip,update,multi}
for row in ${rows//,/ }; do
  case $row in apply | diff | bound | scan | zip | update | multi) ;; *) echo "peers: unknown row $row" >&2; exit 1 ;; esac
done
want() { [[ ",$rows," == *",$1,"* ]]; }
export KESTRAVON_BUILD_DIR=$build
invoke="$top/tools/kestravon-invoke"
cmake --build "$build" --target kestravon-invoke-bin >/dev/null
for tool in hyperfine rg unzip zip zipinfo diff python3; do
  command -v "$tool" >/dev/null || { echo "peers: $tool is missing; run scripts/bootstrap" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kestravon_peers_XXXXXX")
trap 'rm -rf "$work"' EXIT
# Backups and settings of the runs stay in the corpus folder.
export APPDATA="$work/appdata"

echo "peers: writing the corpus" >&2
python3 - "$work" "$rows" <<'PY'
import os, sys, random
work = sys.argv[1]
rows = sys.argv[2].split(",")

def put(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())

def lua_text(size, seed):
    out, line = [], 0
    total = 0
    while total < size:
        s = f"local value_{line} = GetConvar('setting_{seed}', '{line * 31 + seed}') -- comment\n"
        out.append(s); total += len(s); line += 1
    return "".join(out)

def blob(size, seed):
    state = (2166136261 ^ seed) & 0xFFFFFFFF
    out = bytearray(size)
    for i in range(size):
        state = (state * 16777619 + 1) & 0xFFFFFFFF
        out[i] = state >> 24
    out[0:4] = b"FXAP"
    return bytes(out)

# The scan's server: 1,000 resources of 100 files in 20 category folders.
blobs = {}
res_root = os.path.join(work, "scan", "resources")
for r in range(1000 if "scan" in rows else 0):
    category = os.path.join(res_root, f"[cat{r % 20}]")
    if r % 3 == 0:
        category = os.path.join(category, "[nested]")
    res = os.path.join(category, f"res{r}")
    put(os.path.join(res, "fxmanifest.lua"),
        f"fx_version 'cerulean'\ngame 'gta5'\nname 'Resource {r}'\nversion '1.{r % 10}.0'\n")
    files = 1
    folders = ["client", "server", "shared", "modules/core/lib"]
    for f in range(60):
        path = os.path.join(res, folders[f % 4], f"file{f}.lua")
        put(path, blob(8192, r * 100 + f) if f % 12 == 0 else lua_text(1500 + (f % 7) * 400, r + f))
        files += 1
    put(os.path.join(res, "config.lua"), lua_text(3000, r))
    put(os.path.join(res, "sql", "install.sql"), f"CREATE TABLE IF NOT EXISTS res{r} (id INT);\n")
    put(os.path.join(res, "locales", "en.json"), '{"hello": "world"}\n')
    files += 3
    f = 0
    while files < 100:
        d = "html/assets" if f % 2 else "stream"
        put(os.path.join(res, d, f"asset{f}" + (".js" if f % 2 else ".ytd")), "x" * (512 + f))
        f += 1
        files += 1

# Archive A: one resource of 20,000 small Lua and JSON files in 350 folders.
a = os.path.join(work, "a", "garage")
put(os.path.join(a, "fxmanifest.lua"), "fx_version 'cerulean'\ngame 'gta5'\nname 'garage'\nversion '2.0.0'\n")
selected = ["fxmanifest.lua"]
for f in range(1, 20000 if "apply" in rows or "zip" in rows else 1):
    rel = f"dir{f % 50}/sub{f % 7}/file{f}" + (".lua" if f % 5 else ".json")
    put(os.path.join(a, rel), "".join(f"print('file {f} line {line}')\n" for line in range(6 + f % 40)))
    selected.append(rel)
import json
with open(os.path.join(work, "apply_args.json"), "w") as out:
    json.dump({"serverPath": os.path.join(work, "apply"), "zipPath": os.path.join(work, "a.zip"),
               "selectedFiles": selected, "mergedConfigs": {}, "resourceFolders": ["garage"]}, out)

# The configuration pair: 50,000 lines, 1 % replaced, inserted or deleted.
rng = random.Random(7)
keys = ["Config.Locale", "Config.Price", "Config.Blip", "Config.Marker", "Config.Job"]
def config_line(i):
    return f"{keys[rng.randrange(5)]}[{i}] = {rng.randrange(100000)}\n"
old, new = [], []
for i in range(50000):
    line = "\n" if i % 10 == 9 else ("}\n" if i % 10 == 8 else config_line(i))
    old.append(line)
    roll = rng.randrange(300)
    if roll == 0:
        new.append(config_line(-i))
    elif roll == 1:
        new.append(line); new.append(config_line(-i))
    elif roll != 2:
        new.append(line)
put(os.path.join(work, "diff", "resources", "garage", "fxmanifest.lua"), "name 'garage'\n")
put(os.path.join(work, "diff", "resources", "garage", "config.lua"), "".join(old))
put(os.path.join(work, "b", "garage", "fxmanifest.lua"), "name 'garage'\n")
put(os.path.join(work, "b", "garage", "config.lua"), "".join(new))

# The bounded pair: two unrelated texts of 200,000 single hex digits.
if "bound" in rows:
    rng = random.Random(16)
    for side in ("old", "new"):
        digits = "".join(f"{rng.randrange(16):x}\n" for _ in range(200000))
        put(os.path.join(work, "bound", side, "resources", "garage", "fxmanifest.lua"), "name 'garage'\n")
        put(os.path.join(work, "bound", side, "resources", "garage", "config.lua"), digits)

# Archive U: one script of 2,000 files, every one changed, over its installed copy.
if "update" in rows:
    for f in range(2000):
        rel = "fxmanifest.lua" if f == 0 else f"dir{f % 20}/sub{f % 5}/file{f}" + (".lua" if f % 4 else ".js")
        for side, version in (("installed", "1.0.0"), ("new", "1.1.0")):
            text = f"version '{version}'\n" if f == 0 else lua_text(1200 + (f % 9) * 300, f + len(version))
            put(os.path.join(work, "update", side, "shopui", rel), text + f"-- {version}\n")
    manifest = {"script_slug": "shopui", "previous_version": "1.0.0", "new_version": "1.1.0",
                "changed_files": [], "protected_files": [], "sql_required": False, "sql_files": [],
                "force_replace": True}
    with open(os.path.join(work, "update_args.json"), "w") as out:
        json.dump({"serverPath": os.path.join(work, "update", "server"),
                   "zipPath": os.path.join(work, "update.zip"), "manifest": manifest}, out)

# Server S: 3,000 resources of 20 files in 30 category folders; archive M: 600
# of them, each with a changed client file and a new one.
if "multi" in rows:
    names, selected = [], []
    for r in range(3000):
        res = os.path.join(work, "multi", "server", "resources", f"[cat{r % 30}]", f"mres{r}")
        put(os.path.join(res, "fxmanifest.lua"), f"fx_version 'cerulean'\nname 'mres{r}'\nversion '1.0.0'\n")
        for f in range(19):
            put(os.path.join(res, ["client", "server", "shared"][f % 3], f"file{f}.lua"), lua_text(900 + f * 50, r + f))
        if r % 5:
            continue
        name = f"mres{r}"
        names.append(name)
        arc = os.path.join(work, "multi", "archive", name)
        put(os.path.join(arc, "fxmanifest.lua"), f"fx_version 'cerulean'\nname '{name}'\nversion '1.1.0'\n")
        for f in range(19):
            text = lua_text(900 + f * 50, r + f) + ("-- changed\n" if f == 0 else "")
            put(os.path.join(arc, ["client", "server", "shared"][f % 3], f"file{f}.lua"), text)
        put(os.path.join(arc, "client", "added.lua"), "print('new')\n")
        selected += [f"{name}/fxmanifest.lua", f"{name}/client/file0.lua", f"{name}/client/added.lua"]
    server = os.path.join(work, "multi", "server")
    with open(os.path.join(work, "multi_analyze.json"), "w") as out:
        json.dump({"serverPath": server, "zipPath": os.path.join(work, "multi.zip"), "scriptSlug": names[0]}, out)
    # The folders alien_apply backs up, for the copy that shows what backing
    # them up costs a plain copy.
    with open(os.path.join(work, "multi_folders.txt"), "w") as out:
        out.write("".join(os.path.join(server, "resources", f"[cat{int(n[4:]) % 30}]", n) + "\n" for n in names))
    with open(os.path.join(work, "multi_apply.json"), "w") as out:
        json.dump({"serverPath": server, "zipPath": os.path.join(work, "multi.zip"), "selectedFiles": selected,
                   "mergedConfigs": {}, "resourceFolders": names}, out)
PY
if want apply || want zip; then (cd "$work/a" && zip -q -r "$work/a.zip" garage); fi
if want update; then (cd "$work/update/new" && zip -q -r "$work/update.zip" shopui); fi
if want multi; then (cd "$work/multi/archive" && zip -q -r "$work/multi.zip" .); fi
(cd "$work/b" && zip -q -r "$work/b.zip" garage)
printf '{"serverPath":"%s","zipPath":"%s","filePath":"garage/config.lua"}' "$work/diff" "$work/b.zip" >"$work/diff_args.json"
if want bound; then
  (cd "$work/bound/new/resources" && zip -q -r "$work/bound.zip" garage)
  printf '{"serverPath":"%s","zipPath":"%s","filePath":"garage/config.lua"}' "$work/bound/old" "$work/bound.zip" \
    >"$work/bound_args.json"
fi

# Each apply starts from a server holding only the script's manifest, and no backups.
reset_apply="rm -rf '$work/apply' '$work/peer' '$APPDATA' && mkdir -p '$work/apply/resources/garage' '$work/peer/resources' && cp '$work/a/garage/fxmanifest.lua' '$work/apply/resources/garage/'"

# Each update starts from the installed copy, on disk as a server's files are,
# and no backups; its peer does the same job without the safety: it copies the
# script aside and unpacks the archive over the installed script.
reset_update="rm -rf '$work/update/server' '$work/update/peer' '$APPDATA' && mkdir -p '$work/update/server/resources' '$work/update/peer' && cp -a '$work/update/installed/shopui' '$work/update/server/resources/' && sync"
# Each foreign apply starts with no backups; the files it writes are the same every time.
reset_multi="rm -rf '$APPDATA' '$work/multi/copies' && sync"

echo "peers: load average before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
hf=(hyperfine --style basic --runs "$runs" --warmup 2)
want apply && "${hf[@]}" --export-json "$work/apply.json" --prepare "$reset_apply" \
  -n alien_apply "'$invoke' alien_apply - < '$work/apply_args.json'" \
  -n 'unzip -o -q' "unzip -o -q '$work/a.zip' -d '$work/peer/resources'"
want diff && "${hf[@]}" --export-json "$work/diff.json" \
  -n read_config_diff "'$invoke' read_config_diff - < '$work/diff_args.json'" \
  -n 'diff --minimal' "diff --minimal '$work/diff/resources/garage/config.lua' '$work/b/garage/config.lua' > /dev/null; [ \$? -le 1 ]"
want bound && "${hf[@]}" --export-json "$work/bound.json" \
  -n 'read_config_diff (bounded)' "'$invoke' read_config_diff - < '$work/bound_args.json'" \
  -n diff "diff '$work/bound/old/resources/garage/config.lua' '$work/bound/new/resources/garage/config.lua' > /dev/null; [ \$? -le 1 ]"
want scan && "${hf[@]}" --export-json "$work/scan.json" \
  -n scan_resources "'$invoke' scan_resources '{\"serverPath\":\"$work/scan\"}'" \
  -n 'rg -j1' "rg -j1 --no-ignore -c -g '*.lua' '^version' '$work/scan/resources'" \
  -n 'rg' "rg --no-ignore -c -g '*.lua' '^version' '$work/scan/resources'"
want zip && "${hf[@]}" --export-json "$work/zip.json" \
  -n analyze_zip "'$invoke' analyze_zip '{\"zipPath\":\"$work/a.zip\"}'" \
  -n zipinfo "zipinfo '$work/a.zip'"
want update && "${hf[@]}" --export-json "$work/update.json" --prepare "$reset_update" \
  -n apply_update "'$invoke' apply_update - < '$work/update_args.json'" \
  -n 'cp -a + unzip -o -q' "cp -a '$work/update/server/resources/shopui' '$work/update/peer/shopui' && unzip -o -q '$work/update.zip' -d '$work/update/server/resources'"
want multi && "${hf[@]}" --export-json "$work/multi.json" --prepare "$reset_multi" \
  -n alien_analyze "'$invoke' alien_analyze - < '$work/multi_analyze.json'" \
  -n alien_apply "'$invoke' alien_apply - < '$work/multi_apply.json'" \
  -n 'scan_resources (3,000)' "'$invoke' scan_resources '{\"serverPath\":\"$work/multi/server\"}'" \
  -n 'cp -a + sync (600 folders)' "mkdir '$work/multi/copies' && xargs -d '\\n' cp -a -t '$work/multi/copies' < '$work/multi_folders.txt' && sync"
echo "peers: load average after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2

python3 - "$work" "$rows" <<'PY'
import json, os, sys
work = sys.argv[1]
wanted = sys.argv[2].split(",")
def medians(name):
    with open(os.path.join(work, name + ".json")) as f:
        return {r["command"]: r["median"] for r in json.load(f)["results"]}
rows = [("apply", "alien_apply", ["unzip -o -q"], 0.7),
        ("update", "apply_update", ["cp -a + unzip -o -q"], 0.7),
        ("multi", "alien_analyze", ["scan_resources (3,000)"], 4.0),
        ("multi", "alien_apply", ["cp -a + sync (600 folders)", "scan_resources (3,000)"], 4.0),
        ("diff", "read_config_diff", ["diff --minimal"], 1.5),
        ("bound", "read_config_diff (bounded)", ["diff"], 1.5),
        ("scan", "scan_resources", ["rg -j1", "rg"], 1.0),
        ("zip", "analyze_zip", ["zipinfo"], 0.5)]
print("| operation | program | peer | ratio | goal |")
print("|---|---|---|---|---|")
for file, program, peers, goal in rows:
    if file not in wanted:
        continue
    m = medians(file)
    peer = "; ".join(f"`{p}` {m[p]:.3f} s" for p in peers)
    ratio = "; ".join(f"{m[program] / m[p]:.2f}" for p in peers)
    print(f"| `{program}` | {m[program]:.3f} s | {peer} | {ratio} | ≤ {goal} against `{peers[-1]}` |")
PY
