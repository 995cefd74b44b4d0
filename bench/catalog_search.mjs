// The fixture catalog in the browser's place, run in node: what a first search costs on the wire
// (the index is all it needs), how long the index takes to become searchable groups, and one
// keystroke of search over the whole catalog, typed letter by letter.
// Run after a build (public/catalog/ is its output): node bench/catalog_search.mjs
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { sampleShow } from '../web/model/builtins.js';
import { profileGroups } from '../web/model/catalog_groups.js';
import { catalogFromIndex } from '../web/model/catalog_index.js';
import { prepareSearch, searchGroups } from '../web/model/catalog_search.js';

const catalogDir = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'public', 'catalog');
const indexBytes = fs.readFileSync(path.join(catalogDir, 'index.json'));
const shards = fs
  .readdirSync(catalogDir)
  .filter((name) => /^ofl-.*\.json$/.test(name))
  .map((name) => fs.readFileSync(path.join(catalogDir, name)));
const shardSizes = shards.map((bytes) => bytes.length);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;
console.log(
  `First search on the wire (index only): ${kb(indexBytes.length)} as stored, ` +
    `${kb(gzipSync(indexBytes).length)} gzip (aim < 250 KB gzip)`,
);
const shardGzip = shards.map((bytes) => gzipSync(bytes).length);
console.log(
  `Opening one model adds its shard: ${shardSizes.length} shards, largest ${kb(Math.max(...shardSizes))} ` +
    `(${kb(Math.max(...shardGzip))} gzip), median ${kb(median(shardSizes))}`,
);

const time = (run) => {
  const start = performance.now();
  const result = run();
  return [performance.now() - start, result];
};

// Opening "All profiles": parse, merge the built-in entries, build the groups and their search
// texts. The first round runs cold, as on a page that has just loaded.
const loads = [];
let groups;
for (let round = 0; round < 20; round++) {
  const [ms, made] = time(() =>
    prepareSearch(
      profileGroups(
        sampleShow().profiles,
        catalogFromIndex(JSON.parse(indexBytes.toString('utf8'))).fixtures,
      ),
    ),
  );
  loads.push(ms);
  groups = made;
}
console.log(
  `Index to searchable groups (${groups.length} groups): first ${loads[0].toFixed(2)} ms, then median ${median(loads).toFixed(2)} ms`,
);
const [first] = time(() => searchGroups(groups, 'c'));
console.log(`First keystroke after that: ${first.toFixed(2)} ms`);

const typed = [
  'chauvet slimpar 7ch',
  'europe 105',
  'elation seven par 7ch',
  'dimmer pack 8ch',
  'moving head',
  'martin mac aura',
];
const keystrokes = [];
for (let round = 0; round < 10; round++) {
  for (const query of typed) {
    for (let length = 1; length <= query.length; length++)
      keystrokes.push(time(() => searchGroups(groups, query.slice(0, length)))[0]);
  }
}
keystrokes.sort((a, b) => a - b);
const at = (p) => keystrokes[Math.min(keystrokes.length - 1, Math.floor(p * keystrokes.length))];
console.log(
  `One keystroke over the whole catalog (${keystrokes.length} keystrokes): median ${at(0.5).toFixed(2)} ms, ` +
    `p99 ${at(0.99).toFixed(2)} ms, max ${keystrokes.at(-1).toFixed(2)} ms (aim < 16 ms; node, no throttling)`,
);
