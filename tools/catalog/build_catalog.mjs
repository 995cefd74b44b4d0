#!/usr/bin/env node
// Builds the fixture catalog (public/catalog/) from the vendored Open Fixture Library data and
// prints the converter's report. Skips the work when nothing it is made from has changed since the
// last run; --force converts anyway.
//
//   node tools/catalog/build_catalog.mjs [--source DIR] [--out DIR] [--stamp FILE] [--force]
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { assembleCatalog } from './assemble_catalog.mjs';
import { convertedShare, reportText, upToDateText } from './catalog_report.mjs';
import { inputDigest, readStamp, writeStamp } from './input_stamp.mjs';
import { readDataSet } from './read_data_set.mjs';
import { INDEX_FILE, writeCatalog } from './write_catalog.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

/** The share of the data set's fixtures below which the build fails: the converter has regressed. */
export const MIN_CONVERTED_SHARE = 0.95;

/**
 * Converts `source` into `out` and returns the report; throws when too few fixtures convert.
 * @param {{ source: string, out: string, minShare?: number }} options
 */
export function buildCatalog({ source, out, minShare = MIN_CONVERTED_SHARE }) {
  const catalog = assembleCatalog(readDataSet(source));
  if (convertedShare(catalog.report) < minShare) {
    const error = new Error(
      `only ${catalog.report.converted} of ${catalog.report.definitions} fixtures converted, fewer than ${minShare * 100}%`,
    );
    Object.assign(error, { report: catalog.report });
    throw error;
  }
  writeCatalog(catalog, out);
  return catalog.report;
}

function main() {
  const { values } = parseArgs({
    options: {
      source: { type: 'string', default: path.join(root, 'third_party', 'open-fixture-library') },
      out: { type: 'string', default: path.join(root, 'public', 'catalog') },
      stamp: {
        type: 'string',
        default: path.join(root, 'node_modules', '.cache', 'pellora-catalog', 'stamp.json'),
      },
      force: { type: 'boolean', default: false },
    },
  });
  const source = path.resolve(values.source);
  const out = path.resolve(values.out);
  const stampFile = path.resolve(values.stamp);
  const digest = inputDigest(root, [
    source,
    path.join(root, 'tools', 'catalog'),
    path.join(root, 'web', 'model'),
  ]);
  const stamp = readStamp(stampFile);
  if (
    !values.force &&
    stamp?.digest === digest &&
    stamp.out === out &&
    fs.existsSync(path.join(out, INDEX_FILE))
  ) {
    console.log(upToDateText(stamp.report));
    return;
  }
  try {
    const report = buildCatalog({ source, out });
    console.log(reportText(report));
    writeStamp(stampFile, { digest, out, report });
  } catch (error) {
    if (error.report) console.error(reportText(error.report));
    console.error(`The fixture catalog was not built: ${error.message}`);
    process.exitCode = 1;
  }
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) main();
