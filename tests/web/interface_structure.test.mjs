// The interface's import rules, read from the modules' import statements: the frame is the one
// module that draws screens, a screen reaches the rest of the interface only through the shell, the
// client state and the shared rules and engine, and no modules need each other in a circle.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const web = fileURLToPath(new URL('../../web/', import.meta.url));
const FRAME = 'app/shell/frame.js';
// The folders of web/app that are not screens: what the screens share, and the preview start-up.
const NOT_SCREENS = new Set(['shell', 'state', 'preview']);
// types.d.ts holds declarations only, which any module may name.
const SCREEN_MAY_IMPORT = ['app/shell/', 'app/state/', 'model/', 'engine/', 'types.js'];

/**
 * A module's relative imports as paths under web/: `code` those its statements load, `all` with the
 * JSDoc `import()` types as well.
 */
function importsOf(file) {
  const text = fs.readFileSync(path.join(web, file), 'utf8');
  const under = (matches) =>
    [...matches].map((match) => path.posix.normalize(path.posix.join(path.posix.dirname(file), match[1])));
  const code = under(text.matchAll(/(?:\bfrom\s*|^\s*import\s*)['"](\.{1,2}\/[^'"]+)['"]/gm));
  return { code, all: [...code, ...under(text.matchAll(/\bimport\(\s*['"](\.{1,2}\/[^'"]+)['"]\s*\)/g))] };
}

const modules = new Map(
  fs
    .readdirSync(path.join(web, 'app'), { recursive: true })
    .map((entry) => `app/${String(entry).split(path.sep).join('/')}`)
    .filter((file) => file.endsWith('.js'))
    .map((file) => [file, importsOf(file)]),
);

/** The screen folder a module belongs to, or null for the shared folders and the entry point. */
function screenOf(file) {
  const parts = file.split('/');
  return parts.length === 3 && !NOT_SCREENS.has(parts[1]) ? parts[1] : null;
}

const screens = new Set([...modules.keys()].map(screenOf).filter((screen) => screen !== null));

test('a screen imports only its own folder, the shell, the client state, the show rules and the engine', () => {
  const wrong = [];
  for (const [file, { all }] of modules) {
    const screen = screenOf(file);
    if (screen === null) continue;
    for (const target of all) {
      if (
        !target.startsWith(`app/${screen}/`) &&
        !SCREEN_MAY_IMPORT.some((folder) => target.startsWith(folder))
      )
        wrong.push(`${file} imports ${target}`);
    }
  }
  assert.deepEqual(wrong, []);
});

test('the frame is the one module that imports screens, and it draws every screen', () => {
  const wrong = [];
  for (const [file, { all }] of modules) {
    if (file === FRAME) continue;
    for (const target of all) {
      const screen = screenOf(target);
      if (screen !== null && screen !== screenOf(file)) wrong.push(`${file} imports ${target}`);
    }
  }
  assert.deepEqual(wrong, []);
  const drawn = new Set(modules.get(FRAME).code.map(screenOf));
  assert.deepEqual(
    [...screens].filter((screen) => !drawn.has(screen)),
    [],
  );
  assert.ok(screens.size > 0, 'no screen folder found');
});

// Types may refer back and forth; only a circle of loaded modules makes one run before the other.
test('no interface modules load each other in a circle', () => {
  const done = new Set();
  const trail = [];
  /** @returns {string[] | null} the first circle reached from `file` */
  function circleFrom(file) {
    const open = trail.indexOf(file);
    if (open >= 0) return [...trail.slice(open), file];
    if (done.has(file) || !modules.has(file)) return null;
    trail.push(file);
    for (const target of modules.get(file).code) {
      const circle = circleFrom(target);
      if (circle) return circle;
    }
    trail.pop();
    done.add(file);
    return null;
  }
  for (const file of modules.keys()) assert.deepEqual(circleFrom(file), null);
});
