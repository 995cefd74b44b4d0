// The converter's report as the build prints it.

/** @param {import('./assemble_catalog.mjs').CatalogReport} report */
export function convertedShare(report) {
  return report.definitions === 0 ? 0 : report.converted / report.definitions;
}

/**
 * @param {import('./assemble_catalog.mjs').CatalogReport} report
 * @returns {string}
 */
export function reportText(report) {
  const percent = (convertedShare(report) * 100).toFixed(1);
  const lines = [
    `Fixture catalog from Open Fixture Library ${report.revision.slice(0, 8)}: ` +
      `${report.converted} of ${report.definitions} fixtures converted (${percent}%), ${report.modes} modes, ` +
      `${report.profilesChecked} profiles checked, ${report.shards} shards, ${report.beamAngles} beam angles, ` +
      `${report.aliases} aliases from ${report.redirects} redirects`,
  ];
  const section = (title, items, line) => {
    if (items.length === 0) return;
    lines.push(`  ${title} (${items.length}):`);
    for (const item of items) lines.push(`    ${line(item)}`);
  };
  section('fixtures left out', report.leftOut, (left) => `${left.key}: ${left.reason}`);
  section('modes left out', report.leftOutModes, (left) => `${left.key}: ${left.reason}`);
  section(
    'beam angles left out',
    report.refusedBeams,
    (left) => `${left.row}: ${JSON.stringify(left.degrees)} is not a beam from above 0° to 180°`,
  );
  section('redirects without a model', report.unmatchedRedirects, (left) => `${left.key}: ${left.reason}`);
  return lines.join('\n');
}

/** One line for a build that found the catalog current. @param {import('./assemble_catalog.mjs').CatalogReport} report */
export function upToDateText(report) {
  return (
    `Fixture catalog up to date: ${report.converted} of ${report.definitions} fixtures, ${report.modes} modes ` +
    `(${report.leftOut.length} fixtures and ${report.leftOutModes.length} modes left out; npm run build:catalog -- --force prints why)`
  );
}
