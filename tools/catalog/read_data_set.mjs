// Reads the Open Fixture Library data set as it lies on disk: the revision, the licence, the
// manufacturers and every definition file, which is either a fixture or a redirect to another one.
import fs from 'node:fs';
import path from 'node:path';

/**
 * @typedef {{ key: string, manufacturerKey: string, definition: any }} FixtureFile
 * @typedef {{ key: string, manufacturerKey: string, name: string, redirectTo: string, reason: string }} RedirectFile
 * @typedef {{ revision: string, license: string, manufacturers: Record<string, { name: string }>,
 *   fixtures: FixtureFile[], redirects: RedirectFile[], unreadable: { key: string, reason: string }[] }} DataSet
 */

/** The data set's revision: the first line of COMMIT, 40 lower-case hexadecimal digits. */
export function readRevision(root) {
  const first = fs.readFileSync(path.join(root, 'COMMIT'), 'utf8').split('\n')[0].trim();
  if (!/^[0-9a-f]{40}$/.test(first))
    throw new Error(`${root}/COMMIT does not start with a 40-digit revision`);
  return first;
}

/**
 * Every definition in a stable order (by key), so that two runs over the same files agree.
 * @param {string} root the folder holding COMMIT, LICENSE and fixtures/
 * @returns {DataSet}
 */
export function readDataSet(root) {
  const fixturesDir = path.join(root, 'fixtures');
  const manufacturers = JSON.parse(fs.readFileSync(path.join(fixturesDir, 'manufacturers.json'), 'utf8'));
  /** @type {DataSet} */
  const data = {
    revision: readRevision(root),
    license: fs.readFileSync(path.join(root, 'LICENSE'), 'utf8'),
    manufacturers,
    fixtures: [],
    redirects: [],
    unreadable: [],
  };
  const folders = fs
    .readdirSync(fixturesDir, { withFileTypes: true })
    .filter((entry) => entry.isDirectory())
    .map((entry) => entry.name)
    .sort();
  for (const manufacturerKey of folders) {
    const files = fs
      .readdirSync(path.join(fixturesDir, manufacturerKey))
      .filter((name) => name.endsWith('.json'))
      .sort();
    for (const file of files) {
      const key = `${manufacturerKey}/${file.slice(0, -'.json'.length)}`;
      let definition;
      try {
        definition = JSON.parse(fs.readFileSync(path.join(fixturesDir, manufacturerKey, file), 'utf8'));
      } catch (error) {
        data.unreadable.push({ key, reason: `not JSON (${error.message})` });
        continue;
      }
      if (typeof definition?.redirectTo === 'string') {
        data.redirects.push({
          key,
          manufacturerKey,
          name: definition.name,
          redirectTo: definition.redirectTo,
          reason: definition.reason,
        });
      } else {
        data.fixtures.push({ key, manufacturerKey, definition });
      }
    }
  }
  return data;
}
