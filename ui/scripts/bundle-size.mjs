// Prints the size of every file of a built page (before compression) and the
// total of its JavaScript, against the 150 KB goal.
//   node scripts/bundle-size.mjs [DIST_DIR]   (default: dist)
import { readdirSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';

const dist = process.argv[2] ?? 'dist';
const goal = 150 * 1024;

function files(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? files(path) : [path];
  });
}

const rows = files(dist).map((path) => ({ path: relative(dist, path), bytes: statSync(path).size }));
rows.sort((a, b) => b.bytes - a.bytes);
for (const { path, bytes } of rows) console.log(`${String(bytes).padStart(9)}  ${path}`);
const js = rows.filter((r) => r.path.endsWith('.js')).reduce((sum, r) => sum + r.bytes, 0);
const all = rows.reduce((sum, r) => sum + r.bytes, 0);
console.log(`JavaScript: ${js} bytes (${(js / 1024).toFixed(1)} KB; goal under ${goal / 1024} KB: ${js < goal ? 'met' : 'NOT met'})`);
console.log(`All files: ${all} bytes in ${rows.length} files`);
process.exitCode = js < goal ? 0 : 1;
