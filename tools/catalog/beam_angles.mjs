// The beam-angle table's rows for one fixture, from the lens angles of its definition and of its
// modes: one number for a fixed beam, a pair [narrowest, widest] for a zoom range, keyed by the
// fixture, and by fixture + ":" + mode name where a mode's lens differs from the fixture's.

/**
 * @param {unknown} degrees a lens's `degreesMinMax`
 * @returns {number | [number, number] | undefined}
 */
function tableValue(degrees) {
  if (!Array.isArray(degrees) || degrees.length !== 2) return undefined;
  const [narrow, wide] = degrees;
  if (!(narrow > 0 && wide <= 180 && narrow <= wide)) return undefined;
  return narrow === wide ? narrow : [narrow, wide];
}

const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

/**
 * @param {string} key
 * @param {any} definition
 * @param {string[]} modeNames the modes that made it into the catalog
 * @returns {{ rows: [string, number | [number, number]][], refused: { row: string, degrees: unknown }[] }}
 */
export function beamAngleRows(key, definition, modeNames) {
  const fixtureLens = definition.physical?.lens?.degreesMinMax;
  const modes = definition.modes.filter((mode) => modeNames.includes(mode.name));
  const modeLens = (mode) => mode.physical?.lens?.degreesMinMax ?? fixtureLens;
  /** @type {[string, unknown][]} */
  const wanted = [];
  if (modes.length > 0 && modes.every((mode) => same(modeLens(mode), modeLens(modes[0])))) {
    if (modeLens(modes[0]) !== undefined) wanted.push([key, modeLens(modes[0])]);
  } else {
    if (fixtureLens !== undefined) wanted.push([key, fixtureLens]);
    for (const mode of modes) {
      if (modeLens(mode) !== undefined && !same(modeLens(mode), fixtureLens))
        wanted.push([`${key}:${mode.name}`, modeLens(mode)]);
    }
  }
  const rows = [];
  const refused = [];
  for (const [row, degrees] of wanted) {
    const value = tableValue(degrees);
    if (value === undefined) refused.push({ row, degrees });
    else rows.push([row, value]);
  }
  return { rows, refused };
}
