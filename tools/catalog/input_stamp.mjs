// A digest of everything the catalog is made from (the data set, the converter and the interface's
// profile rules it checks with), so that a build with nothing changed skips the conversion.
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

/** Every file under the folders, in a stable order. */
function filesUnder(folder) {
  const files = [];
  for (const entry of fs
    .readdirSync(folder, { withFileTypes: true })
    .sort((a, b) => (a.name < b.name ? -1 : 1))) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) files.push(...filesUnder(full));
    else if (entry.isFile()) files.push(full);
  }
  return files;
}

/**
 * @param {string} root the paths in the digest are relative to it
 * @param {string[]} folders
 */
export function inputDigest(root, folders) {
  const hash = createHash('sha256');
  for (const folder of folders) {
    for (const file of filesUnder(folder)) {
      hash.update(`${path.relative(root, file)}\0`);
      hash.update(fs.readFileSync(file));
      hash.update('\0');
    }
  }
  return hash.digest('hex');
}

/** The stamp of the last conversion, or null. */
export function readStamp(file) {
  try {
    return JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch {
    return null;
  }
}

export function writeStamp(file, stamp) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, JSON.stringify(stamp));
}
