// The show rules in web/model run in the browser, in node (the tests) and in any worker: they import
// only each other and touch neither the page nor the network.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const modelDir = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'web', 'model');
const modules = fs
  .readdirSync(modelDir)
  .filter((name) => name.endsWith('.js'))
  .sort();

const BROWSER_ONLY = [
  'document',
  'window',
  'navigator',
  'location',
  'localStorage',
  'sessionStorage',
  'fetch',
  'XMLHttpRequest',
  'WebSocket',
  'EventSource',
  'HTMLElement',
  'requestAnimationFrame',
  'indexedDB',
];

test('web/model modules import only each other', () => {
  for (const name of modules) {
    const text = fs.readFileSync(path.join(modelDir, name), 'utf8');
    const statements =
      /^(?:import|export)\s+(?:(?:\{[^}]*\}|\*(?:\s+as\s+\w+)?|\w+(?:\s*,\s*\{[^}]*\})?)\s+from\s+)?['"]([^'"]+)['"]/gm;
    for (const [, specifier] of text.matchAll(statements)) {
      assert.match(specifier, /^\.\/[a-z_]+\.js$/, `${name} imports ${specifier}`);
      assert.ok(
        modules.includes(specifier.slice(2)),
        `${name} imports ${specifier}, which is not a model module`,
      );
    }
    const code = text.replace(/\/\/.*$|\/\*[\s\S]*?\*\//gm, '');
    assert.doesNotMatch(code, /\bimport\s*\(/, `${name} loads a module at run time`);
  }
});

test('web/model modules use nothing of the page or the network', () => {
  for (const name of modules) {
    const code = fs.readFileSync(path.join(modelDir, name), 'utf8').replace(/\/\/.*$|\/\*[\s\S]*?\*\//gm, '');
    for (const global of BROWSER_ONLY) {
      assert.doesNotMatch(code, new RegExp(`(?<![.\\w'"])${global}\\b(?!['"])`), `${name} uses ${global}`);
    }
  }
});
