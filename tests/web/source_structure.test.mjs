// The shape of the source tree, kept by test: C++ includes point down the module order that
// src/CMakeLists.txt declares, HTTP statuses stay in the server, and every show rule or playback
// module of the browser has its console twin of the same name (and the other way round).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join, relative, basename, extname } from 'node:path';

const root = new URL('../..', import.meta.url).pathname;
const src = join(root, 'src');

function filesUnder(folder, extensions) {
  const found = [];
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) found.push(...filesUnder(path, extensions));
    else if (extensions.includes(extname(name))) found.push(path);
  }
  return found;
}

// module → the modules it may use: those it names in src/CMakeLists.txt and, through them, theirs.
export function moduleOrder(cmakeText) {
  const direct = new Map();
  for (const match of cmakeText.matchAll(/^pellora_module\(([^)]*)\)/gms)) {
    const [name, ...deps] = match[1].split(/\s+/).filter(Boolean);
    direct.set(
      name,
      deps.filter((dep) => dep.startsWith('pellora_')).map((dep) => dep.slice('pellora_'.length)),
    );
  }
  const reachable = new Map();
  const reach = (name) => {
    if (reachable.has(name)) return reachable.get(name);
    const all = new Set([name]);
    for (const dep of direct.get(name) ?? []) for (const inner of reach(dep)) all.add(inner);
    reachable.set(name, all);
    return all;
  };
  for (const name of direct.keys()) reach(name);
  return reachable;
}

// Every `#include "module/…"` of a module's sources that the module order does not allow.
export function includesAgainstTheOrder(order, sources) {
  const wrong = [];
  for (const { path, text } of sources) {
    const module = path.split('/')[0];
    const allowed = order.get(module);
    if (!allowed) continue; // src/main: the programs, above every module
    for (const match of text.matchAll(/^#include "([^/"]+)\//gm)) {
      if (!allowed.has(match[1])) wrong.push(`${path} includes ${match[1]}/`);
    }
  }
  return wrong;
}

function cppSources() {
  return filesUnder(src, ['.cpp', '.hpp']).map((path) => ({
    path: relative(src, path),
    text: readFileSync(path, 'utf8'),
  }));
}

test('C++ includes follow the module order of src/CMakeLists.txt', () => {
  const order = moduleOrder(readFileSync(join(src, 'CMakeLists.txt'), 'utf8'));
  assert.ok(order.get('server').has('output'), 'the order is read');
  assert.deepEqual(includesAgainstTheOrder(order, cppSources()), []);
});

test('the module order check names an include that points up or sideways', () => {
  const order = moduleOrder(
    'pellora_module(common Boost::json)\npellora_module(platform pellora_common)\n' +
      'pellora_module(show pellora_common)\npellora_module(playback pellora_show)\n',
  );
  const sources = [
    { path: 'playback/engine.cpp', text: '#include "show/scenes.hpp"\n#include "common/json.hpp"\n' },
    { path: 'playback/clock.cpp', text: '#include "platform/fine_timers.hpp"\n' },
    { path: 'show/scenes.cpp', text: '#include "playback/engine.hpp"\n' },
  ];
  assert.deepEqual(includesAgainstTheOrder(order, sources), [
    'playback/clock.cpp includes platform/',
    'show/scenes.cpp includes playback/',
  ]);
});

test('only the server and the desktop process know HTTP statuses', () => {
  const outside = cppSources()
    .filter(({ text }) => /\bHttpError\b/.test(text))
    .map(({ path }) => path)
    .filter((path) => !path.startsWith('server/') && !path.startsWith('desktop/'));
  assert.deepEqual(outside, []);
});

// Deliberate differences between the two sides, each with its reason.
const CATALOG_ONLY = 'the fixture catalog is read by the browser alone; the console only serves its files';
const mirrorExceptions = {
  'web/model/catalog_beams.js': CATALOG_ONLY,
  'web/model/catalog_groups.js': CATALOG_ONLY,
  'web/model/catalog_index.js': CATALOG_ONLY,
  'web/model/catalog_loader.js': CATALOG_ONLY,
  'web/model/catalog_manufacturer.js': CATALOG_ONLY,
  'web/model/catalog_profiles.js': CATALOG_ONLY,
  'web/model/catalog_save.js': CATALOG_ONLY,
  'web/model/catalog_search.js': CATALOG_ONLY,
  'web/model/json.js': 'the console reads and prints JSON in src/common (json_parse, json_stringify)',
  'src/playback/cue_look.cpp': 'cue looks are prepared ahead of the engine lock, which only the console has',
  'src/playback/shared_engine.cpp': 'the engine shared with the output threads; the browser has one thread',
  'src/playback/handoff_look.cpp':
    'the look handed over across an update restart, which only the console makes',
};

function mirrorGaps() {
  const gaps = [];
  const pairs = [
    ['web/model', 'src/show'],
    ['web/engine', 'src/playback'],
  ];
  const stems = (folder, extension) =>
    readdirSync(join(root, folder))
      .filter((name) => extname(name) === extension)
      .map((name) => basename(name, extension));
  for (const [web, console] of pairs) {
    const browser = stems(web, '.js');
    const native = stems(console, '.cpp');
    for (const name of browser) {
      const path = `${web}/${name}.js`;
      if (!native.includes(name) && !mirrorExceptions[path])
        gaps.push(`${path} has no ${console}/${name}.cpp`);
    }
    for (const name of native) {
      const path = `${console}/${name}.cpp`;
      if (!browser.includes(name) && !mirrorExceptions[path]) gaps.push(`${path} has no ${web}/${name}.js`);
    }
  }
  return gaps;
}

test('each browser rule module has its console twin and each console one its browser twin', () => {
  assert.deepEqual(mirrorGaps(), []);
  const stale = Object.keys(mirrorExceptions).filter((path) => {
    try {
      return !statSync(join(root, path)).isFile();
    } catch {
      return true;
    }
  });
  assert.deepEqual(stale, [], 'every exception names a file that exists');
});
