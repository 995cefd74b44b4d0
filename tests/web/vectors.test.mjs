// Plays every case table under tests/vectors/ against the JavaScript side of each rule.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const vectorsDir = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'vectors');

// The JavaScript side of each table's function: every module in vector-functions/ exports
// `functions`, a map from a table's function name to (input) => result.
const functionsDir = path.join(path.dirname(fileURLToPath(import.meta.url)), 'vector-functions');
const functions = {};
for (const file of fs
  .readdirSync(functionsDir)
  .filter((name) => name.endsWith('.mjs'))
  .sort()) {
  const module = await import(pathToFileURL(path.join(functionsDir, file)).href);
  for (const [name, run] of Object.entries(module.functions)) {
    if (Object.hasOwn(functions, name)) throw new Error(`${file}: ${name} is defined twice`);
    functions[name] = run;
  }
}

function* tableFiles(dir) {
  for (const entry of fs
    .readdirSync(dir, { withFileTypes: true })
    .sort((a, b) => a.name.localeCompare(b.name))) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) yield* tableFiles(full);
    else if (entry.name.endsWith('.json')) yield full;
  }
}

function asJson(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}

function unescapeToken(token) {
  return token.replace(/~1/g, '/').replace(/~0/g, '~');
}

function applyPatch(document, pointer, value) {
  const tokens = pointer.slice(1).split('/').map(unescapeToken);
  let parent = document;
  for (const token of tokens.slice(0, -1)) {
    if (parent[token] === undefined && !Array.isArray(parent)) parent[token] = {};
    parent = parent[token];
  }
  const last = tokens.at(-1);
  const erase = value !== null && typeof value === 'object' && value.$delete === true;
  if (Array.isArray(parent)) {
    if (last === '-') parent.push(value);
    else if (erase) parent.splice(Number(last), 1);
    else parent[Number(last)] = value;
  } else if (erase) {
    delete parent[last];
  } else {
    parent[last] = value;
  }
}

function resolveFixtures(input, fixtures) {
  if (Array.isArray(input)) return input.map((item) => resolveFixtures(item, fixtures));
  if (input === null || typeof input !== 'object') return input;
  if (Object.hasOwn(input, '$fixture')) {
    if (!Object.hasOwn(fixtures, input.$fixture)) throw new Error(`unknown fixture ${input.$fixture}`);
    const document = resolveFixtures(structuredClone(fixtures[input.$fixture]), fixtures);
    for (const [pointer, value] of Object.entries(input.patch ?? {})) applyPatch(document, pointer, value);
    return document;
  }
  return Object.fromEntries(Object.entries(input).map(([k, v]) => [k, resolveFixtures(v, fixtures)]));
}

// One test per case, named "<table> › <case name>", so that a single case (or a whole table) runs
// with node --test --test-name-pattern="<case name>" tests/web/
for (const file of tableFiles(vectorsDir)) {
  const table = JSON.parse(fs.readFileSync(file, 'utf8'));
  const name = path.relative(vectorsDir, file);
  const run = functions[table.function];
  // The browser's show model arrives with the interface; until a rule exists here its table is
  // reported as skipped, by name. The C++ suite fails on any table it cannot run.
  if (!run) {
    test(name, { skip: `${table.function} is not built in JavaScript yet` }, () => {});
    continue;
  }
  if (!Array.isArray(table.cases) || table.cases.length === 0) {
    test(name, () => assert.fail('no cases'));
    continue;
  }
  const fixtures = table.fixtures ?? {};
  for (const testCase of table.cases) {
    test(`${name} › ${testCase.name}`, () => {
      assert.ok('expected' in testCase !== 'error' in testCase, 'needs expected or error');
      const input = resolveFixtures(testCase.input, fixtures);
      if ('expected' in testCase) {
        // Compared as JSON values: -0 and 0 are the same number, as in the C++ runner. An expected
        // result may be written as a fixture plus a patch, like an input.
        assert.deepEqual(asJson(run(input)), asJson(resolveFixtures(testCase.expected, fixtures)));
      } else {
        assert.throws(() => run(input), { message: testCase.error });
      }
    });
  }
}
